#pragma once

// The kit's tabbed notebook: flat rounded tabs in the theme's colours with
// an accent pill under the selected one, capped widths with ellipsized
// captions, and a window-list chevron only when the tabs overflow.

#include <wx/aui/auibook.h>

class FluentTabArt : public wxAuiGenericTabArt
{
public:
    FluentTabArt();

    wxAuiTabArt* Clone() override;
    void DrawBorder(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect,
                 int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override;
    void DrawButton(wxDC& dc, wxWindow* wnd, const wxRect& inRect, int bitmapId, int buttonState,
                    int orientation, wxRect* outRect) override;
    wxSize GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption, const wxBitmapBundle& bitmap,
                      bool active, int closeButtonState, int* xExtent) override;
    int GetIndentSize() override { return 0; }
    int GetBorderWidth(wxWindow*) override { return 0; }
    int GetAdditionalBorderSpace(wxWindow*) override { return 0; }
    int GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray& pages, const wxSize& bmpSize) override;

    // Width of a tab on this strip; both fonts count, so selecting a tab
    // does not change its width.
    int TabWidthFor(wxWindow* wnd, const wxString& caption) const;
    const wxFont& NormalFont() const { return m_normalFont; }
    const wxFont& SelectedFont() const { return m_selectedFont; }
};

class FluentNotebook : public wxAuiNotebook
{
public:
    FluentNotebook(wxWindow* parent, int id);

    bool SetFont(const wxFont& font) override;

    // The full caption of the tab at a client point when that tab shows it
    // cut; empty otherwise. `tab` receives the tab index or -1.
    wxString GetTabToolTip(const wxPoint& clientPoint, int* tab);

protected:
    // A page switch or a new size redraws the window at once (the tab strip
    // updates itself), before the toolkit's next frame: a page shown since
    // the last frame gets its size first, or it is drawn without one.
    int DoModifySelection(size_t n, bool events) override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

private:
    void ScrollSelectionIntoView();
};
