// A program of its own that receives pastes and typing: one window with a
// text view. It reports its X window once mapped ("READY <xid>") and its
// whole text, hex-encoded UTF-8, after every change ("TEXT <hex>", then
// "AT <ns>" with the CLOCK_MONOTONIC time of the change), on stderr.
// Usage: text_peer <title>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>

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
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "text peer");
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 240);
    GtkWidget* view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(OnChanged), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}
