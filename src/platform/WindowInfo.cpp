#include "platform/WindowInfo.h"

#include "platform/WindowInfoX11.h"
#include "platform/X11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <fstream>
#include <optional>
#include <unistd.h>

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace platform {
namespace {

// Every lookup below asks with requests that have replies: an error comes
// in place of the reply (ErrorTrap::Replied), not a round trip later.
using x11::ErrorTrap;

Atom InternAtom(Display* d, const char* name)
{
    // Atoms are per server; the program talks to one display.
    return XInternAtom(d, name, False);
}

// One property read, freed on scope exit.
struct Property
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    ~Property()
    {
        if (data)
            XFree(data);
    }
};

bool ReadProperty(Display* d, Window w, Atom property, Atom type, Property& out,
                  long maxLongs = 1 << 16)
{
    if (!w)
        return false;
    ErrorTrap trap(d);
    unsigned long after = 0;
    int rc = XGetWindowProperty(d, w, property, 0, maxLongs, False, type, &out.type,
                                &out.format, &out.count, &after, &out.data);
    if (trap.Replied() || rc != Success || out.type == None || !out.data) {
        return false;
    }
    return true;
}

// First item of a 32-bit property; Xlib hands those out as longs.
bool ReadCardinal(Display* d, Window w, const char* name, Atom type, unsigned long& value)
{
    Property p;
    if (!ReadProperty(d, w, InternAtom(d, name), type, p) || p.format != 32 || p.count < 1)
        return false;
    value = reinterpret_cast<unsigned long*>(p.data)[0];
    return true;
}

bool HasProperty(Display* d, Window w, Atom property)
{
    Property p;
    return ReadProperty(d, w, property, AnyPropertyType, p, 1);
}

// Parent of a window; false when it vanished or is the root.
bool ParentOf(Display* d, Window w, Window& parent, Window& root)
{
    ErrorTrap trap(d);
    Window* children = nullptr;
    unsigned int n = 0;
    Status ok = XQueryTree(d, w, &root, &parent, &children, &n);
    if (children)
        XFree(children);
    return !trap.Replied() && ok;
}

std::vector<Window> ChildrenOf(Display* d, Window w)
{
    ErrorTrap trap(d);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Status ok = XQueryTree(d, w, &root, &parent, &children, &n);
    std::vector<Window> result;
    if (!trap.Replied() && ok && children)
        result.assign(children, children + n);
    if (children)
        XFree(children);
    return result;
}

// A reparenting window manager puts the managed client below its frame: look
// a few levels down for the window that carries WM_STATE.
Window ClientBelow(Display* d, Window frame, Atom wmState)
{
    std::deque<std::pair<Window, int>> queue{{frame, 0}};
    while (!queue.empty()) {
        auto [w, depth] = queue.front();
        queue.pop_front();
        if (HasProperty(d, w, wmState))
            return w;
        if (depth < 3)
            for (Window c : ChildrenOf(d, w))
                queue.emplace_back(c, depth + 1);
    }
    return 0;
}

std::string TruncateUtf8(std::string text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) {
                text.resize(i);
                break;
            }
            ++chars;
        }
    }
    return text;
}

// Client ids need X-Resource 1.2; asked once, the program has one display.
bool HaveClientIds(Display* d)
{
    static const bool s_haveClientIds = [d] {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return XResQueryExtension(d, &eventBase, &errorBase) && XResQueryVersion(d, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 2));
    }();
    return s_haveClientIds;
}

// The process of each client whose id a spec names, by that id.
std::map<XID, pid_t> ClientPids(Display* d, std::vector<XResClientIdSpec>& specs)
{
    std::map<XID, pid_t> pids;
    long count = 0;
    XResClientIdValue* ids = nullptr;
    ErrorTrap trap(d);
    const Status st = XResQueryClientIds(d, int(specs.size()), specs.data(), &count, &ids);
    if (!trap.Replied() && st == Success) {
        for (long i = 0; i < count; ++i)
            if (const pid_t pid = XResGetClientPid(&ids[i]); pid > 0)
                pids.emplace(ids[i].spec.client, pid);
    }
    if (ids)
        XResClientIdsDestroy(count, ids);
    return pids;
}

