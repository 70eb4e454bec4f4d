#pragma once

// The GTK side of the colour theme: what the desktop's GTK theme offers
// (accent, name, dark preference), the one application-wide style sheet that
// paints menus, menu bars and window backgrounds in the program's colours,
// the dark variant of windows, and the keyboard of open menus. GUI thread;
// GTK must be started. Widgets are passed as opaque pointers (GtkWidget*).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::gtk {

struct Rgba
{
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// The GTK theme's selected-background colour ("theme_selected_bg_color");
// empty when the theme defines none or GTK is not running.
std::optional<Rgba> ThemeSelectedBackground();

// "gtk-theme-name", e.g. "Adwaita" or "HighContrast"; empty without GTK.
std::string ThemeName();

// The "gtk-application-prefer-dark-theme" setting. GTK draws the program's
// widgets in the theme's dark variant and marks every top-level window with
// it (_GTK_THEME_VARIANT, read by window managers for the frame); GTK keeps
// that mark in step with the setting, so it is set for all windows at once.
bool PreferDarkTheme();
void SetPreferDarkTheme(bool dark);

// The GTK theme's window background ("theme_bg_color") as the program's
// widgets get it now; empty when the theme defines none or GTK is not running.
std::optional<Rgba> ThemeWindowBackground();

// The program's own light or dark side for GTK's widgets (buttons, list
// headers, scroll bars, entries), whatever the desktop chose. Sets the dark
// preference; where the desktop's theme does not follow it (GTK_THEME in
// the environment, a theme dark by its name) the other variant of that
// theme, else of GTK's default theme, is laid over it. A high-contrast
// desktop theme is left alone. Follows later changes of the desktop's theme
// name; cheap when nothing changed.
void SetProgramThemeVariant(bool dark);

// Replaces the content of the program's one style sheet (added at
// application priority on first use). Returns false and keeps the previous
// content when GTK rejects the text.
bool SetApplicationCss(const std::string& css);

// The same for a second sheet that wins over the colours the toolkit sets
// on single widgets (wx's foreground colour holds in every state, so a
// disabled check box would keep the enabled text colour).
bool SetWidgetStateCss(const std::string& css);

// While one lives, styles are computed without the theme's transitions:
// a size taken as a new style sheet comes into force is then the new
// sheet's, not the start of a transition from the old one's (which moves
// on only as a widget in view is drawn, never in a hidden one). Held over
// a change of the interface scale; nests.
class StyleTransitionsHeld
{
public:
    StyleTransitionsHeld();
    ~StyleTransitionsHeld();
    StyleTransitionsHeld(const StyleTransitionsHeld&) = delete;
    StyleTransitionsHeld& operator=(const StyleTransitionsHeld&) = delete;
};

// A printable key typed while a menu is open.
struct MenuKey
{
    char32_t ch = 0;           // what the current layout typed
    std::uint8_t keycode = 0;  // the X key
    int highlighted = -1;      // position of the highlighted item, -1 none
};

struct MenuKeyAnswer
{
    enum Kind { Ignore, Execute, Select } kind = Ignore;
    int position = -1;
};

// Lets `decide` pick the item for printable keys typed in the menu
// (a GtkMenuShell); Ignore leaves the key to GTK. Installing again replaces
// the handler.
void SetMenuKeyHandler(void* gtkMenuShell, std::function<MenuKeyAnswer(const MenuKey&)> decide);

// Lets `decide` see the key combinations (with Ctrl, Alt or Win) pressed
// while the menu (a GtkMenuShell) has the keyboard, which the program's
// global grabs then cannot: the virtual key and keys::Modifier bits. True
// takes the key from the menu. Installing again replaces the handler.
void SetMenuChordHandler(void* gtkMenuShell, std::function<bool(int key, unsigned modifiers)> decide);

// Shows the pictures of the menu's items (GTK hides them unless an item
// asks to always show its image).
void ShowMenuImages(void* gtkMenuShell);

// Makes a menu (a GtkMenu) that is not shown take the style sheet in force
// at its next opening.
void RenewMenuStyle(void* gtkMenu);

// Closes an open popup menu (a GtkMenu).
void PopdownMenu(void* gtkMenu);

// Whether a menu (GtkMenu) is mapped on the screen.
bool IsMenuShown(void* gtkMenu);

// Highlights the n-th (from 0) enabled, visible item of an open menu
// (GtkMenuShell) as the Down key would; false when there is none.
bool SelectMenuItem(void* gtkMenuShell, int n);

// Where an open menu (GtkMenu) is on the screen: x, y, width, height;
// all 0 when it is not shown.
struct MenuGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};
MenuGeometry ShownMenuGeometry(void* gtkMenu);

// Whether a menu item (a GtkMenuItem) is an image item: GTK shows a
// picture only there, and an item is made one only when it is added with
// a picture.
bool IsImageMenuItem(void* gtkMenuItem);

// Lets the submenu of a menu item (GtkMenuItem) that is about to be
// destroyed forget the item: once GTK has popped the submenu up from the
// item it keeps a handler of that item on the submenu, which outlives the
// item and runs on its freed memory at the submenu's next opening from
// another item. Nothing for an item without a submenu.
void ForgetSubmenuOwner(void* gtkMenuItem);

// Gives a menu (GtkMenu) back to a menu bar the place a menu of the bar
// has: popped up as the submenu of another menu, GTK moved it up by that
// menu's top padding, and from the bar it sets no offset again, so the
// menu covered the foot of its title there.
void PlaceAsBarMenu(void* gtkMenu);

// The size of the picture a menu item shows; 0x0 for none.
struct PictureSize
{
    int width = 0, height = 0;
};
PictureSize MenuItemPictureSize(void* gtkMenuItem);

} // namespace platform::gtk
