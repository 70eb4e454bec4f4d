#include "platform/Clipboard.h"

#include "platform/ClipboardConvert.h"
#include "platform/InputConnection.h"
#include "platform/X11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>

namespace platform::clipboard {
namespace {

std::mutex g_registryMutex;
std::vector<std::string> g_registered; // index = id - kFirstRegistered

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

using convert::Bytes;

// How long one request may wait for the owner. A hung owner costs this once
// per open sequence: after the first time-out the sequence fails at once.
constexpr std::chrono::milliseconds kOwnerTimeout{1000};
// Targets of one owner considered at most: programs offer a few dozen, and
// each accepted format costs a read.
constexpr std::size_t kMaxTargets = 128;
// The longest target list read (as longs); a longer one is refused whole.
constexpr std::size_t kMaxTargetListBytes = 1u << 20;
// A transfer in chunks must also keep a pace: it may take this long plus
// one millisecond per kFloorBytesPerMs bytes received. An owner that
// trickles its data would otherwise keep each chunk's time-out alive and
// hold the clipboard (and every capture) for as long as it likes.
constexpr std::chrono::milliseconds kTransferAllowance{2000};
constexpr std::size_t kFloorBytesPerMs = 64;  // 64 KB/s
// How often a running transfer checks that its owner still owns the
// clipboard: a new owner makes the old one's data worthless.
constexpr std::chrono::milliseconds kOwnerCheckInterval{25};

GdkDisplay* X11GdkDisplay()
{
    return x11::MainDisplay() ? gdk_display_get_default() : nullptr;
}

GtkClipboard* ClipboardSelection(GdkAtom which)
{
    GdkDisplay* display = X11GdkDisplay();
    return display ? gtk_clipboard_get_for_display(display, which) : nullptr;
}

// A window of this process (not a foreign one GDK merely wraps).
bool IsOwnWindow(Window xid)
{
    GdkDisplay* display = X11GdkDisplay();
    if (!display || !xid)
        return false;
    GdkWindow* w = gdk_x11_window_lookup_for_display(display, xid);
    return w && gdk_window_get_window_type(w) != GDK_WINDOW_FOREIGN;
}

// --- Asynchronous requests -------------------------------------------------
// GTK's blocking calls wait up to 30 s on a hung owner; the async ones with a
// generation number let a request be abandoned: a late answer finds no entry
// and is dropped.

struct Request
{
    bool done = false;
    bool ok = false;
    std::vector<std::string> targets;
};

std::map<std::uintptr_t, Request> g_requests;
std::uintptr_t g_lastRequest = 0;

void OnRequestAnswered(GtkClipboard*, GtkSelectionData* sd, gpointer user)
{
    auto it = g_requests.find(reinterpret_cast<std::uintptr_t>(user));
    if (it == g_requests.end())
        return;
    Request& r = it->second;
    r.done = true;
    if (!sd || gtk_selection_data_get_length(sd) < 0)
        return;
    r.ok = true;
    GdkAtom* atoms = nullptr;
    gint n = 0;
    if (gtk_selection_data_get_targets(sd, &atoms, &n)) {
        for (gint i = 0; i < n; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            r.targets.emplace_back(name ? name : "");
            g_free(name);
        }
        g_free(atoms);
    }
}

gboolean KeepAwake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs the event loop until `done` holds or `deadline()` has passed.
template <class Done, class Deadline>
void RunLoopUntil(Done done, Deadline deadline)
{
    GMainContext* context = g_main_context_default();
    guint wake = g_timeout_add(10, KeepAwake, nullptr);  // re-checks the deadline
    while (!done() && std::chrono::steady_clock::now() < deadline())
        g_main_context_iteration(context, TRUE);
    g_source_remove(wake);
}

// Asks the owner for its targets and runs the event loop until the answer or
// the time-out; false when the owner refused or did not answer.
bool RequestTargets(Request& result)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    const std::uintptr_t id = ++g_lastRequest;
    g_requests[id];
    // The answer may come at once (this program is the owner) or later.
    gtk_clipboard_request_contents(cb, gdk_atom_intern("TARGETS", FALSE), OnRequestAnswered,
                                   reinterpret_cast<gpointer>(id));
    const auto deadline = std::chrono::steady_clock::now() + kOwnerTimeout;
    RunLoopUntil([&] { return g_requests[id].done; }, [&] { return deadline; });
    result = std::move(g_requests[id]);
    g_requests.erase(id);
    return result.done && result.ok;
}

// --- Data transfers ---------------------------------------------------------
// GTK takes a target whole, however large, before it hands it over. Data
// targets come over a connection of their own instead, so that a target
// larger than wanted is refused from the size its owner announces (the
// property's length, or the lower bound of an incremental transfer) or as
// soon as its chunks pass the bound, with no more than the bound in memory.

enum class Fetch { Ok, Refused, TooLarge, TimedOut, OwnerChanged };

struct Transfer
{
    Window window = None;
    std::size_t cap = 0;
    bool incremental = false;
    bool finished = false;
    Fetch result = Fetch::TimedOut;
    Bytes data;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point deadline;  // of the next answer

