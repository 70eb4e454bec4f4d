// A program of its own that receives pastes and typing: one window with a
// text view. It reports its X window once mapped ("READY <xid>") and its
// whole text, hex-encoded UTF-8, after every change ("TEXT <hex>", then
// "AT <ns>" with the CLOCK_MONOTONIC time of the change), on stderr.
// Usage: text_peer <title> [<text to copy>]
// With a text to copy it puts that text on the clipboard once its window is
// mapped, as a copy in a GTK program does (GTK's own hidden window owns the
// clipboard then), and reports "COPIED". A text to copy of the form
// "@TARGET=FILE" puts the file's bytes on the clipboard under that target
// instead (GTK sends them in chunks when they are large).

#include "PeerWindow.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void OnChanged(GtkTextBuffer* buffer, gpointer)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::fputs("TEXT ", stderr);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        std::fprintf(stderr, "%02x", *p);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "\nAT %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
    g_free(text);
}

struct FileOffer
{
    std::string target;
    gchar* bytes = nullptr;
    gsize size = 0;
};
FileOffer g_file;

void GetFileOffer(GtkClipboard*, GtkSelectionData* data, guint, gpointer)
{
    gtk_selection_data_set(data, gdk_atom_intern(g_file.target.c_str(), FALSE), 8,
                           reinterpret_cast<const guchar*>(g_file.bytes), gint(g_file.size));
}

gboolean CopyOnMap(GtkWidget*, GdkEvent*, gpointer text)
{
    const char* copy = static_cast<const char*>(text);
    const char* equals = copy[0] == '@' ? std::strchr(copy, '=') : nullptr;
    if (equals) {
        g_file.target.assign(copy + 1, equals);
        if (!g_file_get_contents(equals + 1, &g_file.bytes, &g_file.size, nullptr)) {
            std::fputs("UNREADABLE\n", stderr);
            return FALSE;
        }
        GtkTargetEntry entry{const_cast<gchar*>(g_file.target.c_str()), 0, 0};
        gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1, GetFileOffer, nullptr,
                                    nullptr);
    } else {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), copy, -1);
    }
    std::fputs("COPIED\n", stderr);
    std::fflush(stderr);
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = peer::MakeWindow(argc, argv, "text peer", 360, 240);
    GtkWidget* view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(OnChanged), nullptr);
    if (argc > 2)
        g_signal_connect(window, "map-event", G_CALLBACK(CopyOnMap), argv[2]);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}
