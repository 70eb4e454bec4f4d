#pragma once

// A painted mock-up of a window in the colours being edited.

#include <wx/panel.h>

struct UiTheme;

class ThemePreview : public wxPanel
{
public:
    // `theme` is read at every paint and must outlive the panel.
    ThemePreview(wxWindow* parent, const UiTheme* theme);
    ~ThemePreview() override;

private:
    void OnPaint(wxPaintEvent& event);

    const UiTheme* m_theme;
};