    // The next answer's deadline, or the pace's if that comes first.
    std::chrono::steady_clock::time_point Deadline() const
    {
        const auto earned = std::chrono::milliseconds(data.size() / kFloorBytesPerMs);
        return std::min(deadline, started + kTransferAllowance + earned);
    }
};

x11::InputConnection* g_transferConnection = nullptr;  // outlives static destruction
std::map<Window, Transfer*> g_transfers;  // by requestor window
Atom g_transferProperty = None, g_incrAtom = None, g_clipboardAtom = None;

void Finish(Transfer& t, Fetch result)
{
    t.finished = true;
    t.result = result;
    if (result != Fetch::Ok)
        Bytes().swap(t.data);
}

// Size in bytes of what the property holds, as the client receives it (32-bit
// items come as longs, as GTK hands them over).
std::size_t ClientBytes(int format, unsigned long items)
{
    return format == 32 ? items * sizeof(long) : format == 16 ? items * sizeof(short) : items;
}

// Appends the transfer property's value when it fits the bound and deletes
// it; TooLarge (and nothing read) when it would not fit.
Fetch TakeProperty(Display* d, Transfer& t, bool& empty)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The size first, with no data.
    if (XGetWindowProperty(d, t.window, g_transferProperty, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
        return Fetch::Refused;
    if (data)
        XFree(data);
    const std::size_t room = t.cap - t.data.size();
    if (after > room) {
        XDeleteProperty(d, t.window, g_transferProperty);
        return Fetch::TooLarge;
    }
    data = nullptr;
    if (XGetWindowProperty(d, t.window, g_transferProperty, 0, long((after + 3) / 4), True, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return Fetch::Refused;
    const std::size_t bytes = data ? ClientBytes(format, items) : 0;
    empty = bytes == 0;
    if (bytes > room) {
        XFree(data);
        return Fetch::TooLarge;
    }
    if (bytes)
        t.data.insert(t.data.end(), data, data + bytes);
    if (data)
        XFree(data);
    return Fetch::Ok;
}

void OnTransferEvent(XEvent& ev)
{
    Display* d = g_transferConnection->Get();
    const Window w = ev.type == SelectionNotify ? ev.xselection.requestor : ev.xany.window;
    auto it = g_transfers.find(w);
    if (it == g_transfers.end() || it->second->finished)
        return;
    Transfer& t = *it->second;
    if (ev.type == SelectionNotify) {
        if (ev.xselection.property == None) {
            Finish(t, Fetch::Refused);
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, t.window, g_transferProperty, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            Finish(t, Fetch::Refused);
            return;
        }
        if (type == g_incrAtom) {
            // The value is a lower bound of the size.
            const unsigned long atLeast =
                data && format == 32 && items == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
            if (data)
                XFree(data);
            if (atLeast > t.cap) {
                Finish(t, Fetch::TooLarge);
                return;
            }
            t.data.reserve(std::min<std::size_t>(atLeast, 16 << 20));  // the announcement is the owner's word
            t.incremental = true;
            t.deadline = std::chrono::steady_clock::now() + kOwnerTimeout;
            XDeleteProperty(d, t.window, g_transferProperty);  // asks for the first chunk
            XFlush(d);
            return;
        }
        if (data)
            XFree(data);
        bool empty = false;
        Finish(t, TakeProperty(d, t, empty));
        return;
    }
    if (ev.type == PropertyNotify && t.incremental && ev.xproperty.atom == g_transferProperty &&
        ev.xproperty.state == PropertyNewValue) {
        bool empty = false;
        if (const Fetch taken = TakeProperty(d, t, empty); taken != Fetch::Ok) {
            Finish(t, taken);
            return;
        }
        XFlush(d);  // the deletion asks for the next chunk
        t.deadline = std::chrono::steady_clock::now() + kOwnerTimeout;
        if (empty)
            Finish(t, Fetch::Ok);  // a chunk of length 0 ends the transfer
    }
}

Window CurrentOwner();

// Fetches one target of the clipboard's owner, at most `cap` bytes of it.
Fetch FetchBounded(const std::string& target, std::size_t cap, Bytes& out)
{
    out.clear();
    if (!g_transferConnection) {
        g_transferConnection = new x11::InputConnection;
        if (Display* d = g_transferConnection->Get()) {
            g_transferProperty = XInternAtom(d, "KESTRIVON_SELECTION", False);
            g_incrAtom = XInternAtom(d, "INCR", False);
            g_clipboardAtom = XInternAtom(d, "CLIPBOARD", False);
        }
        g_transferConnection->Watch(OnTransferEvent);
    }
    Display* d = g_transferConnection->Get();
    if (!d)
        return Fetch::Refused;
    Transfer t;
    t.cap = cap;
    XSetWindowAttributes attrs = {};
    attrs.event_mask = PropertyChangeMask;
    // A window per transfer: an abandoned one is destroyed, so a late answer
    // or the rest of an incremental transfer cannot reach the next one.
    t.window = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask, &attrs);
    g_transfers[t.window] = &t;
    XConvertSelection(d, g_clipboardAtom, XInternAtom(d, target.c_str(), False), g_transferProperty, t.window,
                      CurrentTime);
    XFlush(d);
    t.started = std::chrono::steady_clock::now();
    t.deadline = t.started + kOwnerTimeout;
    g_transferConnection->DispatchPending();
    const Window owner = CurrentOwner();
    auto nextOwnerCheck = t.started + kOwnerCheckInterval;
    bool ownerChanged = false;
    // Each chunk of an incremental transfer moves the deadline on, within
    // the pace the transfer must keep.
    RunLoopUntil(
        [&] {
            if (t.finished)
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextOwnerCheck) {
                nextOwnerCheck = now + kOwnerCheckInterval;
                ownerChanged = CurrentOwner() != owner;
            }
            return ownerChanged;
        },
        [&] { return t.Deadline(); });
    g_transfers.erase(t.window);
    XDestroyWindow(d, t.window);
    XFlush(d);
    if (t.finished && t.result == Fetch::Ok)
        out = std::move(t.data);
    if (!t.finished && ownerChanged)
        return Fetch::OwnerChanged;
    return t.finished ? t.result : Fetch::TimedOut;
}

// --- The open sequence ----------------------------------------------------

struct Session
{
    std::uint64_t serial = 0;  // tells sequences apart across a nested wait
    bool open = false;
    bool formatsKnown = false;
    bool ownerFailed = false;  // timed out once: fail the rest fast
    Window owner = None;
    std::vector<convert::Source> sources;
    std::map<FormatId, Bytes> formatCache;
    std::set<FormatId> failedFormats;
    std::map<FormatId, std::size_t> tooLarge;  // larger than this many bytes
    bool writing = false;
    std::vector<convert::PendingFormat> pending;
};

Session g_session;
std::uint64_t g_lastSession = 0;

Window CurrentOwner()
{
    Display* d = x11::MainDisplay();
    return d ? XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) : None;
}

// Reads at most `cap` bytes of a target of the owner the sequence started with.
Fetch FetchTarget(const std::string& target, std::size_t cap, Bytes& out)
{
    out.clear();
    if (g_session.ownerFailed || g_session.owner == None || CurrentOwner() != g_session.owner)
        return Fetch::Refused;
    const Fetch result = FetchBounded(target, cap, out);
    if (result == Fetch::TimedOut || result == Fetch::OwnerChanged)
        g_session.ownerFailed = true;
    return result;
}

// Targets of another program: GTK would look up the name of each target
// with a round trip of its own, so an owner offering tens of thousands held
// the window for seconds. One bounded read of TARGETS and one batch of names
// for the first kMaxTargets instead.
bool RequestForeignTargets(Request& result)
{
    Bytes raw;
    const Fetch fetched = FetchBounded("TARGETS", kMaxTargetListBytes, raw);
    result.done = fetched != Fetch::TimedOut && fetched != Fetch::OwnerChanged;
    Display* d = g_transferConnection ? g_transferConnection->Get() : nullptr;
    if (fetched != Fetch::Ok || !d)
        return false;
    result.ok = true;
    std::vector<Atom> atoms;
    for (std::size_t at = 0; at + sizeof(long) <= raw.size() && atoms.size() < kMaxTargets; at += sizeof(long)) {
        unsigned long atom = 0;
        std::memcpy(&atom, raw.data() + at, sizeof atom);
        if (atom != None)
            atoms.push_back(Atom(atom));
    }
    if (atoms.empty())
        return true;
    std::vector<char*> names(atoms.size(), nullptr);
    // An owner may list atoms that do not exist.
    x11::ErrorTrap trap(d);
    XGetAtomNames(d, atoms.data(), int(atoms.size()), names.data());
    trap.Sync();
    for (char* name : names) {
        if (!name)
            continue;
        result.targets.emplace_back(name);
        XFree(name);
    }
    return true;
}

void EnsureFormats()
{
    if (g_session.formatsKnown)
        return;
    g_session.formatsKnown = true;
    g_session.owner = CurrentOwner();
    if (g_session.owner == None)
        return;
    Request r;
    if (!(IsOwnWindow(g_session.owner) ? RequestTargets(r) : RequestForeignTargets(r))) {
        if (!r.done)
            g_session.ownerFailed = true;
        return;
    }
    bool hintIsSecret = false;
    for (const std::string& t : r.targets) {
        if (t == convert::kPasswordHintTarget) {
            Bytes hint;
            if (FetchTarget(t, 4096, hint) == Fetch::Ok) {
                std::string_view v = convert::UpToNul(hint);
                while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ')
                    v.remove_suffix(1);
                hintIsSecret = v == "secret";
            }
            break;
        }
    }
    g_session.sources = convert::MapTargets(r.targets, hintIsSecret);
}

// --- Writing ----------------------------------------------------------------
// Each selection gets its own holder of the shared offers; GTK hands it back
// to the clear callback when another client takes the selection over.

struct Contents
{
    // Shared by both selections; a lazy offer is made at its first request.
    std::shared_ptr<std::vector<convert::Offer>> offers;
    std::uint64_t write = 0;
};

std::set<Contents*> g_liveContents;
Contents* g_clipboardContents = nullptr;
Contents* g_primaryContents = nullptr;
std::uint64_t g_dataRequestsServed = 0;
std::uint64_t g_lastWrite = 0;

void OnGetContents(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer user)
{
    auto* c = static_cast<Contents*>(user);
    if (!g_liveContents.count(c) || info >= c->offers->size())
        return;
    ++g_dataRequestsServed;
    convert::Offer& o = (*c->offers)[info];
    convert::ResolveOffer(o);
    static const guchar kNothing = 0;
    const std::span<const std::uint8_t> bytes = o.Content();
    gtk_selection_data_set(sd, gdk_atom_intern(o.type.empty() ? o.target.c_str() : o.type.c_str(), FALSE), 8,
                           bytes.empty() ? &kNothing : bytes.data(), gint(bytes.size()));
}

void OnClearContents(GtkClipboard*, gpointer user)
{
    auto* c = static_cast<Contents*>(user);
    if (g_clipboardContents == c)
        g_clipboardContents = nullptr;
    if (g_primaryContents == c)
        g_primaryContents = nullptr;
    if (g_liveContents.erase(c))
        delete c;
}

// --- Serving large targets -------------------------------------------------
// GTK copies a target whole before it sends any of it: for a joined
// selection of tens of megabytes that is a copy into fresh memory on this
// thread for each request. A target of kServeInChunksFrom bytes or more is
// served here instead, in incremental chunks straight from the offer's
// bytes, one chunk for each deletion the requestor makes, so the loop runs
// between chunks. Over a connection of its own: the requestor's window gets
// our event mask there without touching GDK's.

constexpr std::size_t kServeInChunksFrom = 1 << 20;
constexpr std::size_t kServeChunkBytes = 256 * 1024;
// A requestor that stops taking chunks lets go of the write after this.
constexpr std::chrono::milliseconds kServeIdle{5000};

struct Serving
{
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::shared_ptr<std::vector<convert::Offer>> offers;  // keeps `bytes` alive
    std::span<const std::uint8_t> bytes;
    std::size_t sent = 0;
    std::chrono::steady_clock::time_point lastTaken;
};

x11::InputConnection* g_serveConnection = nullptr;  // outlives static destruction
std::vector<Serving> g_serving;
guint g_serveIdleCheck = 0;
std::uint64_t g_transfersServedInChunks = 0;

std::size_t ServeChunkBytes(Display* d)
{
    long units = XExtendedMaxRequestSize(d);
    if (units <= 0)
        units = XMaxRequestSize(d);
    return std::min<std::size_t>(kServeChunkBytes, std::size_t(units) * 4 - 100);
}

void StopServing(std::size_t i)
{
    const Window requestor = g_serving[i].requestor;
    g_serving.erase(g_serving.begin() + std::ptrdiff_t(i));
    const bool more = std::any_of(g_serving.begin(), g_serving.end(),
                                  [&](const Serving& s) { return s.requestor == requestor; });
    if (!more && g_serveConnection) {
        XSelectInput(g_serveConnection->Get(), requestor, NoEventMask);
        XFlush(g_serveConnection->Get());
    }
}

gboolean DropIdleServings(gpointer)
{
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = g_serving.size(); i-- > 0;)
        if (now - g_serving[i].lastTaken > kServeIdle)
            StopServing(i);
    if (!g_serving.empty())
        return G_SOURCE_CONTINUE;
    g_serveIdleCheck = 0;
    return G_SOURCE_REMOVE;
}