pid_t PidThroughXRes(Display* d, Window w)
{
    if (!HaveClientIds(d))
        return 0;
    std::vector<XResClientIdSpec> spec{{w, XRES_CLIENT_ID_PID_MASK}};
    const std::map<XID, pid_t> pids = ClientPids(d, spec);
    return pids.empty() ? 0 : pids.begin()->second;
}

// PidThroughXRes of many windows in two round trips, not one for each: the
// server names each window's client once it has told the clients' ids
// apart. 0 for a window whose process it does not know.
std::vector<pid_t> PidsThroughXRes(Display* d, const std::vector<Window>& windows)
{
    std::vector<pid_t> result(windows.size(), 0);
    if (windows.empty() || !HaveClientIds(d))
        return result;
    int count = 0;
    XResClient* clients = nullptr;
    std::vector<XID> clientOf(windows.size(), 0);
    std::vector<XResClientIdSpec> specs;
    {
        ErrorTrap trap(d);
        // Its status is nonzero on success, unlike the ids' query.
        if (XResQueryClients(d, &count, &clients) && !trap.Replied() && clients) {
            for (std::size_t i = 0; i < windows.size(); ++i) {
                for (int c = 0; c < count; ++c) {
                    if ((windows[i] & ~clients[c].resource_mask) != clients[c].resource_base)
                        continue;
                    clientOf[i] = clients[c].resource_base;
                    if (std::none_of(specs.begin(), specs.end(), [&](const auto& s) { return s.client == clientOf[i]; }))
                        specs.push_back({clientOf[i], XRES_CLIENT_ID_PID_MASK});
                    break;
                }
            }
        }
    }
    if (clients)
        XFree(clients);
    if (specs.empty())
        return result;
    const std::map<XID, pid_t> pids = ClientPids(d, specs);
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (const auto it = pids.find(clientOf[i]); it != pids.end())
            result[i] = it->second;
    return result;
}

// A process id means something only on the machine that runs the client:
// a window whose WM_CLIENT_MACHINE names another host is not one of ours.
bool FromThisMachine(Display* d, Window w)
{
    Property p;
    if (!ReadProperty(d, w, XA_WM_CLIENT_MACHINE, XA_STRING, p, 64) || p.format != 8 || p.count == 0)
        return true;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return true;
    return std::string(reinterpret_cast<char*>(p.data), p.count) == host;
}

pid_t PidFromProperty(Display* d, Window w)
{
    unsigned long pid = 0;
    if (ReadCardinal(d, w, "_NET_WM_PID", XA_CARDINAL, pid) && pid > 0 && pid <= INT_MAX && FromThisMachine(d, w))
        return static_cast<pid_t>(pid);
    return 0;
}

// Mapped on screen as an application window, not an override-redirect or
// input-only helper.
bool IsShownApplicationWindow(Display* d, Window w)
{
    ErrorTrap trap(d);
    XWindowAttributes attrs;
    Status ok = XGetWindowAttributes(d, w, &attrs);
    return !trap.Replied() && ok && attrs.map_state == IsViewable && attrs.c_class == InputOutput &&
           !attrs.override_redirect;
}

WindowId TopLevelWindowOn(Display* d, WindowId window);
pid_t PidOfProperties(Display* d, WindowId window);
pid_t ProcessOfWindowOn(Display* d, WindowId window);

bool IsWindowOn(Display* d, WindowId window)
{
    if (!window)
        return false;
    ErrorTrap trap(d);
    XWindowAttributes attrs;
    Status ok = XGetWindowAttributes(d, window, &attrs);
    return !trap.Replied() && ok;
}

WindowId ForegroundWindowOn(Display* d)
{
    unsigned long active = 0;
    if (ReadCardinal(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, active) && active &&
        IsWindowOn(d, active))
        return active;
    // No window manager: the focus window (maybe a child) tells.
    Window focus = 0;
    int revert = 0;
    {
        ErrorTrap trap(d);
        XGetInputFocus(d, &focus, &revert);
        if (trap.Replied())
            return 0;
    }
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
        return 0;
    return TopLevelWindowOn(d, focus);
}

