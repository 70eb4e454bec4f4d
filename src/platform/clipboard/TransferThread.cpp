#include "platform/clipboard/TransferThread.h"

#include "platform/WindowInfoX11.h"
#include "platform/X11.h"
#include "platform/clipboard/OwnerWatch.h"
#include "platform/clipboard/Waits.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::clipboard {

namespace detail {
namespace {

// The requests waiting for the transfers' thread, and whether it runs.
struct Transfers
{
    std::mutex mutex;  // guards `queued`, `running` and `wake`
    std::vector<std::shared_ptr<FetchJob>> queued;
    bool running = false;
    int wake = -1;  // an eventfd the thread polls beside its connection
    std::string displayName;  // GUI thread
    std::atomic<std::size_t> draining{0};
};

// Never destroyed: the thread may still run during static destruction.
Transfers& TransferState()
{
    static Transfers* const state = new Transfers;
    return *state;
}

// The job's conversion, on the transfers' thread.
void ConvertJob(FetchJob& job, Received& received)
{
    const convert::Source& source = *job.convertAs;
    ObserveWork("convert", received.Size());
    job.offered = received.Size();
    if (job.place && source.kind == convert::SourceKind::Raw) {
        // Taken as it came, straight from the pieces into the placed memory.
        if (received.Size() > job.maxBytes) {
            job.tooLarge = true;
            return;
        }
        job.placed = job.place(received.Size());
        if (!job.placed)
            return;
        received.CopyTo(job.placed.get());
        job.placedSize = received.Size();
        job.convertedOk = true;
        return;
    }
    if (job.place && source.kind == convert::SourceKind::Utf8Text) {
        // Straight into the placed memory: no second copy of the text.
        const std::string_view text = received.Joined();
        if (text.size() != received.Size())
            return;  // no memory to join it
        const std::size_t size = convert::Utf16ZBytesOfUtf8(text);
        if (size > job.maxBytes) {
            job.tooLarge = true;
            return;
        }
        job.placed = job.place(size);
        if (!job.placed)
            return;
        convert::Utf8ToUtf16ZInto(text, job.placed.get());
        job.placedSize = size;
        job.convertedOk = true;
        return;
    }
    Bytes raw = received.Take();
    if (!job.place) {
        if (source.kind == convert::SourceKind::Raw) {
            job.converted = std::move(raw);
            job.convertedOk = true;
            return;
        }
        job.convertedOk = convert::ConvertTargetData(source, raw, {}, job.converted);
        return;
    }
    Bytes out;
    if (!convert::ConvertTargetData(source, raw, {}, out))
        return;
    Bytes().swap(raw);
    if (out.size() > job.maxBytes) {
        job.tooLarge = true;
        return;
    }
    job.placed = job.place(out.size());
    if (!job.placed)
        return;
    if (!out.empty())
        std::memcpy(job.placed.get(), out.data(), out.size());
    job.placedSize = out.size();
    job.convertedOk = true;
}

// The names of the first kMaxTargets atoms of a TARGETS answer, in one batch:
// one round trip for each name held the window for seconds for an owner
// offering tens of thousands.
std::vector<std::string> TargetNames(Display* d, const Bytes& raw)
{
    std::vector<Atom> atoms;
    for (std::size_t at = 0; at + sizeof(long) <= raw.size() && atoms.size() < kMaxTargets; at += sizeof(long)) {
        unsigned long atom = 0;
        std::memcpy(&atom, raw.data() + at, sizeof atom);
        if (atom != None)
            atoms.push_back(Atom(atom));
    }
    std::vector<std::string> result;
    if (atoms.empty())
        return result;
    std::vector<char*> names(atoms.size(), nullptr);
    // An owner may list atoms that do not exist.
    x11::ErrorTrap trap(d);
    XGetAtomNames(d, atoms.data(), int(atoms.size()), names.data());
    trap.Sync();
    for (char* name : names) {
        if (!name)
            continue;
        result.emplace_back(name);
        XFree(name);
    }
    return result;
}

// Transfers drained at once at most: past it the oldest is let go. Only an
// owner that takes the clipboard again and again while it trickles its
// data gets there.
constexpr std::size_t kMostDrains = 32;

// The transfers' thread: one connection, every request and every drain.
class TransferThread
{
public:
    TransferThread(Display* d, const std::atomic<bool>& lost) : m_d(d), m_lost(lost) {}
    void Run();

private:
    using Clock = std::chrono::steady_clock;

