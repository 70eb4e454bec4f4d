/*
 * Checks that the opaque pointer is a GTK widget, then writes or reads the name on its ATK object;
 * a failed check gives false or an empty string.
 */
#include "platform/Accessibility.h"

#include <gtk/gtk.h>

namespace platform {

bool SetAccessibleName(void* gtkWidget, const std::string& name)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget || !GTK_IS_WIDGET(widget))
        return false;
    AtkObject* acc = gtk_widget_get_accessible(widget);
    if (!acc)
        return false;
    atk_object_set_name(acc, name.c_str());
    return true;
}

std::string AccessibleName(void* gtkWidget)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget || !GTK_IS_WIDGET(widget))
        return {};
    AtkObject* acc = gtk_widget_get_accessible(widget);
    // A widget without a name reads the same as one that failed the check.
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? name : "";
}

} // namespace platform
