// The window a peer program shows: it reports its X window once mapped
// ("READY <xid>" on stderr), which the tests wait for, and ends the program
// when closed.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace peer {

inline gboolean ReportMapped(GtkWidget* window, GdkEvent*, gpointer)
{
    std::fprintf(stderr, "READY %lu\n", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(window))));
    std::fflush(stderr);
    return FALSE;
}

// Titled by the first argument, if any.
inline GtkWidget* MakeWindow(int argc, char** argv, const char* defaultTitle, int width, int height)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : defaultTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    g_signal_connect(window, "map-event", G_CALLBACK(ReportMapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

} // namespace peer
