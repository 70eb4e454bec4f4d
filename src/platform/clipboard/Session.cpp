#include "platform/clipboard/Session.h"

#include "platform/X11.h"
#include "platform/clipboard/Gdk.h"
#include "platform/clipboard/Publish.h"
#include "platform/clipboard/TransferThread.h"
#include "platform/clipboard/Waits.h"
#include "platform/clipboard/X11Clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <unistd.h>

namespace platform::clipboard::detail {
namespace {

struct Sessions
{
    Session current;
    std::uint64_t last = 0;
};

// Never destroyed, as the clipboard object it belongs to.
Sessions& SessionState()
{
    static Sessions* const state = new Sessions;
    return *state;
}

// The longest target list read (as longs); a longer one is refused whole.
constexpr std::size_t kMaxTargetListBytes = 1u << 20;

// A format read again in the same sequence is answered from memory when it
// is this small; a larger one is read again rather than copied on the GUI
// thread each time.
constexpr std::size_t kCachedFormatBytes = 1u << 20;

// --- Targets of this program's own write ------------------------------------

struct Request
{
    bool done = false;
    bool ok = false;
    std::vector<std::string> targets;
};

struct Requests
{
    std::map<std::uintptr_t, Request> pending;
    std::uintptr_t last = 0;
};

Requests& RequestState()
{
    static Requests* const state = new Requests;
    return *state;
}

void OnRequestAnswered(GtkClipboard*, GtkSelectionData* sd, gpointer user)
{
    auto it = RequestState().pending.find(reinterpret_cast<std::uintptr_t>(user));
    if (it == RequestState().pending.end())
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

// Asks this program's own write for its targets, through GTK: it answers at
// once, without the event loop running, where a request through the server
// lets the loop run (and with it what waits there, such as a write of this
// program that finds the clipboard open and says so in a dialog). False
// when the owner refused or did not answer.
bool RequestTargets(Request& result)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    const std::uintptr_t id = ++RequestState().last;
    RequestState().pending[id];
    // The answer may come at once (this program is the owner) or later.
    gtk_clipboard_request_contents(cb, gdk_atom_intern("TARGETS", FALSE), OnRequestAnswered,
                                   reinterpret_cast<gpointer>(id));
    const auto deadline = std::chrono::steady_clock::now() + kOwnerTimeout;
    const bool waited = RunLoopUntil([&] { return RequestState().pending[id].done; }, [&] { return deadline; });
    result = std::move(RequestState().pending[id]);
    RequestState().pending.erase(id);
    // Cut short, not silent: nothing to tell of the owner.
    result.done = result.done || !waited;
    return result.done && result.ok;
}

// --- Reads of the sequence's owner ------------------------------------------

// Runs a fetch of a target of the owner the sequence started with.
Fetch FetchTargetJob(const std::shared_ptr<FetchJob>& job)
{
    if (TheSession().ownerFailed || TheSession().owner == None)
        return Fetch::Refused;
    // The owner answered for its targets: it is alive, only perhaps slow.
    if (TheSession().ownerAnswered)
        job->patient = true;
    job->owner = TheSession().owner;
    job->ownerProcess = TheSession().ownerProcess;
    const Fetch result = RunFetch(job);
    if (result == Fetch::TimedOut || result == Fetch::OwnerChanged || job->ownerGone || job->overtaken)
        TheSession().ownerFailed = true;
    // An owner that went away before it was done took the clip with it; one
    // whose clipboard the next copy took before it was asked cannot be
    // asked any more. The next copy is read next.
    if (result == Fetch::TimedOut || job->ownerGone)
        TheSession().noAnswer = true;
    if (job->overtaken)
        TheSession().overtaken = true;
    return result;
}

// Reads at most `cap` bytes of a target of the owner the sequence started with.
Fetch FetchTarget(const std::string& target, std::size_t cap, Bytes& out)
{
    out.clear();
    auto job = std::make_shared<FetchJob>();
    job->target = target;
    job->cap = cap;
    const Fetch result = FetchTargetJob(job);
    if (result == Fetch::Ok)
        out = std::move(job->data);
    return result;
}

// The formats of the targets the owner answered.
void TakeTargets(const std::vector<std::string>& targets)
{
    TheSession().ownerAnswered = true;
    bool hintIsSecret = false;
    for (const std::string& t : targets) {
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
    TheSession().sources = convert::MapTargets(targets, hintIsSecret);
}

// This program's own write, when the clipboard holds it: its targets come
// from GTK, and its source is looked up here. False when the clipboard is
// another program's.
bool EnsureOwnFormats(bool learnSource)
{
    if (!HoldsOwnWrite())
        return false;
    const Window owner = CurrentOwner();
    if (!IsOwnWindow(owner))
        return false;
    TheSession().owner = owner;
    TheSession().ownerProcess = getpid();
    if (learnSource)
        TheSession().source = SourceOfWindow(owner);
    Request r;
    if (RequestTargets(r)) {
        TakeTargets(r.targets);
    } else if (!r.done) {
        TheSession().ownerFailed = true;
        const Window now = CurrentOwner();
        TheSession().noAnswer = now == owner || now == None;
    }
    return true;
}

// Asks whoever owns the clipboard now for its targets (the sequence's
// owner from here on) and, with `learnSource`, where the contents came
// from, both on the transfers' thread.
void EnsureFormats(bool learnSource)
{
    if (TheSession().formatsKnown)
        return;
    TheSession().formatsKnown = true;
    if (EnsureOwnFormats(learnSource))
        return;
    auto job = std::make_shared<FetchJob>();
    job->target = "TARGETS";
    job->cap = kMaxTargetListBytes;
    job->targetNames = true;
    job->learnSource = learnSource;
    const Fetch fetched = RunFetch(job);
    TheSession().owner = job->ownerKnown.load() ? job->owner : None;
    if (TheSession().owner == None)
        return;
    TheSession().ownerProcess = job->ownerProcess;
    if (learnSource && job->done.load())
        TheSession().source = job->source;
    if (fetched == Fetch::Ok) {
        TakeTargets(job->names);
    } else if (fetched == Fetch::TimedOut || fetched == Fetch::OwnerChanged) {
        TheSession().ownerFailed = true;
        // An owner that went away took its clip with it; one whose
        // clipboard changed hands as it was asked cannot be asked any more.
        // The next owner's clip is read next.
        TheSession().noAnswer = fetched == Fetch::TimedOut || job->ownerGone;
        TheSession().overtaken = job->overtaken;
    }
}

// Hands bytes made on this thread to the caller: into `out`, or copied into
// placed memory.
bool Deliver(Bytes&& bytes, Bytes* out, const Placer* place, std::size_t& size)
{
    if (out) {
        *out = std::move(bytes);
        return true;
    }
    std::shared_ptr<std::uint8_t> memory = (*place)(bytes.size());
    if (!memory)
        return false;
    if (!bytes.empty())
        std::memcpy(memory.get(), bytes.data(), bytes.size());
    size = bytes.size();
    return true;
}

} // namespace

Session& TheSession()
{
    return SessionState().current;
}

Window CurrentOwner()
{
    Display* d = x11::MainDisplay();
    return d ? XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) : None;
}

bool X11Clipboard::Open()
{
    if (TheSession().open || !X11GdkDisplay())
        return false;
    TheSession() = Session{};
    TheSession().open = true;
    TheSession().serial = ++SessionState().last;
    return true;
}

bool X11Clipboard::IsOpen()
{
    return TheSession().open;
}

bool X11Clipboard::Close()
{
    if (!TheSession().open)
        return false;
    bool ok = true;
    if (TheSession().writing)
        ok = Publish(std::move(TheSession().pending));
    TheSession() = Session{};
    return ok;
}

std::vector<FormatId> X11Clipboard::EnumFormats()
{
    std::vector<FormatId> ids;
    if (!TheSession().open)
        return ids;
    EnsureFormats(false);
    for (const convert::Source& s : TheSession().sources)
        ids.push_back(s.id);
    return ids;
}

bool X11Clipboard::IsFormatAvailable(FormatId id)
{
    for (FormatId f : EnumFormats())
        if (f == id)
            return true;
    return false;
}

bool X11Clipboard::GetData(FormatId id, std::vector<std::uint8_t>& out)
{
    return GetDataUpTo(id, out, std::size_t(-1)) == ReadResult::Ok;
}

ReadResult X11Clipboard::GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    std::size_t size = 0;
    return ReadFormat(id, maxBytes, &out, nullptr, size);
}

