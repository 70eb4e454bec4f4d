#pragma once

// Pictures of menu items and the colours of icon toolbars: the SVG icons in
// the SVG toolbar styles, the PNG pictures of resource.bin in the legacy
// styles. GUI thread only.

#include "core/theme/ThemeColour.h"

#include <wx/bmpbndl.h>
#include <wx/image.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxToolBar;

namespace ToolbarIcons {

// Reads a picture from resource.bin by its path in the archive
// ("icons/help.png"); an empty bundle when it is missing. The application
// registers it at start-up; without one the legacy pictures are empty.
using PictureReader = std::function<wxBitmapBundle(const wxString& archivePath)>;
// Without a registered reader the pictures come from g_resourceArchiveUrl.
void SetPictureReader(PictureReader reader);

// Pixels of about `from` (alpha kept) become `to`: a picture drawn in a
// light-theme colour takes the current theme's.
void RecolourPicture(wxImage& img, const ThemeColour& from, const ThemeColour& to);

// The picture of a menu item for `name` in toolbar `style`: the row's
// 16-pixel icon in the theme's Text for the SVG styles; the legacy PNG, in
// the theme's colours and at the style's size (16 in the small style, 32),
// for the other styles unless `noLegacy` (or the row has none). "snippet_text",
// "snippet_rtf" and "snippet_clip" give the clip-type pictures.
wxBitmapBundle GetMenuBitmap(const wxString& name, int style, bool noLegacy);

} // namespace ToolbarIcons

struct MenuIconRow
{
    int commandId;
    const char* iconName;
    bool matchBySubmenu; // the row names an item whose submenu holds commandId
    bool noLegacy;
};

// A normal item with an empty help text and the picture of `iconName`.
wxMenuItem* AppendIconItem(wxMenu* menu, int id, const wxString& label, const wxString& iconName, int style,
                           bool noLegacy = false);
// An item opening `submenu`, with its picture.
wxMenuItem* AppendIconSubMenu(wxMenu* menu, wxMenu* submenu, const wxString& label, const wxString& iconName,
                              int style);
// Gives `item` its picture (none when `picture` is empty), also on an item
// that is shown in a menu already.
void SetItemPicture(wxMenuItem* item, const wxBitmapBundle& picture);
// Gives the items of `menu` (and its submenus) the pictures of the first
// matching row, also an empty picture.
void SetMenuIconsById(wxMenu* menu, int style, const std::vector<MenuIconRow>& table);
// The same with the table of the Help menu.
void SetHelpMenuIcons(wxMenu* menu, int style);

// Colours of a toolbar that shows SVG icons (GTK's theme spaces the tools).
void StyleToolBar(wxToolBar* toolbar, int iconSize);
