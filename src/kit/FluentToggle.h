#pragma once

// The kit's on/off switch: a pill track with a round knob to the right of
// a label that wraps itself to the width it gets. Sends wxEVT_CHECKBOX.
// When a new width changes its wrapped height, it tells the settings page.

#include <wx/control.h>

class FluentToggle : public wxControl
{
public:
    FluentToggle(wxWindow* parent, int id, const wxString& label);

    bool GetValue() const { return m_value; }
    bool IsChecked() const { return m_value; }
    void SetValue(bool value);

    bool IsHovered() const { return m_hovered; }
    // The height the label needs at a width.
    int WrappedHeight(int width) const;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void Toggle();
    int S(int v) const;

    bool m_value = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