std::string WindowTitleOn(Display* d, WindowId window, std::size_t maxChars)
{
    if (!window)
        return {};
    {
        Property p;
        if (ReadProperty(d, window, InternAtom(d, "_NET_WM_NAME"), InternAtom(d, "UTF8_STRING"), p) &&
            p.format == 8 && p.count > 0)
            return TruncateUtf8(std::string(reinterpret_cast<char*>(p.data), p.count), maxChars);
    }
    ErrorTrap trap(d);
    XTextProperty prop{};
    std::string title;
    if (XGetWMName(d, window, &prop) && prop.value && prop.nitems > 0) {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
            if (n > 0 && list[0])
                title = list[0];
            XFreeStringList(list);
        }
    }
    if (prop.value)
        XFree(prop.value);
    trap.Replied();
    return TruncateUtf8(std::move(title), maxChars);
}

WindowId TopLevelWindowOn(Display* d, WindowId window)
{
    if (!window)
        return 0;
    Atom wmState = InternAtom(d, "WM_STATE");
    Window w = window;
    Window belowRoot = 0, belowFrame = 0;
    for (int depth = 0; depth < 64; ++depth) {
        if (HasProperty(d, w, wmState))
            return w;
        Window parent = 0, root = 0;
        if (!ParentOf(d, w, parent, root))
            return depth == 0 ? 0 : window;
        if (w == root)
            return window;  // asked about the root window itself
        if (parent == root || parent == None) {
            belowRoot = w;
            break;
        }
        belowFrame = w;
        w = parent;
    }
    if (!belowRoot)
        return window;
    if (Window client = ClientBelow(d, belowRoot, wmState))
        return client;
    // Not (yet) marked by the window manager: a window inside a frame is the
    // application window; without a manager the window under the root is.
    return belowFrame ? belowFrame : belowRoot;
}

WindowId RootOwnerWindowOn(Display* d, WindowId window)
{
    WindowId w = TopLevelWindowOn(d, window);
    if (!w)
        return 0;
    // Bounded walk: a transient-for cycle must not hang the GUI.
    for (int i = 0; i < 16; ++i) {
        Window owner = 0;
        ErrorTrap trap(d);
        Status ok = XGetTransientForHint(d, w, &owner);
        if (trap.Replied() || !ok || !owner || owner == w || owner == DefaultRootWindow(d))
            break;
        WindowId next = TopLevelWindowOn(d, owner);
        if (!next || next == w)
            break;
        w = next;
    }
    return w;
}

std::vector<WindowId> TopLevelWindowsOfProcessOn(Display* d, pid_t pid)
{
    std::vector<WindowId> result;
    if (pid <= 0)
        return result;
    Window root = DefaultRootWindow(d);
    std::vector<Window> candidates;
    bool listed = false;  // by the window manager, if only as none
    for (const char* listName : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        Property p;
        if (ReadProperty(d, root, InternAtom(d, listName), XA_WINDOW, p) && p.format == 32) {
            auto* ids = reinterpret_cast<unsigned long*>(p.data);
            candidates.assign(ids, ids + p.count);
            listed = true;
            break;
        }
    }
    if (!listed) {
        Atom wmState = InternAtom(d, "WM_STATE");
        for (Window c : ChildrenOf(d, root))
            if (Window client = ClientBelow(d, c, wmState))
                candidates.push_back(client);
    }
    const std::vector<pid_t> pids = PidsThroughXRes(d, candidates);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if ((pids[i] ? pids[i] : PidOfProperties(d, candidates[i])) == pid)
            result.push_back(candidates[i]);
    return result;
}

