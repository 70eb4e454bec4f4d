#include "kit/MenuIcons.h"

#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"

#include <wx/debug.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <algorithm>

namespace ToolbarIcons {

namespace {

PictureReader& Reader()
{
    static PictureReader reader;
    return reader;
}

wxBitmapBundle ReadPicture(const wxString& path)
{
    return Reader() ? Reader()(path) : wxBitmapBundle();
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
    for (const ClipTypePicture& c : kClipTypes) {
        if (name != c.name)
            continue;
        if (style == 1 || style == 2)
            return ReadPicture(wxString("icons/cliptype/") + c.legacyName + ".png");
        return FluentIcons::Get(c.icon, ToWx(GetUiTheme().*c.role), wxSize(16, 16));
    }
    if (IsFluentToolbarStyle(style)) {
        const Row* row = FindRow(name);
        if (!row) {
            wxFAIL_MSG("Unknown toolbar icon");
            return wxBitmapBundle();
        }
        return FluentIcons::Get(row->icon16, ToWx(GetUiTheme().Text), wxSize(16, 16));
    }
    if (noLegacy)
        return wxBitmapBundle();
    const Row* row = FindRow(name);
    if (row && !row->legacyPng)
        return wxBitmapBundle();
    return ReadPicture("icons/" + name + ".png");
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

void SetMenuIconsById(wxMenu* menu, int style, const std::vector<MenuIconRow>& table)
{
    if (!menu)
        return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        wxMenu* sub = item->GetSubMenu();
        if (sub)
            SetMenuIconsById(sub, style, table);
        const auto row = std::find_if(table.begin(), table.end(), [&](const MenuIconRow& r) {
            return r.matchBySubmenu ? (sub && sub->FindItem(r.commandId) != nullptr) : item->GetId() == r.commandId;
        });
        if (row != table.end())
            item->SetBitmap(ToolbarIcons::GetMenuBitmap(row->iconName, style, row->noLegacy));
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
