/*
 * Finds the tray host through the owner of the screen's tray selection, and the icons it embeds by
 * walking the window tree. HostWatch listens on a connection of its own for two signs of a new
 * host, an XFixes owner change and a MANAGER message, and both end in the same callback. The
 * one-off queries use the main display instead. Windows of other programs can vanish at any
 * moment, so the tree walk traps X errors and skips such windows.
 */
#include "platform/TrayHost.h"

#include "platform/InputConnection.h"
#include "platform/X11.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <string>

namespace platform::tray {
namespace {

// The property's presence with at least two items marks an XEmbed client; their values are not
// looked at.
bool HasXEmbedInfo(Display* d, Window w)
{
    Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap(d);
    bool found = XGetWindowProperty(d, w, info, 0, 2, False, AnyPropertyType, &actual, &format,
                                    &count, &after, &data) == Success &&
                 actual != None && count >= 2;
    if (data)
        XFree(data);
    return found && trap.Sync() == 0;
}

// Collects the embedded icons of `pid` below `w`. Children of the root are seen at depth 0, and
// the depth limit bounds the recursion.
void Walk(Display* d, Window w, int depth, pid_t pid, std::vector<EmbeddedIcon>& out)
{
    if (depth > 8)
        return;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    {
        x11::ErrorTrap trap(d);
        if (!XQueryTree(d, w, &root, &parent, &children, &count) || trap.Sync()) {
            if (children)
                XFree(children);
            return;
        }
    }
    for (unsigned int i = 0; i < count; ++i) {
        Window c = children[i];
        XWindowAttributes attr;
        x11::ErrorTrap trap(d);
        // A viewable window has only mapped ancestors, so nothing below a window that is not
        // viewable can be on the screen and its whole branch is skipped.
        if (!XGetWindowAttributes(d, c, &attr) || trap.Sync() || attr.map_state != IsViewable)
            continue;
        // An embedded icon sits inside a window of the host, never at the top.
        if (depth > 0 && HasXEmbedInfo(d, c) && ProcessOfWindow(c) == pid) {
            if (auto rect = WindowRect(c))
                out.push_back({c, *rect});
            // An icon's own subwindows are not searched, even when its rectangle could not be
            // read.
            continue;
        }
        Walk(d, c, depth + 1, pid, out);
    }
    if (children)
        XFree(children);
}

std::string SelectionName(Display* d)
{
    return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
}

} // namespace

struct HostWatch::Impl
{
    x11::InputConnection connection;
    std::function<void()> hostArrived;
    Atom selection = None;
    Atom manager = None;
    // First event number of XFixes, assigned by the server; -1 when the extension cannot be used,
    // which leaves only the MANAGER message.
    int fixesEventBase = -1;
};

HostWatch::HostWatch(std::function<void()> hostArrived) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.hostArrived = std::move(hostArrived);
    Display* d = impl.connection.Get();
    if (!d)
        return;
    impl.selection = XInternAtom(d, SelectionName(d).c_str(), False);
    impl.manager = XInternAtom(d, "MANAGER", False);
    x11::ErrorTrap trap(d);
    int errorBase = 0, major = 0, minor = 0;
    if (XFixesQueryExtension(d, &impl.fixesEventBase, &errorBase) && XFixesQueryVersion(d, &major, &minor))
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), impl.selection, XFixesSetSelectionOwnerNotifyMask);
    else
        impl.fixesEventBase = -1;
    // Hosts also announce themselves to the root window with the tray
    // protocol's MANAGER message, which needs no extension.
    XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask);
    trap.Sync();
    // The reference stays valid because Impl lives on the heap and is owned by the watch. A host
    // that triggers both signs causes two calls, so the callback must bear repeats.
    impl.connection.Watch([&impl](XEvent& ev) {
        bool arrived = false;
        if (impl.fixesEventBase >= 0 && ev.type == impl.fixesEventBase + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
            // An owner of None means the selection was given up, not that a host arrived.
            arrived = notify.selection == impl.selection && notify.owner != None;
        } else if (ev.type == ClientMessage) {
            // The second data item of a MANAGER message names the selection taken, which tells a
            // tray host from managers of other selections.
            arrived = ev.xclient.message_type == impl.manager && ev.xclient.format == 32 &&
                      Atom(ev.xclient.data.l[1]) == impl.selection;
        }
        if (arrived && impl.hostArrived)
            impl.hostArrived();
    });
}

HostWatch::~HostWatch() = default;

bool HostWatch::Ok() const
{
    return bool(m_impl->connection);
}

bool HostPresent()
{
    Display* d = x11::MainDisplay();
    if (!d)
        return false;
    x11::InstallErrorHandler();
    return XGetSelectionOwner(d, XInternAtom(d, SelectionName(d).c_str(), False)) != None;
}

bool IsHostWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    if (!d || !window)
        return false;
    x11::InstallErrorHandler();
    Window owner = XGetSelectionOwner(d, XInternAtom(d, SelectionName(d).c_str(), False));
    if (owner == None)
        return false;
    // Comparing top-level windows first also works when the owner's process is unknown.
    if (TopLevelWindow(window) == TopLevelWindow(owner))
        return true;
    pid_t host = ProcessOfWindow(owner);
    // Without the check on `host`, two windows with no known process could pass for the same
    // program.
    return host > 0 && ProcessOfWindow(window) == host;
}

std::vector<EmbeddedIcon> EmbeddedIconsOfProcess(pid_t pid)
{
    std::vector<EmbeddedIcon> out;
    Display* d = x11::MainDisplay();
    if (!d || pid <= 0)
        return out;
    x11::InstallErrorHandler();
    Walk(d, DefaultRootWindow(d), 0, pid, out);
    return out;
}

} // namespace platform::tray
