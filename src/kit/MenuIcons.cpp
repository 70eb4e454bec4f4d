#include "kit/MenuIcons.h"

#include "core/program/ShellPaths.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/GuiHelpers.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"

#include <wx/debug.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cstdlib>

namespace ToolbarIcons {

namespace {

PictureReader& Reader()
{
    static PictureReader reader;
    return reader;
}

wxBitmapBundle ReadPicture(const wxString& path)
{
    if (Reader())
        return Reader()(path);
    if (g_resourceArchiveUrl.empty())
        return wxBitmapBundle();
    const wxImage img = LoadImageFromResources(g_resourceArchiveUrl, path);
    return img.IsOk() ? wxBitmapBundle(wxBitmap(img)) : wxBitmapBundle();
}

// The clip-type pictures of resource.bin are drawn in the light theme's
// role colours; the current theme's role colour takes their place so that
// they stay visible on a dark background. The toolbar pictures (no role)
// carry colours that read on either theme and keep them. A `size` other
// than the picture's becomes the bundle's size; a larger picture stays in
// the bundle as its larger variant.
wxBitmapBundle ReadThemedPicture(const wxString& path, ThemeColour UiTheme::*role, int size)
{
    const wxBitmapBundle picture = ReadPicture(path);
    if (!picture.IsOk())
        return picture;
    const ThemeColour from = role ? UiTheme(false).*role : ThemeColour();
    const ThemeColour to = role ? GetUiTheme().*role : from;
    const wxSize full = picture.GetDefaultSize();
    const bool resize = size > 0 && (size != full.x || size != full.y);
    if (from == to && !resize)
        return picture;
    wxImage img = picture.GetBitmap(full).ConvertToImage();
    if (from != to)
        RecolourPicture(img, from, to);
    if (!resize)
        return wxBitmapBundle(wxBitmap(img));
    wxVector<wxBitmap> sizes;
    sizes.push_back(wxBitmap(img.Scale(size, size, wxIMAGE_QUALITY_HIGH)));
    if (size < full.x && size < full.y)
        sizes.push_back(wxBitmap(img));
    return wxBitmapBundle::FromBitmaps(sizes);
}

const Row* FindRow(const wxString& name)
{
    for (const Row& row : Table())
        if (name == row.name)
            return &row;
    return nullptr;
}

// Clip-type pictures of plain text, formatted text and stored clips.
struct ClipTypePicture
{
    const char* name;
    const char* legacyName;
    int icon;
    ThemeColour UiTheme::*role;
};
const ClipTypePicture kClipTypes[] = {
    {"snippet_text", "text", 8, &UiTheme::SecondaryText},
    {"snippet_rtf", "rtf", 18, &UiTheme::ClipRichText},
    {"snippet_clip", "clip", 25, &UiTheme::SecondaryText},
};

} // namespace

void SetPictureReader(PictureReader reader) { Reader() = std::move(reader); }

wxBitmapBundle GetMenuBitmap(const wxString& name, int style, bool noLegacy)
{
    // The toolkit shows a menu picture at the bundle's size, beside text at
    // the interface scale.
    const int side = ScaleLength(16, GetInterfaceFontScale());
    const wxSize size(side, side);
    for (const ClipTypePicture& c : kClipTypes) {
        if (name != c.name)
            continue;
        if (style == 1 || style == 2)
            return ReadThemedPicture(wxString("icons/cliptype/") + c.legacyName + ".png", c.role, side);
        return FluentIcons::Get(c.icon, ToWx(GetUiTheme().*c.role), size);
    }
    if (IsFluentToolbarStyle(style)) {
        const Row* row = FindRow(name);
        if (!row) {
            wxFAIL_MSG("Unknown toolbar icon");
            return wxBitmapBundle();
        }
        return FluentIcons::Get(side >= 24 ? row->icon24 : row->icon16, ToWx(GetUiTheme().Text), size);
    }
    if (noLegacy)
        return wxBitmapBundle();
    const Row* row = FindRow(name);
    if (row && !row->legacyPng)
        return wxBitmapBundle();
    return ReadThemedPicture("icons/" + name + ".png", nullptr,
                             ScaleLength(ToolbarIconSize(style), GetInterfaceFontScale()));
}

void RecolourPicture(wxImage& img, const ThemeColour& from, const ThemeColour& to)
{
    if (!img.IsOk())
        return;
    // Anti-aliased edges keep the colour only roughly; a coloured part of
    // a picture (the red power sign, the star) is far from it and stays.
    constexpr int kTolerance = 48;
    const auto near = [&](int a, int b) { return std::abs(a - b) <= kTolerance; };
    unsigned char* rgb = img.GetData();
    const size_t pixels = size_t(img.GetWidth()) * size_t(img.GetHeight());
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        if (near(rgb[0], from.r) && near(rgb[1], from.g) && near(rgb[2], from.b)) {
            rgb[0] = to.r;
            rgb[1] = to.g;
            rgb[2] = to.b;
        }
    }
}

} // namespace ToolbarIcons