void OnServeEvent(XEvent& ev)
{
    if (ev.type != PropertyNotify || ev.xproperty.state != PropertyDelete)
        return;
    for (std::size_t i = 0; i < g_serving.size(); ++i) {
        Serving& s = g_serving[i];
        if (s.requestor != ev.xproperty.window || s.property != ev.xproperty.atom)
            continue;
        Display* d = g_serveConnection->Get();
        const std::size_t n = std::min(ServeChunkBytes(d), s.bytes.size() - s.sent);
        static const unsigned char kNothing = 0;
        // A chunk of length 0 ends the transfer.
        XChangeProperty(d, s.requestor, s.property, s.type, 8, PropModeReplace,
                        n ? s.bytes.data() + s.sent : &kNothing, int(n));
        XFlush(d);
        s.sent += n;
        s.lastTaken = std::chrono::steady_clock::now();
        if (n == 0)
            StopServing(i);
        return;
    }
}

Contents* ContentsOf(Atom selection, GdkDisplay* display)
{
    if (selection == gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"))
        return g_clipboardContents;
    if (selection == XA_PRIMARY)
        return g_primaryContents;
    return nullptr;
}

// Takes a request for a large target of this program's current write off
// GTK's hands; everything else goes on to GTK.
GdkFilterReturn ServeLargeTargets(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    XEvent* ev = static_cast<XEvent*>(xevent);
    if (ev->type != SelectionRequest)
        return GDK_FILTER_CONTINUE;
    const XSelectionRequestEvent& r = ev->xselectionrequest;
    GdkDisplay* display = X11GdkDisplay();
    Contents* c = display ? ContentsOf(r.selection, display) : nullptr;
    if (!c || !g_liveContents.count(c) || r.property == None || !IsOwnWindow(r.owner))
        return GDK_FILTER_CONTINUE;
    convert::Offer* offer = nullptr;
    for (convert::Offer& o : *c->offers)
        if (gdk_x11_get_xatom_by_name_for_display(display, o.target.c_str()) == r.target)
            offer = &o;
    if (!offer)
        return GDK_FILTER_CONTINUE;
    convert::ResolveOffer(*offer);
    const std::span<const std::uint8_t> bytes = offer->Content();
    if (bytes.size() < kServeInChunksFrom)
        return GDK_FILTER_CONTINUE;
    if (!g_serveConnection) {
        g_serveConnection = new x11::InputConnection;
        g_serveConnection->Watch(OnServeEvent);
    }
    Display* d = g_serveConnection->Get();
    if (!d)
        return GDK_FILTER_CONTINUE;
    // A new request on the same property replaces the one before it.
    for (std::size_t i = g_serving.size(); i-- > 0;)
        if (g_serving[i].requestor == r.requestor && g_serving[i].property == r.property)
            StopServing(i);
    Serving s;
    s.requestor = r.requestor;
    s.property = r.property;
    s.type = gdk_x11_get_xatom_by_name_for_display(
        display, offer->type.empty() ? offer->target.c_str() : offer->type.c_str());
    s.offers = c->offers;
    s.bytes = bytes;
    s.lastTaken = std::chrono::steady_clock::now();
    ++g_dataRequestsServed;
    ++g_transfersServedInChunks;
    // The mask first: the requestor's first deletion must reach us.
    XSelectInput(d, r.requestor, PropertyChangeMask);
    const long atLeast = long(bytes.size());
    XChangeProperty(d, r.requestor, r.property, gdk_x11_get_xatom_by_name_for_display(display, "INCR"), 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atLeast), 1);
    XEvent notify = {};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = d;
    notify.xselection.requestor = r.requestor;
    notify.xselection.selection = r.selection;
    notify.xselection.target = r.target;
    notify.xselection.property = r.property;
    notify.xselection.time = r.time;
    XSendEvent(d, r.requestor, False, NoEventMask, &notify);
    XFlush(d);
    g_serving.push_back(std::move(s));
    if (!g_serveIdleCheck)
        g_serveIdleCheck = g_timeout_add(1000, DropIdleServings, nullptr);
    return GDK_FILTER_REMOVE;
}

