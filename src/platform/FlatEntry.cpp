/*
 * Strips the frame from the first GTK entry found in a widget, through the entry's own frame
 * setting and a style sheet attached to that entry alone.
 */
#include "platform/FlatEntry.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

GtkWidget* FindEntry(GtkWidget* w)
{
    if (GTK_IS_ENTRY(w))
        return w;
    if (!GTK_IS_CONTAINER(w))
        return nullptr;
    GtkWidget* found = nullptr;
    // Searches depth first and stops at the first entry. The list is ours to free, the widgets in
    // it are not.
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = children; l && !found; l = l->next)
        found = FindEntry(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

GtkCssProvider* FlatProvider()
{
    // Built at the first call and kept until the program ends, so all flattened entries share one
    // sheet.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p,
                                        "entry, entry:focus, entry:disabled {"
                                        " border-width: 0; border-radius: 0; box-shadow: none;"
                                        " outline-width: 0; background-image: none; }",
                                        -1, nullptr);
        return p;
    }();
    return provider;
}

} // namespace

bool MakeEntryFlat(void* gtkWidget)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget || !GTK_IS_WIDGET(widget))
        return false;
    GtkWidget* entry = FindEntry(widget);
    if (!entry)
        return false;
    gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
    // User priority puts these rules above the theme's and the application's sheets.
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(FlatProvider()),
                                   GTK_STYLE_PROVIDER_PRIORITY_USER);
    return true;
}

} // namespace platform
