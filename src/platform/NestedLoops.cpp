#include "platform/NestedLoops.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::loops {
namespace {

// The drag under way; cleared by GLib when its context goes.
GdkDragContext* g_drag = nullptr;

void Follow(GdkDragContext* context)
{
    if (g_drag)
        g_object_remove_weak_pointer(G_OBJECT(g_drag), reinterpret_cast<gpointer*>(&g_drag));
    g_drag = context;
    if (g_drag)
        g_object_add_weak_pointer(G_OBJECT(g_drag), reinterpret_cast<gpointer*>(&g_drag));
}

gboolean OnDragBegin(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_DRAG_CONTEXT))
        Follow(GDK_DRAG_CONTEXT(g_value_get_object(&values[1])));
    return TRUE;
}

gboolean OnDragEnd(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_DRAG_CONTEXT) &&
        g_value_get_object(&values[1]) == static_cast<gpointer>(g_drag))
        Follow(nullptr);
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

} // namespace

void FollowDrags()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    // Emission hooks see the signal of every widget: a drag out of any list.
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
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

void EndMenusAndDrags()
{
    std::vector<GtkMenuShell*> roots;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(GTK_WIDGET(t->data)))
            continue;
        GtkMenuShell* root = RootShell(GTK_MENU(child));
        bool known = false;
        for (GtkMenuShell* r : roots)
            known = known || r == root;
        if (!known) {
            g_object_ref(root);
            roots.push_back(root);
        }
    }
    g_list_free(toplevels);
    // As Escape does it, from the outermost menu: its submenus go with it.
    for (GtkMenuShell* root : roots) {
        gtk_menu_shell_cancel(root);
        g_object_unref(root);
    }
    if (g_drag)
        gtk_drag_cancel(g_drag);
}

} // namespace platform::loops
