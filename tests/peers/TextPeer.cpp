// A program of its own that receives pastes and typing: one window with a
// text view. It reports its X window once mapped ("READY <xid>") and its
// whole text, hex-encoded UTF-8, after every change ("TEXT <hex>", then
// "AT <ns>" with the CLOCK_MONOTONIC time of the change), on stderr.
// Usage: text_peer [--late-focus=MS] <title> [<text to copy>]
// With a text to copy it puts that text on the clipboard once its window is
// mapped, as a copy in a GTK program does (GTK's own hidden window owns the
// clipboard then), and reports "COPIED". A text to copy of the form
// "@TARGET=FILE" puts the file's bytes on the clipboard under that target
// instead (GTK sends them in chunks when they are large).
// With --late-focus the window takes the keyboard late, as a busy program
// does: the window manager may not give it the keyboard, and the window
// takes it itself MS milliseconds after it was mapped and after the window
// in front went away (unless another came to the front meanwhile),
// reporting "LATE FOCUS".

#include "PeerWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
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

struct LateFocus
{
    GtkWidget* window = nullptr;
    guint delayMs = 0;
    guint pending = 0; // the timer that takes the keyboard
    Window inFront = None; // the other window last named active
};
LateFocus g_late;

// The window the window manager names active; None when it names none.
Window ActiveWindow(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 1 && format == 32)
            window = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return window;
}

// Shown on screen, and not gone.
bool Viewable(Display* display, Window window)
{
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
    gdk_x11_display_error_trap_push(gdk);
    XWindowAttributes attributes{};
    const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
    const bool failed = gdk_x11_display_error_trap_pop(gdk) != 0;
    return found && !failed && attributes.map_state == IsViewable;
}

gboolean TakeFocusNow(gpointer)
{
    g_late.pending = 0;
    GdkWindow* gdk = gtk_widget_get_window(g_late.window);
    if (!gdk)
        return G_SOURCE_REMOVE;
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    const Window active = ActiveWindow(display);
    if (active != None && active != GDK_WINDOW_XID(gdk) && Viewable(display, active))
        return G_SOURCE_REMOVE;
    XSetInputFocus(display, GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    XFlush(display);
    std::fputs("LATE FOCUS\n", stderr);
    std::fflush(stderr);
    return G_SOURCE_REMOVE;
}

void TakeFocusLater()
{
    if (g_late.pending == 0)
        g_late.pending = g_timeout_add(g_late.delayMs, TakeFocusNow, nullptr);
}

gboolean TakeFocusOnMap(GtkWidget*, GdkEvent*, gpointer)
{
    TakeFocusLater();
    return FALSE;
}

// The window in front goes away (unmapped or destroyed), or the window
// manager names none.
GdkFilterReturn WatchWindowInFront(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    const XEvent* e = static_cast<const XEvent*>(xevent);
    Display* display = e->xany.display;
    if (e->type == PropertyNotify && e->xproperty.atom == XInternAtom(display, "_NET_ACTIVE_WINDOW", False)) {
        const Window active = ActiveWindow(display);
        GdkWindow* own = gtk_widget_get_window(g_late.window);
        if (active == None) {
            TakeFocusLater();
        } else if (!own || active != GDK_WINDOW_XID(own)) {
            g_late.inFront = active;
            GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
            gdk_x11_display_error_trap_push(gdk);
            XSelectInput(display, active, StructureNotifyMask);
            gdk_x11_display_error_trap_pop_ignored(gdk);
        }
    } else if ((e->type == UnmapNotify && e->xunmap.window == g_late.inFront) ||
               (e->type == DestroyNotify && e->xdestroywindow.window == g_late.inFront)) {
        TakeFocusLater();
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    constexpr char kLate[] = "--late-focus=";
    if (argc > 1 && std::strncmp(argv[1], kLate, sizeof kLate - 1) == 0) {
        g_late.delayMs = guint(std::atoi(argv[1] + sizeof kLate - 1));
        --argc;
        ++argv;
    }
    GtkWidget* window = peer::MakeWindow(argc, argv, "text peer", 360, 240);
    if (g_late.delayMs > 0) {
        g_late.window = window;
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
        g_signal_connect(window, "map-event", G_CALLBACK(TakeFocusOnMap), nullptr);
        GdkWindow* root = gdk_get_default_root_window();
        gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
        gdk_window_add_filter(nullptr, WatchWindowInFront, nullptr);
    }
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
