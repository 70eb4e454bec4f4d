/*
 * Finds, measures and activates windows, and describes the monitors and the pointer. Window work
 * goes over the Xlib connection from x11::MainDisplay, while GDK supplies the monitor layout and
 * the X id behind a toolkit widget. Other programs can destroy their windows between two requests,
 * so the Xlib calls here that name such a window run under an x11::ErrorTrap, and a failure
 * becomes an empty or zero answer. Window identity, such as top-level window, title and process,
 * comes from the WindowInfo functions.
 */
#include "platform/WindowControl.h"

#include "platform/X11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// Reads a list of 32-bit items (windows, atoms, cardinals) from a property.
std::vector<unsigned long> ReadList(Display* d, Window w, const char* name, Atom type)
{
    // Stays empty when the property is missing, has another type or cannot be read, so callers
    // cannot tell these from an empty list.
    std::vector<unsigned long> out;
    Atom prop = XInternAtom(d, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap(d);
    if (XGetWindowProperty(d, w, prop, 0, 1 << 16, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actual == type) {
        // Xlib hands out 32-bit items as longs, which are 8 bytes wide on 64-bit systems; reading
        // them as 32-bit integers would give wrong values there.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
    }
    // Xlib may allocate the buffer even when the checks above reject it.
    if (data)
        XFree(data);
    return out;
}

// True when a window manager runs that switches windows on request.
bool WindowManagerActivates(Display* d)
{
    Window root = DefaultRootWindow(d);
    // Both properties are needed: this one marks a running manager, _NET_SUPPORTED lists what it
    // handles.
    if (ReadList(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty())
        return false;
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    std::vector<unsigned long> supported = ReadList(d, root, "_NET_SUPPORTED", XA_ATOM);
    return std::find(supported.begin(), supported.end(), active) != supported.end();
}

std::optional<ScreenRect> ClientRect(Display* d, Window w)
{
    x11::ErrorTrap trap(d);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d, w, &attr) || trap.Sync())
        return std::nullopt;
    // The position in attr is relative to the parent, often the window manager's frame.
    // Translating the window's own (0, 0) to the root gives the screen position: a client at (5,
    // 30) in a borderless frame at (100, 100) yields (105, 130).
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(d, w, attr.root, 0, 0, &x, &y, &child) || trap.Sync())
        return std::nullopt;
    return ScreenRect{x, y, attr.width, attr.height};
}

// Zero inside the rectangle, else the distance to its nearest pixel. With x = 0 and width = 1920
// the last column is 1919, so p.x = 2000 gives dx = 81. The square is enough for comparing, so no
// root is taken.
long SquaredDistance(const ScreenRect& r, ScreenPoint p)
{
    long dx = p.x < r.x ? r.x - p.x : p.x >= r.x + r.width ? p.x - (r.x + r.width - 1) : 0;
    long dy = p.y < r.y ? r.y - p.y : p.y >= r.y + r.height ? p.y - (r.y + r.height - 1) : 0;
    return dx * dx + dy * dy;
}

ScreenRect ToRect(const GdkRectangle& r)
{
    return {r.x, r.y, r.width, r.height};
}

} // namespace

