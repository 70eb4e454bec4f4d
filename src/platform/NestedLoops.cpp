#include "platform/NestedLoops.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace platform::loops {
namespace {

enum class Kind { Dialog, Menu, Drag };

struct Entry
{
    Kind kind;
    // The window (a dialog's, a menu's popup) or the drag's context.
    gpointer object;
    // How deep the dispatch ran as it opened: its own loop runs deeper, so
    // code running at this depth again means that loop has returned.
    int depth;
    bool open = true;
    bool ended = false;
};

std::vector<Entry>& List()
{
    static std::vector<Entry> list;
    return list;
}

// Marks an object whose end is already watched.
constexpr char kWatched[] = "kestrivon-loop-watched";

void Prune()
{
    const int depth = g_main_depth();
    auto& list = List();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [depth](const Entry& e) { return !e.open && depth <= e.depth; }),
               list.end());
}

void Close(gpointer object)
{
    auto& list = List();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->object == object && it->open) {
            it->open = false;
            break;
        }
    Prune();
}

// A window or context finalized while open (a drag given up without its
// end, say) is closed all the same.
void OnGone(gpointer, GObject* object)
{
    for (Entry& e : List())
        if (e.object == object)
            e.open = false;
    Prune();
}

void Open(Kind kind, gpointer object, int depth)
{
    if (!g_object_get_data(G_OBJECT(object), kWatched)) {
        g_object_set_data(G_OBJECT(object), kWatched, GINT_TO_POINTER(1));
        g_object_weak_ref(G_OBJECT(object), OnGone, nullptr);
    }
    Prune();
    List().push_back({kind, object, depth});
}

bool IsOpen(gpointer object)
{
    const auto& list = List();
    return std::any_of(list.begin(), list.end(), [object](const Entry& e) { return e.open && e.object == object; });
}

GObject* Instance(guint count, const GValue* values)
{
    return count >= 1 && G_VALUE_HOLDS_OBJECT(&values[0]) ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
}

// A menu shows in a popup window of its own; a modal window is a dialog
// with a loop, of the program's or of the toolkit's (gtk_dialog_run).
gboolean OnMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* object = Instance(count, values);
    if (!object || !GTK_IS_WINDOW(object))
        return TRUE;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(object));
    if (child && GTK_IS_MENU(child))
        Open(Kind::Menu, object, g_main_depth());
    else if (gtk_window_get_modal(GTK_WINDOW(object)) && !IsOpen(object))
        Open(Kind::Dialog, object, g_main_depth());
    return TRUE;
}

// The toolkit wrapper may realize a modal window it is asked to show and
// map it only once the window manager has told the frame's size, from
// inside the dialog's loop, which runs by then: the dialog is open from the
// request on, at the depth it came from.
gboolean OnRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* object = Instance(count, values);
    if (object && GTK_IS_WINDOW(object) && !gtk_widget_get_visible(GTK_WIDGET(object)) &&
        gtk_window_get_modal(GTK_WINDOW(object)) && !IsOpen(object))
        Open(Kind::Dialog, object, g_main_depth());
    return TRUE;
}

gboolean OnUnmap(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* object = Instance(count, values);
    if (object && GTK_IS_WINDOW(object))
        Close(object);
    return TRUE;
}

gboolean OnDragBegin(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_DRAG_CONTEXT))
        Open(Kind::Drag, g_value_get_object(&values[1]), g_main_depth());
    return TRUE;
}

gboolean OnDragEnd(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_DRAG_CONTEXT))
        Close(g_value_get_object(&values[1]));
    return TRUE;
}

// The menu shell a shown menu hangs from: the menu bar of a bar's menu, the
// first popup of a submenu's chain, or the menu itself.
GtkMenuShell* RootShell(GtkMenu* menu)
{
    GtkMenuShell* shell = GTK_MENU_SHELL(menu);
    for (;;) {
        GtkWidget* attach = GTK_IS_MENU(shell) ? gtk_menu_get_attach_widget(GTK_MENU(shell)) : nullptr;
        GtkWidget* parent = attach && GTK_IS_MENU_ITEM(attach) ? gtk_widget_get_parent(attach) : nullptr;
        if (!parent || !GTK_IS_MENU_SHELL(parent))
            return shell;
        shell = GTK_MENU_SHELL(parent);
    }
}

void End(Kind kind, gpointer object, const std::function<bool(void*)>& endOwnDialog)
{
    switch (kind) {
    case Kind::Menu:
        // As Escape does it, from the outermost menu: its submenus go with it.
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(object)); child && GTK_IS_MENU(child)) {
            GtkMenuShell* root = RootShell(GTK_MENU(child));
            g_object_ref(root);
            gtk_menu_shell_cancel(root);
            g_object_unref(root);
        }
        break;
    case Kind::Drag:
        gtk_drag_cancel(GDK_DRAG_CONTEXT(object));
        break;
    case Kind::Dialog:
        if (GTK_IS_DIALOG(object))
            gtk_dialog_response(GTK_DIALOG(object), GTK_RESPONSE_CANCEL);
        else if (!endOwnDialog || !endOwnDialog(object))
            gtk_window_close(GTK_WINDOW(object));
        break;
    }
}

} // namespace

void FollowLoops()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    // Emission hooks see the signal of every widget: any window shown, a
    // drag out of any list.
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, OnMap, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, OnRealize, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, OnUnmap, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-begin", GTK_TYPE_WIDGET), 0, OnDragBegin, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-end", GTK_TYPE_WIDGET), 0, OnDragEnd, nullptr, nullptr);
    g_type_class_unref(widgetClass);
}

bool InsideNestedLoop()
{
    // The main loop dispatches at depth 1; a loop run from a handler
    // dispatches deeper.
    return g_main_depth() > 1;
}

bool AnyOpen()
{
    Prune();
    const auto& list = List();
    return std::any_of(list.begin(), list.end(), [](const Entry& e) { return e.open; });
}

void* InnermostDialog()
{
    Prune();
    const auto& list = List();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->open && it->kind == Kind::Dialog)
            return it->object;
    return nullptr;
}

Ending EndInnermost(const std::function<bool(void* window)>& endOwnDialog)
{
    Prune();
    auto& list = List();
    bool ended = false;
    while (!list.empty()) {
        Entry& last = list.back();
        if (!last.open || last.ended)
            return ended ? Ending::Ended : Ending::Waiting;
        last.ended = true;
        // Ending it may show or hide windows, which changes the list.
        const Kind kind = last.kind;
        gpointer object = last.object;
        End(kind, object, endOwnDialog);
        ended = true;
        Prune();
    }
    return Ending::Done;
}

} // namespace platform::loops
