#include "support/ShownMenus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <cstring>
#include <initializer_list>
#include <memory>

namespace testsupport {

namespace {

// A window may go away between the tree's listing and the questions about
// it: that error is the window's, not the test's.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

pid_t ProcessOf(Display* d, Window w)
{
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    pid_t pid = 0;
    if (XResQueryClientIds(d, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count && !pid; ++i)
            if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
                pid = XResGetClientPid(&values[i]);
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

// The window is typed as one of `types` for the window manager.
bool TypedAs(Display* d, Window w, std::initializer_list<const char*> types)
{
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool typed = false;
    if (XGetWindowProperty(d, w, type, 0, 8, False, XA_ATOM, &actual, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i)
            for (const char* name : types)
                typed = typed || atoms[i] == XInternAtom(d, name, False);
    }
    if (data)
        XFree(data);
    return typed;
}

// The mapped windows of `pid` that the window manager does not manage,
// typed as one of `types`, from the bottom of the stack to the top.
std::vector<MenuWindow> ShownPopups(pid_t pid, std::initializer_list<const char*> types)
{
    std::vector<MenuWindow> shown;
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return shown;
    Display* d = display.get();
    auto* previous = XSetErrorHandler(IgnoreError);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Bottom to top: a menu opened later lies above the one it came from.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            std::memset(&a, 0, sizeof a);
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !a.override_redirect)
                continue;
            if (!TypedAs(d, children[i], types) || ProcessOf(d, children[i]) != pid)
                continue;
            shown.push_back({children[i], a.x, a.y, a.width, a.height});
        }
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return shown;
}

} // namespace

std::vector<MenuWindow> ShownMenus(pid_t pid)
{
    return ShownPopups(pid, {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"});
}

bool DragIconShown(pid_t pid)
{
    return !ShownPopups(pid, {"_NET_WM_WINDOW_TYPE_DND"}).empty();
}

} // namespace testsupport
