#pragma once

// The clip preview popup beside the main window: a header with the source
// application, the clip's text or image, and a footer with URL, labels and
// creation time. It never takes the focus and never hides itself; the main
// window owns, places and hides it.

#include "core/HistorySinks.h"
#include "core/history/PreviewLayout.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/popupwin.h>

// Where a preview goes: beside the main window (anchored at the current
// list's text area) or at a screen point (the caret, the pointer).
struct PreviewPlacement
{
    wxPoint point;        // used at a point
    bool atPoint = false; // false: beside the list
};

class PreviewTip : public wxPopupWindow
{
public:
    explicit PreviewTip(wxWindow* parent);

    // Options, metrics and fonts again (after the options dialog).
    void LoadSettings();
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
