#pragma once

// The kit's flat icon-only push button: one icon centred on a rounded plate
// that shades under the pointer and while pressed, an accent focus ring,
// and the ordinary button command. Its text is never painted: it names the
// button and becomes its themed tooltip.

#include <wx/bmpbndl.h>
#include <wx/control.h>
#include <wx/timer.h>

class FluentIconButton : public wxControl
{
public:
    FluentIconButton(wxWindow* parent, int id, const wxBitmapBundle& bitmap, const wxString& text,
                     const wxSize& size = wxDefaultSize);

    void SetBitmap(const wxBitmapBundle& bitmap);
    wxBitmapBundle GetBitmap() const { return m_bitmap; }
    void SetBitmapDisabled(const wxBitmapBundle& bitmap);
    // The plate's colour; text boxes give their buttons their own background.
    void SetButtonBackground(const wxColour& colour);

    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void Click();
    void SetHovered(bool hovered);

    wxBitmapBundle m_bitmap;
    wxBitmapBundle m_disabledBitmap;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_spaceDown = false;
    wxTimer m_hoverCheck;
};