    // A request the GUI thread waits for (`job` set) or, once it has its
    // answer while the owner still sends, a drain.
    struct Active
    {
        std::shared_ptr<FetchJob> job;
        Transfer t;
        Window owner = None;
        OwnerWatch watch;
        Clock::time_point requested;  // the first time the target was asked for
        Clock::time_point nextOwnerCheck;
        Clock::time_point drainBegun, silentUntil;
        bool ended = false;
        // The request went to `owner`: it still owned the clipboard once the
        // request was out, so it is the one that answers.
        bool reached = false;
        // The clipboard changed hands since: the owner's window is watched,
        // for an owner that goes away before it is done.
        bool watching = false;
    };

    void Begin(const std::shared_ptr<FetchJob>& job);
    Window Ask(const std::string& target);
    void Dispatch(XEvent& ev);
    void Step(Active& a, Clock::time_point now);
    void Complete(Active& a, Fetch result);
    void Done(FetchJob& job);
    void StartDrain(Active& a);
    void EndDrain(Active& a);
    // Watches `owner`'s window for its end; false when it is gone already.
    bool WatchOwner(Window owner);
    void UnwatchOwner(Window owner);
    void StopWatching(Active& a);
    void Retire(Window w);
    Clock::time_point NextWake(Clock::time_point now) const;

    void Abandon();