bool OfferOn(GdkAtom selection, const std::shared_ptr<std::vector<convert::Offer>>& offers,
           Contents*& current, std::uint64_t write)
{
    GtkClipboard* cb = ClipboardSelection(selection);
    if (!cb)
        return false;
    static const bool filtering = (gdk_window_add_filter(nullptr, ServeLargeTargets, nullptr), true);
    (void)filtering;
    std::vector<GtkTargetEntry> entries;
    for (std::size_t i = 0; i < offers->size(); ++i)
        entries.push_back(GtkTargetEntry{const_cast<gchar*>((*offers)[i].target.c_str()), 0, guint(i)});
    auto* c = new Contents{offers, write};
    g_liveContents.insert(c);
    // GTK wants a non-null array even for an empty offer.
    static GtkTargetEntry kNoEntry{const_cast<gchar*>(""), 0, 0};
    bool ok = gtk_clipboard_set_with_data(cb, entries.empty() ? &kNoEntry : entries.data(),
                                          guint(entries.size()), OnGetContents, OnClearContents, c);
    if (!ok) {
        if (g_liveContents.erase(c))
            delete c;
        return false;
    }
    current = c;
    return true;
}

// The last write this program made, kept to answer reads of it while the
// clipboard still holds it.
std::shared_ptr<std::vector<convert::Offer>> g_publishedOffers;
std::shared_ptr<const std::vector<convert::PendingFormat>> g_publishedFormats;
bool g_ownReadsFromWrite = true;

