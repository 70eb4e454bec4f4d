/*
 * Draws an icon beside wrapped text in a strip that sizes itself inside its parent. ShowMessage
 * stores the message and calls Rewrap, which breaks the text into m_lines, decides height and
 * scrolling, and gives a changed height to the parent as the strip's minimum size. OnPaint only
 * draws what Rewrap left behind. Size handlers compare the parent's client size with m_wrappedAt
 * and m_roomAt and call Rewrap later when one of them no longer matches.
 */
#include "kit/NoticeBar.h"

#include "core/kit/NoticeLayout.h"
#include "kit/UiThemeSetup.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kIcon = 16;

// The error bit is tested first, so it wins when both bits are set; flags with neither bit get the
// information icon.
wxArtID ArtOf(int flags)
{
    if (flags & wxICON_ERROR)
        return wxART_ERROR;
    if (flags & wxICON_WARNING)
        return wxART_WARNING;
    return wxART_INFORMATION;
}

} // namespace

NoticeBar::NoticeBar(wxWindow* parent)
    : wxScrolled<wxPanel>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxVSCROLL)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Drawn whole at each scroll step: the bottom rule stays where it is.
    EnableScrolling(false, false);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    Bind(wxEVT_PAINT, &NoticeBar::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Rewrap is put off until this event is done because it may lay out the parent itself. The
        // size event which that layout causes finds the width equal to m_wrappedAt, so the two do
        // not chase each other.
        event.Skip();
        if (IsShown() && WrapWidth() != m_wrappedAt)
            CallAfter([this] { Rewrap(); });
    });
    // The share of the window the strip may take follows the window's height.
    if (parent)
        parent->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            if (IsShown() && GetParent()->GetClientSize().y != m_roomAt)
                CallAfter([this] { Rewrap(); });
        });
    ApplyTheme();
    Hide();
}

void NoticeBar::ApplyTheme()
{
    SetBackgroundColour(ToWx(GetUiTheme().SecondarySurfaceBackground));
    // The icon follows the interface scale, as the text beside it does.
    if (m_icon.IsOk())
        m_icon = wxArtProvider::GetBitmapBundle(ArtOf(m_flags), wxART_OTHER, wxSize(IconSize(), IconSize()));
    // No real width equals -1, so a size event rewraps even if Rewrap has to give up now for want
    // of a width.
    m_wrappedAt = -1;
    if (IsShown())
        Rewrap();
    Refresh();
}

void NoticeBar::ShowMessage(const wxString& message, int flags)
{
    m_message = message;
    m_flags = flags;
    m_icon = wxArtProvider::GetBitmapBundle(ArtOf(flags), wxART_OTHER, wxSize(IconSize(), IconSize()));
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
    // Measured on the parent because a scroll bar narrows the strip's own client area: its coming
    // or going must not look like a new width.
    return GetParent() ? GetParent()->GetClientSize().x : GetClientSize().x;
}

int NoticeBar::TextBottom() const
{
    return S(kMargin) + int(m_lines.size()) * m_lineHeight;
}

int NoticeBar::IconSize() const
{
    return S(kIcon);
}

wxBitmap NoticeBar::DrawnIcon() const
{
    return m_icon.IsOk() ? m_icon.GetBitmap(wxSize(IconSize(), IconSize())) : wxBitmap();
}

int NoticeBar::S(int length) const
{
    return FromDIPScaled(this, length);
}

void NoticeBar::Rewrap()
{
    // The strip spans its parent; before its first layout it has no width
    // of its own yet.
    const int width = WrapWidth();
    if (width <= 0)
        return;
    m_wrappedAt = width;
    m_roomAt = GetParent() ? GetParent()->GetClientSize().y : 0;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    m_lineHeight = dc.GetCharHeight();
    // Three margins go off the width: left of the icon, between icon and text, and right of the
    // text. At scale 1, a width of 300 leaves 300 - 24 - 16 = 260 for text. The height covers the
    // icon too: one line of 15 gives max(23, 24) + 8 = 32.
    const auto wrap = [&](int textWidth) {
        const int room = std::max(S(40), textWidth - 3 * S(kMargin) - IconSize());
        m_lines = WrapNoticeText(m_message, room, [&dc](const wxString& text) { return dc.GetTextExtent(text).x; });
        return std::max(TextBottom(), S(kMargin) + IconSize()) + S(kMargin);
    };
    const int least = 3 * m_lineHeight + 2 * S(kMargin);
    int needed = wrap(width);
    NoticeHeight decided = DecideNoticeHeight(needed, m_roomAt, least);
    if (decided.scrolls) {
        // Narrower by the scroll bar beside the text.
        needed = wrap(width - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
        // The narrower wrap has replaced m_lines and may have added rows, so the first decision no
        // longer fits.
        decided = DecideNoticeHeight(needed, m_roomAt, least);
    }
    m_scrolls = decided.scrolls;
    // One scroll unit is one text line; OnPaint relies on this when it turns the view start into
    // pixels.
    SetScrollRate(0, m_scrolls ? std::max(1, m_lineHeight) : 0);
    SetVirtualSize(-1, m_scrolls ? needed : decided.height);
    ShowScrollbars(wxSHOW_SB_NEVER, m_scrolls ? wxSHOW_SB_ALWAYS : wxSHOW_SB_NEVER);
    if (!m_scrolls)
        Scroll(0, 0);
    if (GetMinSize().y != decided.height) {
        SetMinSize(wxSize(-1, decided.height));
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
    const int m = S(kMargin);
    // Scrolled by whole lines; the icon stays in view beside the text.
    const int top = m_scrolls ? GetViewStart().y * m_lineHeight : 0;
    if (m_icon.IsOk())
        dc.DrawBitmap(DrawnIcon(), m, m, true);
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWx(theme.Text));
    const int x = m + IconSize() + m;
    for (size_t i = 0; i < m_lines.size(); ++i)
        dc.DrawText(m_lines[i], x, m + int(i) * m_lineHeight - top);
    dc.SetPen(wxPen(ToWx(theme.Border), 1));
    dc.DrawLine(0, GetClientSize().y - 1, GetClientSize().x, GetClientSize().y - 1);
}
