/*
 * Independent helpers over the toolkit and the platform layer; they share no state. Where
 * something is not found, they return a plain fallback the caller can test or use: an invalid
 * image or tree item, a scale of 1, an empty path or no point.
 */
#include "kit/GuiHelpers.h"

#include "core/tools/ExportFiles.h"
#include "platform/WidgetSize.h"
#include "platform/WindowControl.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filesys.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>

wxImage LoadImageFromResources(const wxString& archiveUrl, const wxString& name,
                               wxBitmapType type)
{
    wxString inside = name;
    inside.Replace("\\", "/");
    wxLogNull quiet;
    wxFileSystem fs;
    // The address has the form archive + "#zip:" + "icons/copy.png". It opens only if the program
    // has registered a file system handler for zip archives; otherwise the image stays invalid.
    // The caller owns the opened file.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(archiveUrl + "#zip:" + inside, wxFS_READ));
    wxImage image;
    if (file && file->GetStream())
        image.LoadFile(*file->GetStream(), type);
    return image;
}

wxMenuItem* AppendBitmapItem(wxMenu* menu, int id, const wxString& text, const wxString& help,
                             const wxBitmap& bitmap, const wxBitmap& uncheckedBitmap,
                             wxItemKind kind, wxMenu* submenu)
{
    auto* item = new wxMenuItem(menu, id, text, help, kind, submenu);
    // GTK draws check and radio items with their own mark and takes no
    // picture for them.
    if (kind == wxITEM_NORMAL && (bitmap.IsOk() || uncheckedBitmap.IsOk()))
        item->SetBitmap(bitmap.IsOk() ? bitmap : uncheckedBitmap);
    // The menu owns the item from here on; the returned pointer is for further setup.
    return menu->Append(item);
}

namespace {

// Tests each child before its descendants and never `parent` itself. Each level of the recursion
// keeps its own cookie, so the outer walk continues undisturbed.
wxTreeItemId FindBelow(const wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& text)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(child) == text)
            return child;
        if (tree->ItemHasChildren(child)) {
            wxTreeItemId found = FindBelow(tree, child, text);
            if (found.IsOk())
                return found;
        }
    }
    return {};
}

} // namespace

wxTreeItemId FindTreeItemByText(const wxTreeCtrl* tree, const wxString& text, wxTreeItemId start)
{
    if (!tree)
        return {};
    if (!start.IsOk())
        start = tree->GetRootItem();
    return start.IsOk() ? FindBelow(tree, start, text) : wxTreeItemId();
}

double GetMainFrameScaleFactor()
{
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const int dpi = top ? top->GetDPI().y : 0;
    // 96 DPI is factor 1, so 144 DPI gives 1.5.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

wxSize GetVirtualScreenSize()
{
    wxRect all;
    // The empty start rectangle adds nothing to the union. Two 1920x1080 monitors side by side
    // give 3840x1080.
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        all.Union(wxDisplay(i).GetGeometry());
    return all.GetSize();
}

wxRect WorkAreaAt(const wxPoint& point)
{
    const int display = wxDisplay::GetFromPoint(point);
    return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
}

wxString ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start)
{
    wxString from = start;
    from.Trim(true).Trim(false);
    wxDirDialog dialog(parent, title, exportfiles::SaveStartFolder(from), wxDD_DEFAULT_STYLE, wxDefaultPosition,
                       wxDefaultSize, "wxDirCtrl");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

std::optional<wxPoint> FocusedWindowCorner()
{
    const platform::CaretEstimate caret = platform::EstimateCaret();
    if (caret.source == platform::CaretEstimate::Source::Unknown)
        return std::nullopt;
    return wxPoint(caret.rect.x, caret.rect.y);
}

void KeepNativeWidth(wxWindow* control, int atLeast)
{
    const int needed = platform::NeededWidth(control->GetHandle());
    control->SetMinSize(wxSize(std::max(atLeast, needed), control->GetMinSize().y));
    // Drops the cached best size, so the next layout measures the control again.
    control->InvalidateBestSize();
}

void RouteEnterShortcuts(wxWindow* window, wxKeyEvent& event, std::initializer_list<std::pair<int, int>> commands)
{
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        for (const auto& [modifiers, id] : commands) {
            // The modifiers must match as a whole: Ctrl+Shift+Enter does not run a command listed
            // for Ctrl.
            if (event.GetModifiers() != modifiers)
                continue;
            wxUpdateUIEvent state(id);
            state.SetEventObject(window);
            window->ProcessWindowEvent(state);
            // Without a handler that sets the enabled state, GetSetEnabled() is false and the
            // command runs.
            if (!state.GetSetEnabled() || state.GetEnabled()) {
                wxCommandEvent command(wxEVT_MENU, id);
                command.SetEventObject(window);
                window->ProcessWindowEvent(command);
            }
            // The first matching pair ends the search. Returning without Skip() keeps the key from
            // the focused control.
            return;
        }
    }
    event.Skip();
}