// The contents of this program's write when the clipboard (the owner this
// sequence started with) still holds it; null otherwise.
Contents* OwnWriteRead()
{
    if (!g_ownReadsFromWrite || !g_clipboardContents || !g_publishedOffers ||
        g_clipboardContents->offers != g_publishedOffers || g_session.owner == None ||
        !IsOwnWindow(g_session.owner) || CurrentOwner() != g_session.owner)
        return nullptr;
    return g_clipboardContents;
}

// What FetchTarget would receive from this program's own offer of `target`,
// made here rather than sent through the X server: the bytes are the ones
// the offer would serve. Not counted as a request served: no other client read.
Fetch FetchOwnTarget(Contents& own, const std::string& target, std::size_t cap, Bytes& out)
{
    out.clear();
    for (convert::Offer& o : *own.offers) {
        if (o.target != target)
            continue;
        convert::ResolveOffer(o);
        const std::span<const std::uint8_t> bytes = o.Content();
        if (bytes.size() > cap)
            return Fetch::TooLarge;
        out.assign(bytes.begin(), bytes.end());
        return Fetch::Ok;
    }
    return Fetch::Refused;
}

// Whether UTF-16LE text comes back unchanged from UTF-8 (as a text read
// through X does): one terminating zero unit and no other, no unpaired
// surrogate.
bool Utf16SurvivesUtf8(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size % 2 || data[size - 1] || data[size - 2])
        return false;
    const std::size_t units = size / 2 - 1;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned u = data[2 * i] | unsigned(data[2 * i + 1]) << 8;
        if (u == 0)
            return false;
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (u > 0xDBFF || i + 1 >= units)
            return false;
        const unsigned low = data[2 * i + 2] | unsigned(data[2 * i + 3]) << 8;
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

