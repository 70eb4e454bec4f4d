/*
 * Paints the page list of the options dialog row by row on top of the tree base. ApplyTheme
 * derives colours, indent and row height from the theme, the font and the interface scale, and
 * PaintRow draws from those values, so a change of theme has to go through ApplyTheme before the
 * rows are right again. The constructor calls it once and binds it to system colour and DPI
 * changes.
 */
#include "options/OptionsTree.h"

#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <cmath>

namespace {

// Icon ids of the page images, by image number.
constexpr std::array<int, OptionsTree::kImageCount> kIcons = {
    64, // home: General
    47, // keyboard: Hotkeys
    3,  // target: Mouse
    79, // database: Database folder, snippet tab pages
    56, // settings: Interface, Clip preview
    35, // clipboard paste: Paste options
    2,  // filter dismiss: Filtering folder
    19, // document question mark: Problem applications
    20, // code: Problem formats
    47, // keyboard: Hotkeys under Filtering
    65, // info: Advanced
    25, // clipboard: history tab pages
};

} // namespace

OptionsTree::OptionsTree(wxWindow* parent, wxWindowID id, const LiveOptions& live)
{
    // The window is made by Create, not by the base constructor, so the options are in place
    // before the window exists.
    SetOptions(live);
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE, "treeCtrl");
    // Pages have no clip preview and no shortcut labels.
    ListHost host;
    host.hoverPreviewAllowed = [](const wxWindow*) { return false; };
    host.shortcutLabelsShown = [] { return false; };
    SetOwnListHost(host);
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.3);
    SetFont(font);
    ApplyTheme();
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        ApplyTheme();
        e.Skip();
    });
    // Indent and row height are set in pixels, so they have to be worked out again for the new
    // resolution.
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        ApplyTheme();
        e.Skip();
    });
    // The band and the focus mark span the whole width.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh(false);
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh(false);
        e.Skip();
    });
}

int OptionsTree::IconOf(int image)
{
    // PaintRow takes -1 as no icon but keeps its space, so texts still line up.
    return image >= 0 && image < kImageCount ? kIcons[size_t(image)] : -1;
}

int OptionsTree::Scaled(int dip) const
{
    // The interface scale is applied and rounded first, then the display's factor: 20 at an
    // interface scale of 1.25 is 25, and 50 where FromDIP doubles.
    return FromDIP(int(std::lround(dip * GetInterfaceFontScale())));
}

int OptionsTree::TextWidth(const wxString& text) const
{
    // wxClientDC wants a non-const window; measuring changes nothing in the tree.
    wxClientDC dc(const_cast<OptionsTree*>(this));
    dc.SetFont(GetFont());
    return dc.GetTextExtent(text).x;
}

void OptionsTree::ApplyTheme()
{
    const UiTheme& theme = GetUiTheme();
    if (IsHighContrast()) {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    } else {
        SetBackgroundColour(ToWx(theme.SurfaceBackground));
        SetForegroundColour(ToWx(theme.Text));
    }
    // Reads the foreground set just above, so it has to come after it; in high contrast secondary
    // parts get the plain text colour.
    m_secondary = IsHighContrast() ? GetForegroundColour() : ToWx(theme.SecondaryText);
    SetIndent(unsigned(Scaled(20)));
    // The taller of two heights wins: unscaled, a character height of 20 gives 34 against 42, so
    // 42; a height of 30 gives 44.
    SetFixedRowHeight(std::max(FromDIP(14) + GetCharHeight(), Scaled(42)));
    Refresh(false);
}

bool OptionsTree::PaintRow(wxDC& dc, const wxTreeItemId& item, const wxRect& R)
{
    const UiTheme& theme = GetUiTheme();
    const bool hc = IsHighContrast();
    const int W = GetClientSize().x;
    const bool selected = IsSelected(item);
    wxColour bg = GetBackgroundColour();
    wxColour fg = GetForegroundColour();
    if (selected) {
        bg = hc ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : ToWx(theme.NavigationSelection);
        fg = hc ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : ToWx(theme.NavigationSelectionText);
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(bg));
    // The band starts at 0 and uses the client width instead of R's, so the background is filled
    // across the whole tree.
    dc.DrawRectangle(0, R.y, W, R.height + 1);
    if (selected && !hc) {
        dc.SetBrush(wxBrush(ToWx(theme.Accent)));
        dc.DrawRectangle(0, R.y, FromDIP(3), R.height + 1);
    }

    const int level = std::max(0, Tree().Level(Node(item)));
    const int indent = int(GetIndent());
    // The expander cell is where the list base takes clicks on it.
    const int cellX = FromDIP(4) + level * indent;
    if (ItemHasChildren(item)) {
        const int size = FromDIP(12);
        const int id = IsExpanded(item) ? FLUENT_CHEVRON_DOWN_16_REGULAR : FLUENT_CHEVRON_RIGHT_16_REGULAR;
        const wxBitmap chevron = FluentIcons::Get(id, fg, wxSize(16, 16)).GetBitmap(wxSize(size, size));
        dc.DrawBitmap(chevron, cellX + (indent - size) / 2, R.y + (R.height - size) / 2, true);
    }
    const int S = Scaled(20);
    int x = cellX + indent + FromDIP(8);
    const int icon = IconOf(GetItemImage(item));
    if (icon >= 0) {
        const wxBitmap bmp = FluentIcons::Get(icon, selected ? fg : m_secondary, wxSize(S, S)).GetBitmap(wxSize(S, S));
        dc.DrawBitmap(bmp, x, R.y + (R.height - S) / 2, true);
    }
    x += S + FromDIP(3) + Scaled(4);
    const int right = W - 1 - FromDIP(6);
    // In a tree too narrow for text the row ends after its icon; otherwise the text is shortened
    // to fit and clipped to the row.
    if (right > x) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(fg);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxString text = wxControl::Ellipsize(GetItemText(item), dc, wxELLIPSIZE_END, right - x);
        const int th = dc.GetTextExtent(text).y;
        wxDCClipper clip(dc, wxRect(x, R.y, right - x, R.height));
        dc.DrawText(text, x, R.y + (R.height - th) / 2);
    }
    if (selected && HasFocus()) {
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(1, R.y + 1, std::max(0, W - 2), R.height - 2), 0);
    }
    return true;
}
