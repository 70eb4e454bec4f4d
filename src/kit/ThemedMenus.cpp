/*
 * Carries the current theme into GTK as style sheets and a light or dark variant, and readies wx
 * menus for display. ApplyThemeToAllMenuBars goes from the toolkit settings to each frame, its
 * menu bar, the menus and their submenus. Every menu prepared this way gets a key handler that
 * passes its items to MatchMnemonic and translates the answer for GTK. The last two functions move
 * menus between owners and clear the GTK links that would otherwise be left behind.
 */
#include "kit/ThemedMenus.h"

#include "core/menus/MnemonicMatch.h"
#include "core/theme/ThemeCss.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "platform/KeyboardLayouts.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

namespace {

// Iterating yields whole characters, so each code point becomes one element of the result.
std::u32string ToU32(const wxString& s)
{
    std::u32string out;
    out.reserve(s.length());
    for (wxUniChar ch : s)
        out.push_back(char32_t(ch.GetValue()));
    return out;
}

// The items are read afresh at every key, so changed labels and enabled states count at once.
// Separators go into the list too, which keeps the returned position in step with the menu's own
// entries. An answer that is neither Execute nor Select becomes Ignore.
platform::gtk::MenuKeyAnswer DecideMenuKey(wxMenu* menu, const platform::gtk::MenuKey& key)
{
    std::vector<MnemonicItem> items;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        MnemonicItem m;
        m.separator = item->IsSeparator();
        m.enabled = item->IsEnabled();
        // GetItemLabel keeps the mnemonic marker, which GetItemLabelText would strip.
        m.label = ToU32(item->GetItemLabel());
        items.push_back(std::move(m));
    }
    const MnemonicAnswer a =
        MatchMnemonic(items, key.ch, key.keycode, platform::kbd::ReadKeyboardMap(), key.highlighted);
    platform::gtk::MenuKeyAnswer out;
    out.position = a.position;
    out.kind = a.kind == MnemonicAnswer::Execute  ? platform::gtk::MenuKeyAnswer::Execute
               : a.kind == MnemonicAnswer::Select ? platform::gtk::MenuKeyAnswer::Select
                                                  : platform::gtk::MenuKeyAnswer::Ignore;
    return out;
}

} // namespace

void ApplyThemeToToolkit()
{
    const UiTheme& theme = GetUiTheme();
    const double scale = GetInterfaceFontScale();
    const double points = GetInterfaceFont().GetFractionalPointSize();
    platform::gtk::SetApplicationCss(BuildThemeCss(theme, scale, points, IsHighContrast()));
    platform::gtk::SetWidgetStateCss(BuildWidgetStateCss(theme, IsHighContrast()));
    platform::gtk::SetProgramThemeVariant(theme.dark);
}

void ApplyThemeToMenu(wxMenu* menu)
{
    if (!menu)
        return;
    platform::gtk::ShowMenuImages(menu->m_menu);
    platform::gtk::RenewMenuStyle(menu->m_menu);
    // The handler holds the plain menu pointer, so it must not be called once the menu is
    // destroyed. Setting it again at each opening is expected.
    platform::gtk::SetMenuKeyHandler(menu->m_menu,
                                     [menu](const platform::gtk::MenuKey& key) { return DecideMenuKey(menu, key); });
    // Each submenu gets a handler of its own, which decides over that submenu's items alone.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu())
            ApplyThemeToMenu(sub);
}

void ApplyThemeToMenuBar(wxTopLevelWindow* window)
{
    // The cast gives null for a null window and for one that is not a frame, so both end at the
    // same check as a frame without a menu bar.
    auto* frame = wxDynamicCast(window, wxFrame);
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar)
        return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        ApplyThemeToMenu(bar->GetMenu(i));
    bar->Refresh();
    window->Layout();
}

void ApplyThemeToAllMenuBars()
{
    // The new style sheet must be in place before the menus renew their style below.
    ApplyThemeToToolkit();
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = wxDynamicCast(w, wxFrame))
            ApplyThemeToMenuBar(frame);
}

void ApplyThemeToWindowFrame(wxTopLevelWindow* window)
{
    if (!window)
        return;
    const UiTheme& theme = GetUiTheme();
    window->SetBackgroundColour(ToWx(theme.WindowBackground));
    window->SetForegroundColour(ToWx(theme.Text));
    // GTK marks every window with the variant of the application setting,
    // and draws its own widgets in it.
    platform::gtk::SetProgramThemeVariant(theme.dark);
}

// Both pointers must be valid, and `item` must belong to `menu`; neither is checked. The submenu
// link is cut while the item still has its toolkit counterpart in the menu.
wxMenuItem* TakeMenuItem(wxMenu* menu, wxMenuItem* item)
{
    // The toolkit's item goes with it; its submenu stays and would still
    // point at it.
    platform::gtk::ForgetSubmenuOwner(item->GetMenuItem());
    return menu->Remove(item);
}

wxMenu* ReplaceBarMenu(wxMenuBar* bar, std::size_t index, wxMenu* menu, const wxString& title)
{
    // The old menu's owner is read before Replace, which detaches that menu from the bar.
    if (wxMenu* old = bar->GetMenu(index))
        platform::gtk::ForgetSubmenuOwner(old->m_owner);
    // It may have been another menu's submenu meanwhile.
    if (menu)
        platform::gtk::PlaceAsBarMenu(menu->m_menu);
    return bar->Replace(index, menu, title);
}