bool Publish(std::vector<convert::PendingFormat> formats)
{
    // Only the targets go out now: a receiver's request converts its target.
    auto kept = std::make_shared<const std::vector<convert::PendingFormat>>(std::move(formats));
    auto offers = std::make_shared<std::vector<convert::Offer>>(convert::LazyOffersForFormats(kept));
    const std::uint64_t write = ++g_lastWrite;
    bool ok = OfferOn(GDK_SELECTION_CLIPBOARD, offers, g_clipboardContents, write);
    g_publishedOffers = ok ? offers : nullptr;
    g_publishedFormats = ok ? kept : nullptr;
    // xterm-like programs paste PRIMARY; failing there is not fatal.
    OfferOn(GDK_SELECTION_PRIMARY, offers, g_primaryContents, write);
    return ok;
}

// --- Change notification --------------------------------------------------

ChangeHandler g_changeHandler;
gulong g_ownerChangeSignal = 0;
GtkClipboard* g_signalClipboard = nullptr;

gboolean DispatchChange(gpointer data)
{
    std::unique_ptr<ChangeInfo> info(static_cast<ChangeInfo*>(data));
    if (g_changeHandler) {
        ChangeHandler handler = g_changeHandler;  // may replace itself
        handler(*info);
    }
    return G_SOURCE_REMOVE;
}

void OnOwnerChange(GtkClipboard*, GdkEventOwnerChange* event, gpointer)
{
    auto* info = new ChangeInfo;
    info->own = event && event->owner && gdk_window_get_window_type(event->owner) != GDK_WINDOW_FOREIGN;
    // The XFixes selection-notify timestamp.
    info->serverTime = event ? std::uint32_t(event->time) : 0;
    // Out of the signal handler: the handler may read the clipboard.
    g_idle_add_full(G_PRIORITY_DEFAULT, DispatchChange, info, nullptr);
}

} // namespace