ReadResult X11Clipboard::GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size)
{
    return ReadFormat(id, maxBytes, nullptr, &place, size);
}

ReadResult X11Clipboard::ReadFormat(FormatId id, std::size_t maxBytes, Bytes* out, const Placer* place,
                                    std::size_t& size)
{
    size = 0;
    if (out)
        out->clear();
    if (!TheSession().open)
        return ReadResult::Failed;
    EnsureFormats(false);
    if (auto it = TheSession().formatCache.find(id); it != TheSession().formatCache.end()) {
        if (it->second.size() > maxBytes)
            return ReadResult::TooLarge;
        return Deliver(Bytes(it->second), out, place, size) ? ReadResult::Ok : ReadResult::Failed;
    }
    if (TheSession().failedFormats.count(id))
        return ReadResult::Failed;
    if (auto it = TheSession().tooLarge.find(id); it != TheSession().tooLarge.end() && maxBytes <= it->second) {
        size = TheSession().offeredTooLarge[id];
        return ReadResult::TooLarge;
    }
    const convert::Source* source = nullptr;
    for (const convert::Source& s : TheSession().sources)
        if (s.id == id)
            source = &s;
    if (!source)
        return ReadResult::Failed;
    // Copies: the event loop runs while waiting and may reach this session.
    const convert::Source wanted = *source;
    const std::uint64_t serial = TheSession().serial;
    const std::size_t cap = convert::MaxTargetBytes(wanted.kind, maxBytes);
    Fetch fetched = Fetch::Refused;
    bool ok = false, overMax = false;
    Bytes converted;           // made here or by the fetch's thread
    std::size_t placedSize = 0;  // or placed by the fetch's thread
    bool placed = false;
    std::size_t offered = 0;   // the target's size, once read
    if (Contents* own = OwnWriteRead()) {
        // This program's own write needs no round trip through the X server
        // (which for a large format means many chunks).
        Bytes targetData, urlData;
        fetched = FetchOwnTarget(*own, wanted.target, cap, targetData);
        offered = fetched == Fetch::Ok ? targetData.size() : 0;
        if (fetched == Fetch::Ok && !wanted.urlTarget.empty())
            FetchOwnTarget(*own, wanted.urlTarget, 64 * 1024, urlData);
        ok = fetched == Fetch::Ok && convert::ConvertTargetData(wanted, targetData, urlData, converted);
    } else if (wanted.urlTarget.empty()) {
        auto job = std::make_shared<FetchJob>();
        job->target = wanted.target;
        job->cap = cap;
        job->convertAs = wanted;
        job->maxBytes = maxBytes;
        if (place)
            job->place = *place;
        fetched = FetchTargetJob(job);
        if (fetched == Fetch::TooLarge)
            offered = job->offered;  // when its owner announced it
        if (fetched == Fetch::Ok) {
            ok = job->convertedOk;
            overMax = job->tooLarge;
            offered = job->offered;
            converted = std::move(job->converted);
            placed = job->placed != nullptr;
            placedSize = job->placedSize;
        }
    } else {
        Bytes targetData, urlData;
        fetched = FetchTarget(wanted.target, cap, targetData);
        offered = fetched == Fetch::Ok ? targetData.size() : 0;
        if (fetched == Fetch::Ok)
            FetchTarget(wanted.urlTarget, 64 * 1024, urlData);  // the page address is optional
        if (fetched == Fetch::Ok) {
            ObserveWork("convert", targetData.size());  // a page: bounded by the format limit
            ok = convert::ConvertTargetData(wanted, targetData, urlData, converted);
        }
    }
    const std::size_t madeSize = placed ? placedSize : converted.size();
    const bool tooLarge = fetched == Fetch::TooLarge || overMax || (ok && madeSize > maxBytes);
    if (!TheSession().open || TheSession().serial != serial)
        return ReadResult::Failed;  // the sequence was closed from inside the wait
    if (tooLarge) {
        std::size_t& known = TheSession().tooLarge[id];
        known = std::max(known, maxBytes);
        if (offered > 0)
            TheSession().offeredTooLarge[id] = offered;
        size = TheSession().offeredTooLarge[id];
        return ReadResult::TooLarge;
    }
    if (!ok) {
        TheSession().failedFormats.insert(id);
        return ReadResult::Failed;
    }
    if (placed) {
        size = placedSize;
        return ReadResult::Ok;
    }
    if (converted.size() <= kCachedFormatBytes)
        TheSession().formatCache[id] = converted;
    return Deliver(std::move(converted), out, place, size) ? ReadResult::Ok : ReadResult::Failed;
}

