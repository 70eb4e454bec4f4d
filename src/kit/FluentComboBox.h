#pragma once

// The kit's read-only drop-down choice: a painted field (rounded plate,
// underline, the choice cut with an ellipsis, a chevron) and painted items
// in its open list. A row's label can become its accessible name.

#include <wx/bmpbndl.h>
#include <wx/odcombo.h>

class FluentComboBox : public wxOwnerDrawnComboBox
{
public:
    FluentComboBox(wxWindow* parent, int id, const wxArrayString& choices);

    void ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground);
    // Read by screen readers instead of the painted content; empty clears it.
    void SetAccessibleName(const wxString& name);
    wxString GetAccessibleName() const;

    bool IsHovered() const { return m_hovered; }
    int GetDropWidth() const { return m_dropWidth; }

protected:
    wxSize DoGetBestSize() const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmapBundle m_chevron;
    wxBitmapBundle m_disabledChevron;
    bool m_hovered = false;
    int m_itemHeight = 0;
    int m_dropWidth = 0;
};
