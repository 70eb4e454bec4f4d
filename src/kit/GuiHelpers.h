#pragma once

// Shared helpers of the windows: pictures from resource.bin, menu items with
// pictures, one handler for a whole window tree, tree search, screen sizes.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <initializer_list>
#include <optional>
#include <utility>

// Reads `name` (e.g. "icons/copy.png"; '\' is taken as '/') from the zip at
// `archiveUrl` (normally g_resourceArchiveUrl) as an image of `type`. A
// missing or damaged archive or entry gives an invalid image, silently.
wxImage LoadImageFromResources(const wxString& archiveUrl, const wxString& name,
                               wxBitmapType type = wxBITMAP_TYPE_PNG);

// Appends an item of `kind` with `submenu` (may be null). A normal item
// shows the first valid bitmap of the two; check and radio items show GTK's
// own mark (GTK takes no picture for them), so their bitmaps are unused.
wxMenuItem* AppendBitmapItem(wxMenu* menu, int id, const wxString& text, const wxString& help,
                             const wxBitmap& bitmap, const wxBitmap& uncheckedBitmap,
                             wxItemKind kind = wxITEM_NORMAL, wxMenu* submenu = nullptr);

// Binds `method` of `handler` for `id` on every descendant of `window`
// (depth first, children in order), then on `window` itself.
template <typename EventTag, typename Class, typename EventArg, typename EventHandler>
void BindRecursively(wxWindow* window, int id, const EventTag& eventType,
                     void (Class::*method)(EventArg&), EventHandler* handler)
{
    for (wxWindow* child : window->GetChildren())
        BindRecursively(child, id, eventType, method, handler);
    window->Bind(eventType, method, handler, id);
}

// Depth-first search below `start` (the root when invalid) for an item whose
// text equals `text` exactly; the invalid item when there is none.
wxTreeItemId FindTreeItemByText(const wxTreeCtrl* tree, const wxString& text,
                                wxTreeItemId start = wxTreeItemId());

// The DPI factor of the main window (the application's top window); 1 when
// there is none yet.
double GetMainFrameScaleFactor();

// Width and height of the whole virtual screen (all monitors).
wxSize GetVirtualScreenSize();

// The work area of the monitor showing `point`, the first monitor's when
// none does.
wxRect WorkAreaAt(const wxPoint& point);

// The toolkit's folder chooser, opened in `start` while it is a folder,
// else in the documents or home folder: opened on its list of recent
// places, Ctrl+L gave the keyboard to a location field it never showed
// (a GTK-CRITICAL at each key, and the chooser stayed open at Escape). The
// folder chosen; empty when the user cancelled.
wxString ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start);

// Where the user types, as near as X11 tells (it has no caret): the focused
// window's top-left corner; none when no window has the focus.
std::optional<wxPoint> FocusedWindowCorner();

// Gives a native control (spin box, check box) a minimum width of at least
// `atLeast` and of what it needs in the font it has now. Call it after the
// control's font was set: until its next layout the toolkit measures it in
// the old font, and a control laid out narrower than it then needs gets
// negative inner sizes. Its height is left as it was.
void KeepNativeWidth(wxWindow* control, int atLeast = 0);

// Routes Enter with modifiers (Ctrl+Enter and the keypad's Enter alike) of
// a top-level window to its menu commands: a multi-line text would take the
// key as a line break before the menu's accelerator is seen. `commands`
// pairs wxMOD_* sets with command ids; a command that its update-UI handler
// disables swallows the key. Bind it to wxEVT_CHAR_HOOK.
void RouteEnterShortcuts(wxWindow* window, wxKeyEvent& event,
                         std::initializer_list<std::pair<int, int>> commands);