bool X11Clipboard::GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes,
                                    std::size_t& count)
{
    owner.reset();
    bytes = nullptr;
    count = 0;
    if (!TheSession().open)
        return false;
    EnsureFormats(false);
    if (!OwnWriteRead())
        return false;
    const convert::Source* text = nullptr;
    for (const convert::Source& s : TheSession().sources)
        if (s.id == kUnicodeText)
            text = &s;
    // The text target must be the one made from the written text, not a
    // format of the write that happens to carry a text target's name.
    if (!text || text->kind != convert::SourceKind::Utf8Text)
        return false;
    return SharedTextOfWrite(text->target, owner, bytes, count);
}

bool X11Clipboard::OwnerStoppedAnswering()
{
    return TheSession().open && TheSession().noAnswer;
}

bool X11Clipboard::ReadOvertaken()
{
    return TheSession().open && TheSession().overtaken;
}

WindowSource X11Clipboard::ContentsSource()
{
    if (!TheSession().open)
        return {};
    EnsureFormats(true);
    if (!TheSession().source && IsOwnWindow(TheSession().owner))
        TheSession().source = SourceOfWindow(TheSession().owner);
    if (!TheSession().source && TheSession().owner != None) {
        // The formats were asked for without it.
        auto job = std::make_shared<FetchJob>();
        job->owner = TheSession().owner;
        job->ownerProcess = TheSession().ownerProcess;
        RunFetch(job);
        TheSession().source = job->done.load() && job->result == Fetch::Ok ? job->source : WindowSource{};
    }
    return TheSession().source.value_or(WindowSource{});
}

} // namespace platform::clipboard::detail
