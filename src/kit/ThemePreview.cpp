/*
 * Paints a small fixed scene, with a card, a search field, a selected row, a folder line and a
 * switch, in the colours of a theme owned elsewhere. The panel stores only the pointer and looks
 * the colours up during each paint, so an owner that changes them has to call Refresh.
 */
#include "kit/ThemePreview.h"

#include "core/theme/UiTheme.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcbuffer.h>

ThemePreview::ThemePreview(wxWindow* parent, const UiTheme* theme)
    : wxPanel(parent, wxID_ANY), m_theme(theme)
{
    // The buffered paint DC needs this style. The background is then not erased beforehand, so
    // OnPaint has to clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(FromDIP(wxSize(265, 270)));
    Bind(wxEVT_PAINT, &ThemePreview::OnPaint, this);
}

ThemePreview::~ThemePreview() = default;

void ThemePreview::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& t = *m_theme;
    // The rows hang on these units: row k starts at 2 * m + k * L. At normal density row 3 starts
    // at 24 + 96 = 120.
    const int m = FromDIP(12), L = FromDIP(32), d4 = FromDIP(4);
    const int W = GetClientSize().x;
    dc.SetFont(GetFont());
    dc.SetBackground(wxBrush(ToWx(t.WindowBackground)));
    dc.Clear();

    auto text = [&](const wxString& s, const ThemeColour& c, int x, int y) {
        dc.SetTextForeground(ToWx(c));
        dc.DrawText(s, x, y);
    };
    text(_("Preview"), t.Text, m, m);

    dc.SetPen(wxPen(ToWx(t.Border), 1));
    dc.SetBrush(wxBrush(ToWx(t.SurfaceBackground)));
    dc.DrawRoundedRectangle(m, m + L, W - 2 * m, m + 5 * L, FromDIP(5));
    text(_("Clipboard history"), t.Text, 2 * m, 2 * m + L);

    // This pen stays set for the shapes below, so none of them gets an outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(t.ControlBackground)));
    dc.DrawRectangle(2 * m, 2 * m + 2 * L, W - 4 * m, L - d4);
    text(_("Search..."), t.SecondaryText, 3 * m, 2 * m + 2 * L + d4);

    dc.SetBrush(wxBrush(ToWx(t.Selection)));
    dc.DrawRectangle(2 * m, 2 * m + 3 * L, W - 4 * m, L - d4);
    // The accent bar covers the left edge of the selection rectangle and so must be drawn after
    // it.
    dc.SetBrush(wxBrush(ToWx(t.Accent)));
    dc.DrawRectangle(2 * m, 2 * m + 3 * L, FromDIP(3), L - d4);
    text(_("Selected clip"), t.Text, 3 * m, 2 * m + 3 * L + d4);

    text(_("Folder"), t.ClipFolder, 2 * m, 2 * m + 4 * L + d4);
    text("*", t.ClipStar, W - 3 * m - 1, 2 * m + 4 * L + d4);

    const int switchY = 2 * m + 5 * L;
    dc.SetBrush(wxBrush(ToWx(t.Accent)));
    dc.DrawRoundedRectangle(2 * m, switchY, FromDIP(44), FromDIP(22), FromDIP(11));
    dc.SetBrush(wxBrush(ToWx(t.TextOnAccent())));
    // The knob's centre lies 33 along a track 44 wide and 22 high, so 11 remain to the right end.
    // With a radius of 7 it keeps a margin of 4, in the switched-on position.
    dc.DrawCircle(2 * m + FromDIP(33), switchY + FromDIP(11), FromDIP(7));
    text(_("Enabled"), t.SecondaryText, 2 * m + FromDIP(52), switchY + FromDIP(2));
}