WindowId TitledWindowOfOn(Display* d, WindowId window)
{
    const WindowId owner = RootOwnerWindowOn(d, window);
    if (!owner)
        return 0;
    const auto titled = [d](WindowId w) { return IsShownApplicationWindow(d, w) && !WindowTitleOn(d, w, 1).empty(); };
    if (titled(owner))
        return owner;
    const pid_t pid = ProcessOfWindowOn(d, window);
    if (pid <= 0)
        return owner;
    std::vector<WindowId> shown;
    for (WindowId w : TopLevelWindowsOfProcessOn(d, pid))
        if (titled(w))
            shown.push_back(w);
    if (shown.empty())
        return owner;
    WindowId chosen = shown.back();  // bottom to top: the last one is in front
    const WindowId front = ForegroundWindowOn(d);
    if (std::find(shown.begin(), shown.end(), front) != shown.end())
        chosen = front;
    const WindowId root = RootOwnerWindowOn(d, chosen);
    return root && root != chosen && titled(root) && ProcessOfWindowOn(d, root) == pid ? root : chosen;
}

// The process a window names itself (_NET_WM_PID), or its top-level window.
pid_t PidOfProperties(Display* d, WindowId window)
{
    if (pid_t pid = PidFromProperty(d, window))
        return pid;
    WindowId top = TopLevelWindowOn(d, window);
    return top && top != window ? PidFromProperty(d, top) : 0;
}

pid_t ProcessOfWindowOn(Display* d, WindowId window)
{
    if (!window)
        return 0;
    if (pid_t pid = PidThroughXRes(d, window))
        return pid;
    return PidOfProperties(d, window);
}

// A local socket as the kernel's socket diagnostics tell it: the socket at
// its other end and the address it was bound or accepted on (an abstract
// one begins with a NUL).
struct UnixSocket
{
    ino_t peer = 0;
    std::string name;
};

std::optional<UnixSocket> DescribeUnixSocket(int netlink, ino_t inode)
{
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    static std::atomic<std::uint32_t> s_sequence{0};
    ask.header.nlmsg_seq = ++s_sequence;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_ino = std::uint32_t(inode);
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;  // any socket of that inode
    if (send(netlink, &ask, sizeof ask, 0) != ssize_t(sizeof ask))
        return std::nullopt;
    alignas(nlmsghdr) char reply[8192];
    const ssize_t got = recv(netlink, reply, sizeof reply, 0);
    if (got <= 0)
        return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (!NLMSG_OK(header, std::uint32_t(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_seq != ask.header.nlmsg_seq)
        return std::nullopt;
    const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    UnixSocket socket;
    int left = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
    for (auto* attr = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
        if (attr->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attr) >= sizeof(std::uint32_t)) {
            std::uint32_t peer = 0;
            std::memcpy(&peer, RTA_DATA(attr), sizeof peer);
            socket.peer = peer;
        } else if (attr->rta_type == UNIX_DIAG_NAME) {
            socket.name.assign(static_cast<const char*>(RTA_DATA(attr)), RTA_PAYLOAD(attr));
        }
    }
    return socket;
}

// The address a server's socket was accepted on, abstract or in the file
// system alike (clients reach one server through either).
std::string ServerAddress(std::string name)
{
    if (!name.empty() && name[0] == '\0')
        name.erase(0, 1);
    return name;
}

// Whether process `pid` holds a connection to the X server `d` talks to:
// one of its sockets ends in a socket the server accepted on the address
// this program's own connection ends in. Empty when that cannot be told (no
// socket diagnostics, a process of another user, the server not local, a
// socket the diagnostics do not describe: of another kind, or in another
// network namespace).
std::optional<bool> HoldsConnectionTo(Display* d, pid_t pid)
{
    const int netlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return std::nullopt;
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{netlink};
    timeval bound{1, 0};
    setsockopt(netlink, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    struct stat own{};
    if (fstat(ConnectionNumber(d), &own) != 0 || !S_ISSOCK(own.st_mode))
        return std::nullopt;
    const auto ownEnd = DescribeUnixSocket(netlink, own.st_ino);
    const auto server = ownEnd && ownEnd->peer ? DescribeUnixSocket(netlink, ownEnd->peer) : std::nullopt;
    if (!server || server->name.empty())
        return std::nullopt;
    const std::string address = ServerAddress(server->name);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return errno == ENOENT ? std::optional(false) : std::nullopt;
    std::optional<bool> holds = false;
    while (const dirent* entry = readdir(dir)) {
        char target[64] = {};
        const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
        unsigned long inode = 0;
        if (n <= 0 || std::sscanf(target, "socket:[%lu]", &inode) != 1)
            continue;
        const auto end = DescribeUnixSocket(netlink, ino_t(inode));
        if (!end) {
            holds = std::nullopt;
            continue;
        }
        const auto other = end->peer ? DescribeUnixSocket(netlink, end->peer) : std::nullopt;
        if (other && ServerAddress(other->name) == address) {
            holds = true;
            break;
        }
    }
    closedir(dir);
    return holds;
}

} // namespace

namespace x11 {

WindowSource SourceOfWindowOn(Display* d, WindowId window, bool withTitle)
{
    WindowSource source;
    if (!d || !IsWindowOn(d, window))
        return source;
    source.process = platform::ProcessOfWindowOn(d, window);
    // The server names the process that connected; a client that forked and
    // let it end goes on under another id, and the old one may be another
    // program's by now: that one is named only while it holds a connection.
    if (source.process > 0 && platform::HoldsConnectionTo(d, source.process) == false)
        source.process = 0;
    if (!withTitle)
        return source;
    WindowId titled = window;
    const WindowId owner = TitledWindowOfOn(d, window);
    if (owner != 0 && platform::ProcessOfWindowOn(d, owner) == source.process)
        titled = owner;
    source.title = WindowTitleOn(d, titled, kSourceTitleChars);
    // A program's clipboard window is usually a hidden helper without a
    // title: the program's window in front names the copy better.
    if (source.title.empty() && source.process > 0) {
        const WindowId front = ForegroundWindowOn(d);
        if (front != 0 && platform::ProcessOfWindowOn(d, front) == source.process)
            source.title = WindowTitleOn(d, front, kSourceTitleChars);
    }
    return source;
}

} // namespace x11

WindowId ForegroundWindow()
{
    Display* d = x11::MainDisplay();
    return d ? ForegroundWindowOn(d) : 0;
}

bool IsWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    return d && IsWindowOn(d, window);
}

