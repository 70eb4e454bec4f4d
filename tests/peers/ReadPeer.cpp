// A program of its own that takes a paste keystroke and reads the clipboard,
// as an editor would, without showing the text: a bench target for pastes
// of many megabytes. It reports its X window once mapped ("READY <xid>") and
// each read ("READ <bytes>", -1 when nothing came) on stderr.
// Usage: read_peer <title>

#include "PeerWindow.h"

#include <gdk/gdkkeysyms.h>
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

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = peer::MakeWindow(argc, argv, "read peer", 240, 120);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
