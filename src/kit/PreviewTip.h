#pragma once

// The clip preview popup beside the main window: a header with the source
// application, the clip's text or image, and a footer with URL, labels and
// creation time. It never takes the focus and never hides itself; the main
// window owns, places and hides it.

#include "core/history/HistorySinks.h"
#include "core/history/PreviewLayout.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/popupwin.h>

#include <functional>

class MyTabFrameBase;

// Where a preview goes: beside the main window (anchored at the current
// list's text area) or at a screen point (the caret, the pointer).
struct PreviewPlacement
{
    wxPoint point;        // used at a point
    bool atPoint = false; // false: beside the list
    // Decoded already (off the GUI thread); invalid: the data's own picture.
    wxImage picture;
};

// What the main window asks of a tab's list for the preview. An empty
// member asks the tab's own list (MyTreeBase); tests put other lists in.
struct PreviewListAccess
{
    // The tab's list window; null when the tab has none.
    std::function<wxWindow*(MyTabFrameBase* tab)> listOf;
    // The list's text area in screen coordinates.
    std::function<wxRect(wxWindow* list)> textArea;
    // Ends the list's own hover tracking.
    std::function<void(wxWindow* list)> stopHoverTimer;
    // The list tracks the pointer over a part of a row (its hover rectangle
    // is not empty).
    std::function<bool(wxWindow* list)> tracksHover;
    // A row lies under the point (list client coordinates).
    std::function<bool(wxWindow* list, const wxPoint& client)> hasRowAt;
};

// One tick of the main window's hover watch, once the preview is up.
enum class HoverWatchStep
{
    Stop, // the watch stops, the preview stays
    Keep, // nothing changes
    End,  // the watch stops and the tab previews its selected row again
};
// `active`: the frame is set up and in front, a tab is current, the hover
// options are on, the popup and the frame are shown and no dialog runs.
HoverWatchStep DecideHoverWatch(bool active, bool listTracksHover, bool pointerOverPopup, bool pointerOverRow);

class PreviewTip : public wxPopupWindow
{
public:
    explicit PreviewTip(wxWindow* parent);

    // Options, metrics and fonts again (after the options dialog).
    void LoadSettings();
    // The largest picture a preview shows with the current options: a
    // picture decoded for a preview need not be larger.
    static wxSize LargestPicture();
    // `textWithImage`: keep the description as text under an image (clip
    // snippets).
    void SetData(const ClipPreviewData& data, bool textWithImage = false);
    // The same with a decoded picture (invalid: none).
    void SetData(const ClipPreviewData& data, const wxImage& image, bool textWithImage);
    // Lays out for the room there, moves and shows (or refreshes).
    void Place(const wxPoint& point, const PreviewAnchor& anchor);

    // What is laid out, for the main window's checks and for tests.
    const PreviewLayout& Layout() const { return m_layout; }
    bool HasTransparency() const { return m_hasTransparency; }
    wxSize DisplaySize() const { return m_displayBitmap.IsOk() ? m_displayBitmap.GetSize() : wxSize(); }
    const PreviewSettings& Settings() const { return m_settings; }

private:
    void UpdateMetrics();
    PreviewFonts MakeFonts(wxDC& dc, wxFont& footerHolder, wxFont& bodyHolder);
    void DoLayout();
    PreviewMeasure MeasureFor(int aw, int ah);
    void PrepareImage(const PreviewSize& size);
    void OnPaint(wxPaintEvent& event);
    void OnDPIChanged(wxDPIChangedEvent& event);

    PreviewContent m_content;
    wxImage m_image; // kept as an image: a huge picture is never made a bitmap
    wxImage m_workingImage;
    wxBitmap m_displayBitmap;
    bool m_hasTransparency = false;
    int m_availableWidth = 0;
    int m_availableHeight = 0;
    PreviewSettings m_settings;
    PreviewMetrics m_metrics;
    PreviewLayout m_layout;
    bool m_needsLayout = true;
    double m_scale = 1.0;
    wxFont m_footerFont;
    wxFont m_bodyFont;
};

// The picture of a preview record ("PNG", "image/png", CF_DIBV5, CF_DIB:
// the first that decodes); invalid when none does.
wxImage PreviewImageOf(const ClipPreviewData& data);

// A picture shrunk to w x h for a preview, cheaply when it is near that
// size already (the worker fitted it to the largest preview).
wxImage ShrinkPreviewPicture(const wxImage& image, int w, int h);
