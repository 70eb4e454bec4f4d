/*
 * Sets and reads the "above" state of a top-level window, kept as an atom in its _NET_WM_STATE
 * property. SetKeepAbove sends a request to the root window when HasWindowManager finds a manager,
 * and otherwise edits the atom list itself; IsKeptAbove looks for the atom in the same list. Both
 * first resolve the given window to its top level.
 */
#include "platform/KeepAbove.h"

#include "platform/X11.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Gives an empty list when the property is missing or of another type, or when the window is gone.
std::vector<Atom> ReadAtoms(Display* d, Window w, Atom prop)
{
    std::vector<Atom> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap(d);
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, XA_ATOM, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actual == XA_ATOM) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so they must
        // not be read as 32-bit integers.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    trap.Sync();
    return out;
}

bool HasWindowManager(Display* d)
{
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap(d);
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &actual,
                                    &format, &count, &after, &data) == Success &&
                 data && count == 1;
    if (data)
        XFree(data);
    trap.Sync();
    return found;
}

} // namespace

bool SetKeepAbove(WindowId window, bool above)
{
    Display* d = x11::MainDisplay();
    WindowId top = window ? TopLevelWindow(window) : 0;
    if (!d || !top)
        return false;
    x11::InstallErrorHandler();
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom aboveAtom = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    x11::ErrorTrap trap(d);
    if (HasWindowManager(d)) {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = Window(top);
        ev.xclient.message_type = state;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = above ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        ev.xclient.data.l[1] = long(aboveAtom);
        ev.xclient.data.l[2] = 0;
        ev.xclient.data.l[3] = 2; // a pager: the user asked for it
        // With this mask the event reaches the client that selected substructure redirection on
        // the root, which is the window manager.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        std::vector<Atom> atoms = ReadAtoms(d, Window(top), state);
        // Removing the atom first keeps the other states and avoids a duplicate: {A, above} stays
        // {A, above} when setting and becomes {A} when clearing.
        atoms.erase(std::remove(atoms.begin(), atoms.end(), aboveAtom), atoms.end());
        if (above)
            atoms.push_back(aboveAtom);
        XChangeProperty(d, Window(top), state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
    }
    // The calls above only queue their requests, so an error such as a vanished window is known
    // only after this round trip.
    return trap.Sync() == 0;
}

bool IsKeptAbove(WindowId window)
{
    Display* d = x11::MainDisplay();
    WindowId top = window ? TopLevelWindow(window) : 0;
    if (!d || !top)
        return false;
    x11::InstallErrorHandler();
    Atom aboveAtom = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    std::vector<Atom> atoms = ReadAtoms(d, Window(top), XInternAtom(d, "_NET_WM_STATE", False));
    return std::find(atoms.begin(), atoms.end(), aboveAtom) != atoms.end();
}

} // namespace platform
