#include "platform/Clipboard.h"

#include "platform/ClipboardConvert.h"
#include "platform/X11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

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
    bool wantTargets = false;
    bool done = false;
    bool ok = false;
    Bytes data;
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
    if (r.wantTargets) {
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
    } else {
        const guchar* p = gtk_selection_data_get_data(sd);
        r.data.assign(p, p + gtk_selection_data_get_length(sd));
    }
}

gboolean KeepAwake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Asks the owner for one target and runs the event loop until the answer or
// the time-out; false when the owner refused or did not answer.
bool RequestTarget(const std::string& target, bool wantTargets, Request& result)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    const std::uintptr_t id = ++g_lastRequest;
    g_requests[id].wantTargets = wantTargets;
    // The answer may come at once (this program is the owner) or later.
    gtk_clipboard_request_contents(cb, gdk_atom_intern(target.c_str(), FALSE), OnRequestAnswered,
                                   reinterpret_cast<gpointer>(id));
    const auto deadline = std::chrono::steady_clock::now() + kOwnerTimeout;
    GMainContext* context = g_main_context_default();
    guint wake = 0;
    while (!g_requests[id].done && std::chrono::steady_clock::now() < deadline) {
        if (!wake)
            wake = g_timeout_add(10, KeepAwake, nullptr);  // re-checks the deadline
        g_main_context_iteration(context, TRUE);
    }
    if (wake)
        g_source_remove(wake);
    result = std::move(g_requests[id]);
    g_requests.erase(id);
    return result.done && result.ok;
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

// Reads a target of the owner the sequence started with.
bool FetchTarget(const std::string& target, Bytes& out)
{
    out.clear();
    if (g_session.ownerFailed || g_session.owner == None || CurrentOwner() != g_session.owner)
        return false;
    Request r;
    bool ok = RequestTarget(target, false, r);
    if (!r.done)
        g_session.ownerFailed = true;
    if (ok)
        out = std::move(r.data);
    return ok;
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
    if (!RequestTarget("TARGETS", true, r)) {
        if (!r.done)
            g_session.ownerFailed = true;
        return;
    }
    bool hintIsSecret = false;
    for (const std::string& t : r.targets) {
        if (t == convert::kPasswordHintTarget) {
            Bytes hint;
            if (FetchTarget(t, hint)) {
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
    std::shared_ptr<const std::vector<convert::Offer>> offers;
};

std::set<Contents*> g_liveContents;
Contents* g_clipboardContents = nullptr;
Contents* g_primaryContents = nullptr;

void OnGetContents(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer user)
{
    auto* c = static_cast<Contents*>(user);
    if (!g_liveContents.count(c) || info >= c->offers->size())
        return;
    const convert::Offer& o = (*c->offers)[info];
    static const guchar kNothing = 0;
    gtk_selection_data_set(sd, gdk_atom_intern(o.target.c_str(), FALSE), 8,
                           o.data.empty() ? &kNothing : o.data.data(), gint(o.data.size()));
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

bool OfferOn(GdkAtom selection, const std::shared_ptr<const std::vector<convert::Offer>>& offers,
           Contents*& current)
{
    GtkClipboard* cb = ClipboardSelection(selection);
    if (!cb)
        return false;
    std::vector<GtkTargetEntry> entries;
    for (std::size_t i = 0; i < offers->size(); ++i)
        entries.push_back(GtkTargetEntry{const_cast<gchar*>((*offers)[i].target.c_str()), 0, guint(i)});
    auto* c = new Contents{offers};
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

bool Publish(const std::vector<convert::PendingFormat>& formats)
{
    auto offers = std::make_shared<const std::vector<convert::Offer>>(convert::OffersForFormats(formats));
    bool ok = OfferOn(GDK_SELECTION_CLIPBOARD, offers, g_clipboardContents);
    // xterm-like programs paste PRIMARY; failing there is not fatal.
    OfferOn(GDK_SELECTION_PRIMARY, offers, g_primaryContents);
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
        ok = Publish(g_session.pending);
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
    out.clear();
    if (!g_session.open)
        return false;
    EnsureFormats();
    if (auto it = g_session.formatCache.find(id); it != g_session.formatCache.end()) {
        out = it->second;
        return true;
    }
    if (g_session.failedFormats.count(id))
        return false;
    const convert::Source* source = nullptr;
    for (const convert::Source& s : g_session.sources)
        if (s.id == id)
            source = &s;
    if (!source)
        return false;
    // Copies: the event loop runs while waiting and may reach this session.
    const convert::Source wanted = *source;
    const std::uint64_t serial = g_session.serial;
    Bytes targetData, urlData;
    bool ok = FetchTarget(wanted.target, targetData);
    if (ok && !wanted.urlTarget.empty())
        FetchTarget(wanted.urlTarget, urlData);  // the page address is optional
    ok = ok && convert::ConvertTargetData(wanted, targetData, urlData, out);
    if (!g_session.open || g_session.serial != serial) {
        out.clear();
        return false;  // the sequence was closed from inside the wait
    }
    if (ok)
        g_session.formatCache[id] = out;
    else
        g_session.failedFormats.insert(id);
    if (!ok)
        out.clear();
    return ok;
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
            f.data = std::move(data);
            return true;
        }
    }
    g_session.pending.push_back(convert::PendingFormat{id, std::move(data)});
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

bool SetChangeHandler(ChangeHandler handler)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    g_changeHandler = std::move(handler);
    if (g_changeHandler && !g_ownerChangeSignal) {
        g_signalClipboard = cb;
        g_ownerChangeSignal = g_signal_connect(cb, "owner-change", G_CALLBACK(OnOwnerChange), nullptr);
    } else if (!g_changeHandler && g_ownerChangeSignal) {
        g_signal_handler_disconnect(g_signalClipboard, g_ownerChangeSignal);
        g_ownerChangeSignal = 0;
        g_signalClipboard = nullptr;
    }
    return true;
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
