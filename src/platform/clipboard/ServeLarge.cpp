/*
 * Sends big targets by X's INCR protocol. The filter answers a request with an INCR property and a
 * notify, and records a Serving; from then on the requestor sets the pace, as each deletion of the
 * property brings OnServeEvent to write the next chunk. An empty chunk ends the transfer, and a
 * timer drops those whose requestor has stopped taking data. Requests that do not qualify are
 * passed on before anything is sent, so GTK can still answer them.
 */
#include "platform/clipboard/ServeLarge.h"

#include "platform/InputConnection.h"
#include "platform/clipboard/Gdk.h"
#include "platform/clipboard/Publish.h"
#include "platform/clipboard/TimeLimits.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

namespace platform::clipboard {

namespace detail {
namespace {

constexpr std::size_t kServeInChunksFrom = 1 << 20;
// An upper bound: with it, a target of 1 MiB takes four chunks and then the empty one.
constexpr std::size_t kServeChunkBytes = 256 * 1024;

struct Serving
{
    // Window and property together identify a transfer; one window may run several at once on
    // different properties.
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::shared_ptr<std::vector<convert::Offer>> offers;  // keeps `bytes` alive
    std::span<const std::uint8_t> bytes;
    std::size_t sent = 0;
    std::chrono::steady_clock::time_point lastTaken;
};

struct Serve
{
    x11::InputConnection* connection = nullptr;
    std::vector<Serving> serving;
    // The timer's source id, 0 while none runs.
    guint idleCheck = 0;
    std::uint64_t servedInChunks = 0;
};

// Never destroyed: X may call back into it during static destruction.
Serve& ServeState()
{
    static Serve* const state = new Serve;
    return *state;
}

std::size_t ServeChunkBytes(Display* d)
{
    // Gives 0 when the server lacks big requests. Sizes are in units of 4 bytes, and 100 bytes are
    // left for the request's header: 65535 units make 262140 - 100 = 262040, just under
    // kServeChunkBytes.
    long units = XExtendedMaxRequestSize(d);
    if (units <= 0)
        units = XMaxRequestSize(d);
    return std::min<std::size_t>(kServeChunkBytes, std::size_t(units) * 4 - 100);
}

void StopServing(std::size_t i)
{
    // Copied before the erase, which destroys the entry. The event mask is per window, so it is
    // cleared only when no other transfer to that window remains.
    const Window requestor = ServeState().serving[i].requestor;
    ServeState().serving.erase(ServeState().serving.begin() + std::ptrdiff_t(i));
    const bool more = std::any_of(ServeState().serving.begin(), ServeState().serving.end(),
                                  [&](const Serving& s) { return s.requestor == requestor; });
    if (!more && ServeState().connection) {
        XSelectInput(ServeState().connection->Get(), requestor, NoEventMask);
        XFlush(ServeState().connection->Get());
    }
}

gboolean DropIdleServings(gpointer)
{
    const auto now = std::chrono::steady_clock::now();
    // Runs backwards because StopServing erases entry i and moves the later ones down.
    for (std::size_t i = ServeState().serving.size(); i-- > 0;)
        if (now - ServeState().serving[i].lastTaken > kServeIdle)
            StopServing(i);
    if (!ServeState().serving.empty())
        return G_SOURCE_CONTINUE;
    // Zeroed so that the next large request starts a new timer.
    ServeState().idleCheck = 0;
    return G_SOURCE_REMOVE;
}

void OnServeEvent(XEvent& ev)
{
    // Our own property writes are reported too, as new values; only a deletion says that the
    // requestor has taken the last piece.
    if (ev.type != PropertyNotify || ev.xproperty.state != PropertyDelete)
        return;
    for (std::size_t i = 0; i < ServeState().serving.size(); ++i) {
        Serving& s = ServeState().serving[i];
        if (s.requestor != ev.xproperty.window || s.property != ev.xproperty.atom)
            continue;
        Display* d = ServeState().connection->Get();
        // Becomes 0 once everything is sent, so the deletion of the last data chunk is answered by
        // the empty one.
        const std::size_t n = std::min(ServeChunkBytes(d), s.bytes.size() - s.sent);
        static const unsigned char kNothing = 0;
        // A chunk of length 0 ends the transfer.
        XChangeProperty(d, s.requestor, s.property, s.type, 8, PropModeReplace,
                        n ? s.bytes.data() + s.sent : &kNothing, int(n));
        XFlush(d);
        s.sent += n;
        s.lastTaken = std::chrono::steady_clock::now();
        // The erase leaves `s` dangling, so nothing may use it after this.
        if (n == 0)
            StopServing(i);
        return;
    }
}

Contents* ContentsOf(Atom selection, GdkDisplay* display)
{
    if (selection == gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"))
        return WriteState().clipboard;
    if (selection == XA_PRIMARY)
        return WriteState().primary;
    return nullptr;
}

} // namespace

GdkFilterReturn ServeLargeTargets(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    XEvent* ev = static_cast<XEvent*>(xevent);
    if (ev->type != SelectionRequest)
        return GDK_FILTER_CONTINUE;
    const XSelectionRequestEvent& r = ev->xselectionrequest;
    GdkDisplay* display = X11GdkDisplay();
    Contents* c = display ? ContentsOf(r.selection, display) : nullptr;
    // A request without a property is left to GTK, as is one for a window that is not ours.
    if (!c || !WriteState().live.count(c) || r.property == None || !IsOwnWindow(r.owner))
        return GDK_FILTER_CONTINUE;
    convert::Offer* offer = nullptr;
    for (convert::Offer& o : *c->offers)
        if (gdk_x11_get_xatom_by_name_for_display(display, o.target.c_str()) == r.target)
            offer = &o;
    if (!offer)
        return GDK_FILTER_CONTINUE;
    // The size is unknown until the offer is converted. The work is not lost on a small target:
    // OnGetContents serves the same offer.
    convert::ResolveOffer(*offer);
    const std::span<const std::uint8_t> bytes = offer->Content();
    if (bytes.size() < kServeInChunksFrom)
        return GDK_FILTER_CONTINUE;
    if (!ServeState().connection) {
        ServeState().connection = new x11::InputConnection;
        ServeState().connection->Watch(OnServeEvent);
    }
    Display* d = ServeState().connection->Get();
    if (!d)
        return GDK_FILTER_CONTINUE;
    // A new request on the same property replaces the one before it.
    for (std::size_t i = ServeState().serving.size(); i-- > 0;)
        if (ServeState().serving[i].requestor == r.requestor && ServeState().serving[i].property == r.property)
            StopServing(i);
    Serving s;
    s.requestor = r.requestor;
    s.property = r.property;
    // Atoms belong to the server, not to a connection, so those looked up through GDK are valid on
    // `d` too.
    s.type = gdk_x11_get_xatom_by_name_for_display(
        display, offer->type.empty() ? offer->target.c_str() : offer->type.c_str());
    // A new write or another owner frees the Contents in the middle of a transfer; this share
    // keeps the bytes until the last chunk.
    s.offers = c->offers;
    s.bytes = bytes;
    s.lastTaken = std::chrono::steady_clock::now();
    ++WriteState().requestsServed;
    ++ServeState().servedInChunks;
    // The mask first: the requestor's first deletion must reach us.
    XSelectInput(d, r.requestor, PropertyChangeMask);
    // Xlib takes 32-bit property data as C longs, even where a long has 64 bits. The value tells
    // the requestor the least it will receive.
    const long atLeast = long(bytes.size());
    XChangeProperty(d, r.requestor, r.property, gdk_x11_get_xatom_by_name_for_display(display, "INCR"), 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atLeast), 1);
    // Sent after the property is set, so the requestor finds INCR there when it looks; the
    // request's fields are echoed so that it can match the answer.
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
    ServeState().serving.push_back(std::move(s));
    if (!ServeState().idleCheck)
        ServeState().idleCheck = g_timeout_add(guint(kServeIdleCheck.count()), DropIdleServings, nullptr);
    // Keeps the event from GTK, which would otherwise answer the same request again.
    return GDK_FILTER_REMOVE;
}

} // namespace detail

std::uint64_t TransfersServedInChunks()
{
    return detail::ServeState().servedInChunks;
}

std::size_t ChunkedTransfersOpenForTesting()
{
    // Includes transfers whose requestor has gone quiet, until DropIdleServings removes them.
    return detail::ServeState().serving.size();
}

} // namespace platform::clipboard