std::string WindowTitle(WindowId window, std::size_t maxChars)
{
    Display* d = x11::MainDisplay();
    return d ? WindowTitleOn(d, window, maxChars) : std::string();
}

WindowId TopLevelWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    return d ? TopLevelWindowOn(d, window) : 0;
}

WindowId RootOwnerWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    return d ? RootOwnerWindowOn(d, window) : 0;
}

WindowId TitledWindowOf(WindowId window)
{
    Display* d = x11::MainDisplay();
    return d ? TitledWindowOfOn(d, window) : 0;
}

pid_t ProcessOfWindow(WindowId window)
{
    Display* d = x11::MainDisplay();
    return d ? ProcessOfWindowOn(d, window) : 0;
}

WindowSource SourceOfWindow(WindowId window, bool withTitle)
{
    return x11::SourceOfWindowOn(x11::MainDisplay(), window, withTitle);
}

std::string ProgramPath(pid_t pid)
{
    if (pid <= 0)
        return {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string path(4096, '\0');
    ssize_t n = readlink(link.c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    // A program replaced on disk while running (an upgrade) still counts.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string ProgramStartPath(pid_t pid)
{
    if (pid <= 0)
        return {};
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first, '\0'))
        return {};
    return first;
}

std::string ProgramNameFromPath(const std::string& path)
{
    std::string p = path;
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    std::size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string ProgramNameOfWindow(WindowId window)
{
    return ProgramNameFromPath(ProgramPath(ProcessOfWindow(window)));
}

std::vector<WindowId> TopLevelWindowsOfProcess(pid_t pid)
{
    Display* d = x11::MainDisplay();
    return d ? TopLevelWindowsOfProcessOn(d, pid) : std::vector<WindowId>();
}

} // namespace platform