bool ActivateWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    // A child window is replaced by its top-level window, since window managers activate only
    // those.
    WindowId top = window ? TopLevelWindow(window) : 0;
    if (!d || !top)
        return false;
    Window w = Window(top);
    x11::ErrorTrap trap(d);
    if (WindowManagerActivates(d)) {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2; // a pager: the user asked for it
        ev.xclient.data.l[1] = CurrentTime;
        // The message goes to the root window with these masks because that is where the window
        // manager listens for requests.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        // Mapping comes first: X refuses the focus to a window that is not viewable.
        XMapRaised(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    // These requests have no reply, so an error shows only after a round trip. True means that
    // none was reported, not that the focus has moved yet.
    return trap.Sync() == 0;
}

WindowId WindowIdOfNativeHandle(void* nativeHandle)
{
    auto* widget = static_cast<GtkWidget*>(nativeHandle);
    if (!widget || !GTK_IS_WIDGET(widget))
        return 0;
    // The top-level widget has no GdkWindow until it is realized. On a display other than X11
    // there is no X id to give.
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return 0;
    return gdk_x11_window_get_xid(gw);
}

CaretEstimate EstimateCaret()
{
    CaretEstimate est;
    Display* d = x11::MainDisplay();
    if (!d)
        return est;
    // The input focus is the most precise window we can learn of; toolkits
    // that keep it on their top-level window make it the same as the
    // foreground window.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // None, PointerRoot and the root window name no particular window, so the foreground window
    // stands in.
    WindowId candidate = (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
                             ? ForegroundWindow()
                             : WindowId(focus);
    if (!candidate)
        return est;
    // GTK keeps the focus on a 1x1 input-only child: that says nothing
    // about where the user types, its top-level window says more.
    {
        x11::ErrorTrap trap(d);
        XWindowAttributes attr;
        if (XGetWindowAttributes(d, Window(candidate), &attr) && !trap.Sync() &&
            (attr.c_class == InputOnly || attr.width <= 1 || attr.height <= 1))
            candidate = TopLevelWindow(candidate);
    }
    // The source, window and rectangle are set together, so a window that vanished leaves the
    // estimate Unknown with window 0.
    if (auto rect = ClientRect(d, Window(candidate))) {
        est.source = CaretEstimate::Source::FocusedWindow;
        est.window = candidate;
        est.rect = *rect;
    }
    return est;
}

std::optional<ScreenRect> WindowRect(WindowId window)
{
    Display* d = x11::MainDisplay();
    if (!d || !window)
        return std::nullopt;
    return ClientRect(d, Window(window));
}

std::vector<MonitorInfo> Monitors()
{
    std::vector<MonitorInfo> out;
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd)
        return out;
    int n = gdk_display_get_n_monitors(gd);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* mon = gdk_display_get_monitor(gd, i);
        GdkRectangle geo, work;
        gdk_monitor_get_geometry(mon, &geo);
        gdk_monitor_get_workarea(mon, &work);
        MonitorInfo info{ToRect(geo), ToRect(work), bool(gdk_monitor_is_primary(mon))};
        // Inserting at the front puts the primary monitor first; the others keep GDK's order.
        if (info.primary)
            out.insert(out.begin(), info);
        else
            out.push_back(info);
    }
    if (out.empty()) {
        ScreenSize s = VirtualScreenSize();
        ScreenRect all{0, 0, s.width, s.height};
        out.push_back({all, all, true});
    }
    return out;
}

std::optional<MonitorInfo> MonitorNearest(ScreenPoint point)
{
    std::optional<MonitorInfo> best;
    long bestDistance = LONG_MAX;
    for (const MonitorInfo& m : Monitors()) {
        long dist = SquaredDistance(m.geometry, point);
        // The strict comparison keeps the earlier monitor on a tie, which favours the primary one.
        // A point inside a monitor has distance 0, which nothing later can beat.
        if (dist < bestDistance) {
            bestDistance = dist;
            best = m;
        }
    }
    return best;
}

ScreenSize VirtualScreenSize()
{
    Display* d = x11::MainDisplay();
    if (!d)
        return {};
    // The X screen is the bounding box of all monitors.
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

ScreenPoint PointerPosition()
{
    Display* d = x11::MainDisplay();
    if (!d)
        return {};
    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    // Fails when the pointer is on another X screen; the answer is then (0, 0), as without a
    // display.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask))
        return {};
    return {x, y};
}

std::vector<TopLevelWindowEntry> TopLevelWindows()
{
    std::vector<TopLevelWindowEntry> out;
    Display* d = x11::MainDisplay();
    if (!d)
        return out;
    Window root = DefaultRootWindow(d);
    // The stacking list runs from bottom to top and is preferred; the plain client list is in
    // order of first mapping.
    std::vector<unsigned long> ids = ReadList(d, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (ids.empty())
        ids = ReadList(d, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (ids.empty()) {
        x11::ErrorTrap trap(d);
        Window r, parent;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, root, &r, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                // Unmapped windows are left out, and so are override-redirect ones such as menus
                // and tooltips. A window that vanishes during the loop fails its query and is
                // skipped.
                XWindowAttributes attr;
                if (XGetWindowAttributes(d, children[i], &attr) && attr.map_state == IsViewable &&
                    !attr.override_redirect)
                    ids.push_back(children[i]);
            }
        }
        if (children)
            XFree(children);
    }
    for (unsigned long id : ids) {
        TopLevelWindowEntry e;
        e.window = id;
        // The process may be unknown (0); the entry is still listed, with an empty program path.
        e.pid = ProcessOfWindow(id);
        e.programPath = e.pid ? ProgramPath(e.pid) : std::string();
        e.title = WindowTitle(id);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace platform
