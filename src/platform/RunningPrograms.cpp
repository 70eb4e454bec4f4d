/*
 * Lists the programs behind the window manager's client list and picks an icon out of a window's
 * icon property. Both go through Read, which fills a Property that owns Xlib's buffer and treats
 * an X error, such as a window that vanished, as a failed read. ProgramsWithWindows goes from
 * window to process to path and drops a candidate at the first step that fails.
 */
#include "platform/RunningPrograms.h"

#include "platform/X11.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <set>
#include <unistd.h>

namespace platform {
namespace {

using x11::ErrorTrap;

// One property read, freed on scope exit.
struct Property
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    Property() = default;
    Property(const Property&) = delete;
    // A copy would free the same Xlib buffer twice.
    Property& operator=(const Property&) = delete;
    ~Property()
    {
        if (data)
            XFree(data);
    }
    // Xlib hands out format 32 items as unsigned long, 64 bits wide on LP64 systems, so the buffer
    // must not be read as 32-bit integers. Read checks the format first.
    const unsigned long* Longs() const { return reinterpret_cast<const unsigned long*>(data); }
};

// True can still mean a count of 0, for example when the property has another type. Whatever lies
// beyond maxLongs items is cut off without notice, as `after` is not looked at.
bool Read(Display* d, Window w, const char* name, Atom type, Property& out, long maxLongs)
{
    ErrorTrap trap(d);
    unsigned long after = 0;
    const int rc = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, maxLongs, False, type, &out.type,
                                      &out.format, &out.count, &after, &out.data);
    return !trap.Sync() && rc == Success && out.type != None && out.data && out.format == 32;
}

bool HasAtom(const Property& p, Atom atom)
{
    return std::find(p.Longs(), p.Longs() + p.count, atom) != p.Longs() + p.count;
}

// What a taskbar would show: normal windows and dialogs that are not kept
// off it.
bool IsApplicationWindow(Display* d, Window w)
{
    {
        // The property may list several types: one normal or dialog entry is enough, and a window
        // without the property passes too.
        Property types;
        if (Read(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, types, 32) && types.count > 0 &&
            !HasAtom(types, XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False)) &&
            !HasAtom(types, XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)))
            return false;
    }
    Property state;
    return !(Read(d, w, "_NET_WM_STATE", XA_ATOM, state, 64) &&
             HasAtom(state, XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False)));
}

std::vector<Window> ClientList(Display* d)
{
    Property p;
    if (!Read(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, p, 1 << 16))
        return {};
    return std::vector<Window>(p.Longs(), p.Longs() + p.count);
}

} // namespace

std::vector<RunningProgram> ProgramsWithWindows()
{
    std::vector<RunningProgram> out;
    Display* d = x11::MainDisplay();
    if (!d)
        return out;
    const pid_t self = getpid();
    std::set<std::string> seen;
    for (Window w : ClientList(d)) {
        if (!IsWindow(w) || !IsApplicationWindow(d, w))
            continue;
        const pid_t pid = ProcessOfWindow(w);
        if (pid <= 0 || pid == self)
            continue;
        std::string path = ProgramPath(pid);
        // The set takes a copy, so the path can still be moved below. The first window listed for
        // a path is the one kept.
        if (path.empty() || !seen.insert(path).second)
            continue;
        out.push_back({std::move(path), pid, w});
    }
    return out;
}

WindowIconImage WindowIcon(WindowId window, int wanted)
{
    WindowIconImage best;
    Display* d = x11::MainDisplay();
    if (!d || !window)
        return best;
    Property p;
    // Several sizes of a few hundred pixels each; a larger property is not an icon.
    if (!Read(d, window, "_NET_WM_ICON", XA_CARDINAL, p, 1 << 20))
        return best;
    const unsigned long* v = p.Longs();
    size_t at = 0, pick = 0;
    int pickW = 0, pickH = 0;
    // With 32 wanted and sides 16, 64, 48 in turn, 16 is taken first, 64 replaces it because it
    // fits, then 48 because it fits more closely. With 128 wanted none fits, and 64 stays.
    const auto better = [wanted](int side, int bestSide) {
        if (bestSide == 0)
            return true;
        const bool fits = side >= wanted, bestFits = bestSide >= wanted;
        if (fits != bestFits)
            return fits;
        return fits ? side < bestSide : side > bestSide;
    };
    while (at + 2 <= p.count) {
        // Each image is its width, its height, then width times height pixels. The loop condition
        // keeps the subtraction below from wrapping, and an image picked before the break is still
        // returned.
        const unsigned long w = v[at], h = v[at + 1];
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || w * h > p.count - at - 2)
            break; // malformed: what follows cannot be trusted
        const int side = int(std::max(w, h));
        if (better(side, std::max(pickW, pickH))) {
            pick = at + 2;
            pickW = int(w);
            pickH = int(h);
        }
        at += 2 + w * h;
    }
    if (pickW == 0)
        return best;
    best.width = pickW;
    best.height = pickH;
    best.argb.resize(size_t(pickW) * size_t(pickH));
    // Only the low 32 bits of each long hold the pixel.
    for (size_t i = 0; i < best.argb.size(); ++i)
        best.argb[i] = std::uint32_t(v[pick + i] & 0xFFFFFFFFul);
    return best;
}

} // namespace platform