    Display* m_d;
    const std::atomic<bool>& m_lost;  // the connection broke
    std::vector<std::unique_ptr<Active>> m_active;
    std::vector<std::pair<Window, Clock::time_point>> m_retired;
    std::map<Window, int> m_watchedOwners;  // owners of drains and changed reads, watched for their end
};

void TransferThread::Done(FetchJob& job)
{
    job.done.store(true);
    g_main_context_wakeup(nullptr);
}

Window TransferThread::Ask(const std::string& target)
{
    XSetWindowAttributes attrs = {};
    attrs.event_mask = PropertyChangeMask;
    // A window per request: a late answer or the rest of an incremental
    // transfer cannot reach the next one.
    const Window w = XCreateWindow(m_d, DefaultRootWindow(m_d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                   CopyFromParent, CWEventMask, &attrs);
    XConvertSelection(m_d, Atoms().clipboard, XInternAtom(m_d, target.c_str(), False), Atoms().property, w,
                      CurrentTime);
    XFlush(m_d);
    return w;
}

void TransferThread::Begin(const std::shared_ptr<FetchJob>& job)
{
    // Asked here, not by the GUI thread: while a large transfer keeps the
    // server busy a round trip can take seconds.
    const Window owner = XGetSelectionOwner(m_d, Atoms().clipboard);
    const Window asked = job->owner;
    if (job->owner == None)
        job->owner = owner;
    if (owner == None || owner != job->owner) {
        job->ownerGone = asked != None && owner == None;
        job->overtaken = asked != None && owner != None;
        job->result = Fetch::Refused;
        Done(*job);
        return;
    }
    if (job->ownerProcess == 0)
        job->ownerProcess = x11::SourceOfWindowOn(m_d, owner, false).process;
    job->ownerKnown.store(true);
    if (job->notOwnProcess && job->ownerProcess == getpid()) {
        job->ownProcess = true;
        job->result = Fetch::Refused;
        Done(*job);
        return;
    }
    if (job->target.empty()) {
        job->source = x11::SourceOfWindowOn(m_d, owner, true);
        job->result = Fetch::Ok;
        Done(*job);
        return;
    }
    auto a = std::make_unique<Active>();
    a->job = job;
    a->owner = owner;
    a->t.cap = job->cap;
    if (job->convertAs && job->convertAs->kind == convert::SourceKind::Utf8Text)
        a->t.maxUnits = job->maxBytes / 2;
    a->t.window = Ask(job->target);
    a->requested = a->t.started = Clock::now();
    a->t.deadline = a->t.started + job->firstAnswer;
    a->watch.process = job->ownerProcess;
    a->watch.Asked();
    // At once: whether the request reached this owner.
    a->nextOwnerCheck = a->t.started;
    job->SetDeadline(a->t.deadline);
    // While the owner answers.
    if (job->learnSource)
        job->source = x11::SourceOfWindowOn(m_d, owner, true);
    m_active.push_back(std::move(a));
}

void TransferThread::Dispatch(XEvent& ev)
{
    if (ev.type == DestroyNotify) {
        // An owner that went away sends nothing more: what it had not sent
        // yet is lost.
        for (auto& a : m_active) {
            if (a->ended || a->owner != ev.xdestroywindow.window)
                continue;
            a->t.ownerDone = true;
            if (a->job) {
                a->job->ownerGone = !a->t.counting;
                Complete(*a, EndedEarly(a->t, Fetch::OwnerChanged));
            }
        }
        return;
    }
    const Window w = ev.type == SelectionNotify ? ev.xselection.requestor : ev.xany.window;
    for (auto& a : m_active) {
        if (a->ended || a->t.window != w)
            continue;
        if (a->job) {
            OnTransferEvent(m_d, a->t, ev);
            // At once: the owner's next chunk may be the next event, and
            // it is the drain's to take.
            if (a->t.finished)
                Complete(*a, a->t.result);
        } else if (OnDrainEvent(m_d, a->t, ev)) {
            a->silentUntil = Clock::now() + kDrainIdle;
        }
        return;
    }
    // A window of an ended transfer.
}

void TransferThread::Complete(Active& a, Fetch result)
{
    FetchJob& job = *a.job;
    job.type = a.t.type;
    job.format = a.t.format;
    job.incremental = a.t.incremental;
    job.result = result;
    if (result == Fetch::TooLarge)
        job.offered = a.t.announced;
    if (!a.t.ownerDone) {
        // Given up while the owner still sends: the reader hears the result
        // now, the owner is seen to its end here.
        a.t.data.Clear();
        std::shared_ptr<FetchJob> answered = std::move(a.job);
        StartDrain(a);
        StopWatching(a);
        Done(*answered);
        return;
    }
    a.ended = true;
    StopWatching(a);
    Retire(a.t.window);
    if (result == Fetch::Ok && job.convertAs && !job.cancel.load()) {
        // This program's own work from here on: the owner is done, and the
        // GUI thread waits for it however busy the machine is.
        job.SetDeadline(Clock::now() + kConversionAllowance);
        try {
            ConvertJob(job, a.t.data);
        } catch (const std::bad_alloc&) {
            job.convertedOk = false;  // reads as a failed format
            job.placed.reset();
        }
    } else if (result == Fetch::Ok && job.targetNames) {
        job.names = TargetNames(m_d, a.t.data.Take());
    } else if (result == Fetch::Ok) {
        job.data = a.t.data.Take();
    }
    a.t.data.Clear();
    Done(job);
}

void TransferThread::StartDrain(Active& a)
{
    a.job.reset();
    a.drainBegun = Clock::now();
    a.silentUntil = a.drainBegun + kDrainIdle;
    ++TransferState().draining;
    if (!WatchOwner(a.owner))
        a.t.ownerDone = true;  // gone already
}

void TransferThread::EndDrain(Active& a)
{
    a.ended = true;
    Retire(a.t.window);
    --TransferState().draining;
    UnwatchOwner(a.owner);
}

bool TransferThread::WatchOwner(Window owner)
{
    if (m_watchedOwners[owner]++ > 0)
        return true;
    x11::ErrorTrap trap(m_d);
    XSelectInput(m_d, owner, StructureNotifyMask);
    return !trap.Sync();
}

void TransferThread::UnwatchOwner(Window owner)
{
    if (--m_watchedOwners[owner] > 0)
        return;
    m_watchedOwners.erase(owner);
    // May be gone: an error no one waits for.
    XSelectInput(m_d, owner, NoEventMask);
}

void TransferThread::StopWatching(Active& a)
{
    if (std::exchange(a.watching, false))
        UnwatchOwner(a.owner);
}

// The window goes once its owner is surely done with it: an owner may
// still touch it after the last chunk (xsel unselects its events there),
// and one destroyed at once gave it a BadWindow that left it refusing every
// later request.
void TransferThread::Retire(Window w)
{
    m_retired.emplace_back(w, Clock::now());
    XFlush(m_d);
}

void TransferThread::Step(Active& a, Clock::time_point now)
{
    if (!a.job) {
        if (a.t.ownerDone || now >= a.silentUntil || now - a.drainBegun >= kDrainMost ||
            RefusalState().refused.load())
            EndDrain(a);
        return;
    }
    FetchJob& job = *a.job;
    if (a.t.finished) {
        Complete(a, a.t.result);
        return;
    }
    if (job.cancel.load()) {
        Complete(a, Fetch::TimedOut);  // the GUI thread gave up first
        return;
    }
    if (now >= a.nextOwnerCheck) {
        const Window owner = XGetSelectionOwner(m_d, Atoms().clipboard);
        a.nextOwnerCheck = Clock::now() + kOwnerCheckInterval;
        if (owner == a.owner) {
            a.reached = true;
        } else if (!a.reached) {
            // Asked as the clipboard changed hands: the next owner may be
            // the one to answer, and its clip is read next.
            job.ownerGone = owner == None;
            job.overtaken = owner != None;
            Complete(a, Fetch::OwnerChanged);
        } else {
            // An owner that lost the clipboard goes on serving what it was
            // asked before (xclip, GTK and plain Xlib owners do): its clip is
            // taken to its end and comes first, as it was copied first. Only
            // its going away ends the read.
            a.nextOwnerCheck = Clock::time_point::max();
            a.watching = true;
            if (!WatchOwner(a.owner)) {
                a.t.ownerDone = true;
                job.ownerGone = !a.t.counting;
                Complete(a, EndedEarly(a.t, Fetch::OwnerChanged));
            }
        }
        return;  // the round trip may have brought events
    }
    auto deadline = a.t.Deadline();
    if (now >= deadline && !a.t.incremental && now - a.requested < kAnsweringOwnerTimeout) {
        const Look look = LookAtOwner(m_d, a.watch);
        const auto later = Clock::now();
        if (look == Look::AskAgain && !a.watching) {
            // The request may still be answered late: its window is seen
            // to its end as any transfer given up.
            auto old = std::make_unique<Active>();
            old->owner = a.owner;
            old->t.window = a.t.window;
            StartDrain(*old);
            m_active.push_back(std::move(old));
            a.t.window = Ask(job.target);
            a.watch.Asked();
            // This one too may go to a next owner.
            a.reached = false;
            a.nextOwnerCheck = later;
        }
        if (look != Look::GiveUp || job.patient) {
            a.t.deadline = std::min(later + kIdleOwnerLook, a.requested + kAnsweringOwnerTimeout);
            deadline = a.t.Deadline();
        }
    }
    job.SetDeadline(deadline);
    if (Clock::now() >= deadline)
        Complete(a, EndedEarly(a.t, Fetch::TimedOut));
}

TransferThread::Clock::time_point TransferThread::NextWake(Clock::time_point now) const
{
    auto next = now + std::chrono::seconds(1);
    for (const auto& a : m_active) {
        if (a->ended)
            continue;
        if (!a->job) {
            next = std::min({next, a->silentUntil, a->drainBegun + kDrainMost});
            continue;
        }
        next = std::min({next, a->nextOwnerCheck, a->t.Deadline()});
    }
    for (const auto& r : m_retired)
        next = std::min(next, r.second + kRetiredWindowKept);
    return next;
}

// The connection broke: every request is answered as refused, and nothing
// more is sent on it.
void TransferThread::Abandon()
{
    Transfers& state = TransferState();
    std::vector<std::shared_ptr<FetchJob>> queued;
    {
        std::lock_guard lock(state.mutex);
        queued.swap(state.queued);
        state.running = false;
    }
    for (auto& a : m_active) {
        if (a->job) {
            a->job->result = Fetch::Refused;
            Done(*a->job);
        } else if (!a->ended) {
            --state.draining;
        }
    }
    m_active.clear();
    m_retired.clear();
    for (const auto& job : queued) {
        job->result = Fetch::Refused;
        Done(*job);
    }
}

void TransferThread::Run()
{
    Transfers& state = TransferState();
    const int x = ConnectionNumber(m_d);
    auto lastWork = Clock::now();
    for (;;) {
        if (m_lost.load()) {
            Abandon();
            return;
        }
        std::vector<std::shared_ptr<FetchJob>> jobs;
        {
            std::lock_guard lock(state.mutex);
            std::uint64_t woken = 0;
            while (read(state.wake, &woken, sizeof woken) > 0) {
            }
            jobs.swap(state.queued);
            if (jobs.empty() && m_active.empty() && m_retired.empty() &&
                Clock::now() - lastWork >= kTransfersIdle) {
                // Nothing under way: the connection goes, and with it its
                // windows; the next request starts a thread of its own.
                state.running = false;
                return;
            }
        }
        for (const auto& job : jobs)
            Begin(job);
        while (XPending(m_d)) {
            XEvent ev;
            XNextEvent(m_d, &ev);
            Dispatch(ev);
        }
        auto now = Clock::now();
        for (std::size_t i = 0; i < m_active.size(); ++i)  // Step may add a drain
            if (!m_active[i]->ended)
                Step(*m_active[i], now);
        // Bounded: the oldest drain goes first.
        std::size_t drains = 0;
        for (auto it = m_active.rbegin(); it != m_active.rend(); ++it)
            if (!(*it)->ended && !(*it)->job && ++drains > kMostDrains)
                EndDrain(**it);
        std::erase_if(m_active, [](const auto& a) { return a->ended; });
        now = Clock::now();
        std::erase_if(m_retired, [&](const auto& r) {
            if (now - r.second < kRetiredWindowKept)
                return false;
            XDestroyWindow(m_d, r.first);
            return true;
        });
        XFlush(m_d);
        if (!jobs.empty() || !m_active.empty() || !m_retired.empty())
            lastWork = now;
        if (XPending(m_d))
            continue;
        const auto wakeAt = std::min(NextWake(now), lastWork + kTransfersIdle);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1;
        pollfd fds[2] = {{x, POLLIN, 0}, {state.wake, POLLIN, 0}};
        poll(fds, 2, int(std::clamp<long long>(wait, 0, 1000)));
    }
}

void ServeTransfers()
{
    Transfers& state = TransferState();
    Display* d = XOpenDisplay(state.displayName.c_str());
    if (!d) {
        std::vector<std::shared_ptr<FetchJob>> refused;
        {
            std::lock_guard lock(state.mutex);
            refused.swap(state.queued);
            state.running = false;
        }
        for (const auto& job : refused) {
            job->result = Fetch::Refused;
            job->done.store(true);
        }
        g_main_context_wakeup(nullptr);
        return;
    }
    InternAtoms(d);
    std::atomic<bool> lost{false};
    x11::BeginWorkerConnection(d, &lost);
    TransferThread(d, lost).Run();
    XCloseDisplay(d);
    x11::EndWorkerConnection(d);
}

} // namespace

bool Submit(const std::shared_ptr<FetchJob>& job)
{
    Transfers& state = TransferState();
    if (state.displayName.empty()) {
        Display* main = x11::MainDisplay();
        if (!main)
            return false;
        state.displayName = DisplayString(main);
    }
    std::lock_guard lock(state.mutex);
    if (state.wake < 0 && (state.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0)
        return false;
    state.queued.push_back(job);
    if (!state.running) {
        try {
            std::thread(ServeTransfers).detach();
        } catch (const std::system_error&) {
            state.queued.pop_back();
            return false;
        }
        state.running = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = write(state.wake, &one, sizeof one);
    return true;
}

void WakeTransfers()
{
    Transfers& state = TransferState();
    std::lock_guard lock(state.mutex);
    if (state.wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t woken = write(state.wake, &one, sizeof one);
    }
}

} // namespace detail

std::size_t TransfersDrainingForTesting()
{
    return detail::TransferState().draining.load();
}

} // namespace platform::clipboard