wxMenuItem* AppendIconItem(wxMenu* menu, int id, const wxString& label, const wxString& iconName, int style,
                           bool noLegacy)
{
    auto* item = new wxMenuItem(menu, id, label, wxString());
    const wxBitmapBundle picture = ToolbarIcons::GetMenuBitmap(iconName, style, noLegacy);
    if (picture.IsOk())
        item->SetBitmap(picture);
    return menu->Append(item);
}

wxMenuItem* AppendIconSubMenu(wxMenu* menu, wxMenu* submenu, const wxString& label, const wxString& iconName,
                              int style)
{
    auto* item = new wxMenuItem(menu, wxID_ANY, label, wxString(), wxITEM_NORMAL, submenu);
    const wxBitmapBundle picture = ToolbarIcons::GetMenuBitmap(iconName, style, false);
    if (picture.IsOk())
        item->SetBitmap(picture);
    return menu->Append(item);
}

void SetItemPicture(wxMenuItem* item, const wxBitmapBundle& picture)
{
    wxMenu* menu = item->GetMenu();
    void* native = item->GetMenuItem();
    if (!menu || !native) {
        item->SetBitmap(picture);
        return;
    }
    if (!picture.IsOk() && !item->GetBitmapBundle().IsOk() && !platform::gtk::IsImageMenuItem(native))
        return;
    // The toolkit takes an item's picture when the item is added, as an
    // image item; a picture set later is not shown (and the next opening of
    // the menu hands it to a plain item, which the toolkit refuses loudly).
    // The item is made again, with its new picture, at its place.
    size_t pos = 0;
    for (wxMenuItem* other : menu->GetMenuItems()) {
        if (other == item)
            break;
        ++pos;
    }
    const bool enabled = item->IsEnabled();
    TakeMenuItem(menu, item);
    item->SetBitmap(picture);
    menu->Insert(pos, item);
    item->Enable(enabled);
    platform::gtk::ShowMenuImages(menu->m_menu);
}

void SetMenuIconsById(wxMenu* menu, int style, const std::vector<MenuIconRow>& table)
{
    if (!menu)
        return;
    // A copy: an item given a picture is made again in the menu's list.
    std::vector<wxMenuItem*> items;
    for (wxMenuItem* item : menu->GetMenuItems())
        items.push_back(item);
    for (wxMenuItem* item : items) {
        wxMenu* sub = item->GetSubMenu();
        if (sub)
            SetMenuIconsById(sub, style, table);
        const auto row = std::find_if(table.begin(), table.end(), [&](const MenuIconRow& r) {
            return r.matchBySubmenu ? (sub && sub->FindItem(r.commandId) != nullptr) : item->GetId() == r.commandId;
        });
        if (row != table.end())
            SetItemPicture(item, ToolbarIcons::GetMenuBitmap(row->iconName, style, row->noLegacy));
    }
}

void SetHelpMenuIcons(wxMenu* menu, int style)
{
    static const std::vector<MenuIconRow> table = {
        {wxID_HELP, "help", false, false},      {wxID_ABOUT, "information", false, false},
        {10127, "information", false, false},   {10113, "tutorial", false, false},
        {10120, "updates", false, false},       {wxID_HOME, "home", false, false},
        {10117, "mail", false, false},          {10118, "community", false, false},
        {10119, "share", false, false},         {10126, "copy_clipboard", false, false},
    };
    SetMenuIconsById(menu, style, table);
}

void StyleToolBar(wxToolBar* toolbar, int iconSize)
{
    if (!toolbar)
        return;
    // GTK spaces the tools from its theme: there is no per-toolbar button
    // padding to set, so only the colours apply here.
    wxUnusedVar(iconSize);
    const UiTheme& theme = GetUiTheme();
    toolbar->SetBackgroundColour(ToWx(theme.SurfaceBackground));
    toolbar->SetForegroundColour(ToWx(theme.Text));
}
