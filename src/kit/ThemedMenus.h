#pragma once

// Menus, menu bars and window frames in the theme's colours. On GTK the
// menus are drawn by GTK itself: one application-wide style sheet gives them
// the theme's roles and the menu metrics at the interface scale; dark
// windows get the GTK dark variant; typed mnemonics are matched across the
// installed keyboard layouts. GUI thread only.

#include <cstddef>

class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxString;
class wxTopLevelWindow;

// Installs (or renews) the style sheet and the dark preference for the
// current theme and interface scale.
void ApplyThemeToToolkit();

// Prepares a menu and its submenus each time it opens; null is ignored.
void ApplyThemeToMenu(wxMenu* menu);

// Prepares the window's menu bar and its menus; nothing without one.
void ApplyThemeToMenuBar(wxTopLevelWindow* window);

// ApplyThemeToMenuBar for every top-level frame; also renews the style
// sheet, so it follows a changed interface scale.
void ApplyThemeToAllMenuBars();

// The theme's window background and text colour, and the dark variant of
// the frame in the dark theme (GTK's dark variant, for all windows alike).
void ApplyThemeToWindowFrame(wxTopLevelWindow* window);

// Takes `item` out of `menu` (the caller owns it then), so that the submenu
// it opened can be opened from another item later.
wxMenuItem* TakeMenuItem(wxMenu* menu, wxMenuItem* item);

// Puts `menu` in the bar at `index` in place of the menu there, which is
// given back (as `TakeMenuItem` leaves it); `menu` opens where the bar's
// menus open, also after it was another menu's submenu.
wxMenu* ReplaceBarMenu(wxMenuBar* bar, std::size_t index, wxMenu* menu, const wxString& title);
