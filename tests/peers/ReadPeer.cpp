// A program of its own that takes a paste keystroke and reads the clipboard,
// as an editor would, without showing the text: a bench target for pastes
// of many megabytes. It reports its X window once mapped ("READY <xid>") and
// each read ("READ <bytes>", -1 when nothing came) on stderr.
// Usage: read_peer <title>

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

void OnText(GtkClipboard*, const gchar* text, gpointer)
{
    std::fprintf(stderr, "READ %ld\n", text ? long(std::strlen(text)) : -1L);
    std::fflush(stderr);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    const bool ctrlV = (event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_v || event->keyval == GDK_KEY_V);
    const bool shiftInsert = (event->state & GDK_SHIFT_MASK) && event->keyval == GDK_KEY_Insert;
    if (!ctrlV && !shiftInsert)
        return FALSE;
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), OnText, nullptr);
    return TRUE;
}

gboolean OnMapped(GtkWidget* window, GdkEvent*, gpointer)
{
    std::fprintf(stderr, "READY %lu\n", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(window))));
    std::fflush(stderr);
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "read peer");
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 120);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
