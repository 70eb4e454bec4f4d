#include "kit/NoticeBar.h"

#include "core/kit/NoticeLayout.h"
#include "kit/UiThemeSetup.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kIcon = 16;

wxArtID ArtOf(int flags)
{
    if (flags & wxICON_ERROR)
        return wxART_ERROR;
    if (flags & wxICON_WARNING)
        return wxART_WARNING;
    return wxART_INFORMATION;
}

} // namespace

NoticeBar::NoticeBar(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &NoticeBar::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown() && WrapWidth() != m_wrappedAt)
            CallAfter([this] { Rewrap(); });
    });
    ApplyTheme();
    Hide();
}

void NoticeBar::ApplyTheme()
{
    SetBackgroundColour(ToWx(GetUiTheme().SecondarySurfaceBackground));
    m_wrappedAt = -1;
    if (IsShown())
        Rewrap();
    Refresh();
}

void NoticeBar::ShowMessage(const wxString& message, int flags)
{
    m_message = message;
    m_icon = wxArtProvider::GetBitmapBundle(ArtOf(flags), wxART_OTHER, FromDIP(wxSize(kIcon, kIcon)));
    m_wrappedAt = -1;
    Show();
    Rewrap();
}

void NoticeBar::Dismiss()
{
    if (!IsShown())
        return;
    Hide();
    if (GetParent())
        GetParent()->Layout();
}

int NoticeBar::WrapWidth() const
{
    return GetParent() ? GetParent()->GetClientSize().x : GetClientSize().x;
}

int NoticeBar::TextBottom() const
{
    return FromDIP(kMargin) + int(m_lines.size()) * m_lineHeight;
}

void NoticeBar::Rewrap()
{
    // The strip spans its parent; before its first layout it has no width
    // of its own yet.
    const int width = WrapWidth();
    if (width <= 0)
        return;
    m_wrappedAt = width;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    m_lineHeight = dc.GetCharHeight();
    const int room = std::max(FromDIP(40), width - FromDIP(3 * kMargin + kIcon));
    m_lines = WrapNoticeText(m_message, room, [&dc](const wxString& text) { return dc.GetTextExtent(text).x; });
    const int height = std::max(TextBottom(), FromDIP(kMargin + kIcon)) + FromDIP(kMargin);
    if (GetMinSize().y != height) {
        SetMinSize(wxSize(-1, height));
        if (GetParent())
            GetParent()->Layout();
    }
    Refresh();
}

void NoticeBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const int m = FromDIP(kMargin);
    if (m_icon.IsOk())
        dc.DrawBitmap(m_icon.GetBitmapFor(this), m, m, true);
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWx(theme.Text));
    const int x = m + FromDIP(kIcon) + m;
    for (size_t i = 0; i < m_lines.size(); ++i)
        dc.DrawText(m_lines[i], x, m + int(i) * m_lineHeight);
    dc.SetPen(wxPen(ToWx(theme.Border), 1));
    dc.DrawLine(0, GetClientSize().y - 1, GetClientSize().x, GetClientSize().y - 1);
}