FormatId RegisterFormat(std::string_view name)
{
    if (name.empty())
        return 0;
    std::lock_guard lock(g_registryMutex);
    for (std::size_t i = 0; i < g_registered.size(); ++i)
        if (SameNameIgnoringCase(g_registered[i], name))
            return kFirstRegistered + FormatId(i);
    g_registered.emplace_back(name);
    return kFirstRegistered + FormatId(g_registered.size() - 1);
}

std::string RegisteredFormatName(FormatId id)
{
    std::lock_guard lock(g_registryMutex);
    if (id < kFirstRegistered || id - kFirstRegistered >= g_registered.size())
        return {};
    return g_registered[id - kFirstRegistered];
}

bool Open()
{
    if (g_session.open || !X11GdkDisplay())
        return false;
    g_session = Session{};
    g_session.open = true;
    g_session.serial = ++g_lastSession;
    return true;
}

bool IsOpen()
{
    return g_session.open;
}

bool Close()
{
    if (!g_session.open)
        return false;
    bool ok = true;
    if (g_session.writing)
        ok = Publish(std::move(g_session.pending));
    g_session = Session{};
    return ok;
}

std::vector<FormatId> EnumFormats()
{
    std::vector<FormatId> ids;
    if (!g_session.open)
        return ids;
    EnsureFormats();
    for (const convert::Source& s : g_session.sources)
        ids.push_back(s.id);
    return ids;
}

bool IsFormatAvailable(FormatId id)
{
    for (FormatId f : EnumFormats())
        if (f == id)
            return true;
    return false;
}

bool GetData(FormatId id, std::vector<std::uint8_t>& out)
{
    return GetDataUpTo(id, out, std::size_t(-1)) == ReadResult::Ok;
}

ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (!g_session.open)
        return ReadResult::Failed;
    EnsureFormats();
    if (auto it = g_session.formatCache.find(id); it != g_session.formatCache.end()) {
        if (it->second.size() > maxBytes)
            return ReadResult::TooLarge;
        out = it->second;
        return ReadResult::Ok;
    }
    if (g_session.failedFormats.count(id))
        return ReadResult::Failed;
    if (auto it = g_session.tooLarge.find(id); it != g_session.tooLarge.end() && maxBytes <= it->second)
        return ReadResult::TooLarge;
    const convert::Source* source = nullptr;
    for (const convert::Source& s : g_session.sources)
        if (s.id == id)
            source = &s;
    if (!source)
        return ReadResult::Failed;
    // Copies: the event loop runs while waiting and may reach this session.
    const convert::Source wanted = *source;
    const std::uint64_t serial = g_session.serial;
    Bytes targetData, urlData;
    const std::size_t cap = convert::MaxTargetBytes(wanted.kind, maxBytes);
    Fetch fetched = Fetch::Refused;
    // This program's own write needs no round trip through the X server
    // (which for a large format means many chunks through the event loop).
    if (Contents* own = OwnWriteRead()) {
        fetched = FetchOwnTarget(*own, wanted.target, cap, targetData);
        if (fetched == Fetch::Ok && !wanted.urlTarget.empty())
            FetchOwnTarget(*own, wanted.urlTarget, 64 * 1024, urlData);
    } else {
        fetched = FetchTarget(wanted.target, cap, targetData);
        if (fetched == Fetch::Ok && !wanted.urlTarget.empty())
            FetchTarget(wanted.urlTarget, 64 * 1024, urlData);  // the page address is optional
    }
    bool ok = fetched == Fetch::Ok && convert::ConvertTargetData(wanted, targetData, urlData, out);
    Bytes().swap(targetData);
    bool tooLarge = fetched == Fetch::TooLarge || (ok && out.size() > maxBytes);
    if (!g_session.open || g_session.serial != serial) {
        out.clear();
        return ReadResult::Failed;  // the sequence was closed from inside the wait
    }
    if (tooLarge) {
        out.clear();
        std::size_t& known = g_session.tooLarge[id];
        known = std::max(known, maxBytes);
        return ReadResult::TooLarge;
    }
    if (ok)
        g_session.formatCache[id] = out;
    else
        g_session.failedFormats.insert(id);
    if (!ok)
        out.clear();
    return ok ? ReadResult::Ok : ReadResult::Failed;
}

bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes, std::size_t& count)
{
    owner.reset();
    bytes = nullptr;
    count = 0;
    if (!g_session.open)
        return false;
    EnsureFormats();
    if (!OwnWriteRead() || !g_publishedFormats)
        return false;
    const convert::Source* text = nullptr;
    for (const convert::Source& s : g_session.sources)
        if (s.id == kUnicodeText)
            text = &s;
    // The text target must be the one made from the written text, not a
    // format of the write that happens to carry a text target's name.
    if (!text || text->kind != convert::SourceKind::Utf8Text)
        return false;
    const convert::PendingFormat* written = nullptr;
    for (const convert::PendingFormat& f : *g_publishedFormats) {
        if (f.id >= kFirstRegistered && RegisteredFormatName(f.id) == text->target)
            return false;
        if (f.id == kUnicodeText)
            written = &f;
    }
    if (!written || !written->owner || !written->shared ||
        !Utf16SurvivesUtf8(written->shared, written->sharedSize))
        return false;
    owner = written->owner;
    bytes = written->shared;
    count = written->sharedSize;
    return true;
}

void SetOwnReadsFromWriteForTesting(bool enabled)
{
    g_ownReadsFromWrite = enabled;
}

bool Empty()
{
    if (!g_session.open)
        return false;
    g_session.writing = true;
    g_session.pending.clear();
    return true;
}

bool SetData(FormatId id, const void* bytes, std::size_t count)
{
    if (!g_session.open || !g_session.writing || !id || (!bytes && count))
        return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    Bytes data(p, p + count);
    for (convert::PendingFormat& f : g_session.pending) {
        if (f.id == id) {
            f = convert::PendingFormat{id, std::move(data)};
            return true;
        }
    }
    g_session.pending.push_back(convert::PendingFormat{id, std::move(data)});
    return true;
}

bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes, std::size_t count)
{
    if (id != kUnicodeText || !owner || !bytes)
        return SetData(id, bytes, count);
    if (!g_session.open || !g_session.writing)
        return false;
    convert::PendingFormat shared(id, {});
    shared.owner = std::move(owner);
    shared.shared = bytes;
    shared.sharedSize = count;
    for (convert::PendingFormat& f : g_session.pending) {
        if (f.id == id) {
            f = std::move(shared);
            return true;
        }
    }
    g_session.pending.push_back(std::move(shared));
    return true;
}

WindowId OwnerWindow()
{
    return CurrentOwner();
}

bool OwnedByThisProgram()
{
    return IsOwnWindow(CurrentOwner());
}

bool WrittenTextReady()
{
    return convert::EarlyUtf8Running() == 0;
}

std::uint64_t CurrentOwnWrite()
{
    // The clear callback comes from the loop: a client that took the
    // clipboard a moment ago may not have been noticed yet.
    if (!g_clipboardContents || !OwnedByThisProgram())
        return 0;
    return g_clipboardContents->write;
}

std::string OwnershipStamp()
{
    const Window owner = CurrentOwner();
    if (owner == None)
        return {};
    std::string stamp = std::to_string(owner);
    if (IsOwnWindow(owner)) {
        stamp += ":own:" + std::to_string(g_lastWrite);
        return stamp;
    }
    // An owner without TIMESTAMP (xclip) is told by its window alone.
    Bytes time;
    if (FetchBounded("TIMESTAMP", 64, time) == Fetch::Ok) {
        static const char kHex[] = "0123456789abcdef";
        stamp += ':';
        for (std::uint8_t b : time) {
            stamp += kHex[b >> 4];
            stamp += kHex[b & 15];
        }
    }
    return stamp;
}

bool SetChangeHandler(ChangeHandler handler)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    g_changeHandler = std::move(handler);
    if (g_changeHandler && !g_ownerChangeSignal) {
        g_signalClipboard = cb;
        g_ownerChangeSignal = g_signal_connect(cb, "owner-change", G_CALLBACK(OnOwnerChange), nullptr);
        // GTK asks the server for change notices when it makes the
        // clipboard object but leaves the request in its output buffer: a
        // change before anything else flushes the connection went unseen.
        gdk_display_sync(gtk_clipboard_get_display(cb));
    } else if (!g_changeHandler && g_ownerChangeSignal) {
        g_signal_handler_disconnect(g_signalClipboard, g_ownerChangeSignal);
        g_ownerChangeSignal = 0;
        g_signalClipboard = nullptr;
    }
    return true;
}

std::uint64_t DataRequestsServed()
{
    return g_dataRequestsServed;
}

std::uint64_t TransfersServedInChunks()
{
    return g_transfersServedInChunks;
}

std::size_t ChunkedTransfersOpenForTesting()
{
    return g_serving.size();
}

void ReleaseOwnership()
{
    if (g_clipboardContents)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD))
            gtk_clipboard_clear(cb);
    if (g_primaryContents)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_PRIMARY))
            gtk_clipboard_clear(cb);
}

} // namespace platform::clipboard
