#include "platform/Clipboard.h"

#include "platform/ClipboardConvert.h"
#include "platform/InputConnection.h"
#include "platform/WindowInfoX11.h"
#include "platform/X11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::clipboard {
namespace {

// The state of the desktop clipboard object, kept in sections defined
// where their types are; X11Clipboard (below) holds them all.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<std::string, FormatId> ids;   // by the name with ASCII folded to lower case
    std::unordered_map<FormatId, std::string> names; // the first spelling
};
Registry& RegistryState();

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

FormatId NumberForFormatName(std::string_view name)
{
    // FNV-1a over the folded name, spread over every id from kFirstRegistered.
    std::uint32_t hash = 2166136261u;
    for (char c : FoldedName(name)) {
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    constexpr std::uint64_t kSpan = (std::uint64_t(1) << 32) - kFirstRegistered;
    return kFirstRegistered + FormatId(hash % kSpan);
}

using convert::Bytes;

// How long one request may wait for the owner before its process is looked
// at. A hung owner costs about this once per open sequence: after the first
// time-out the sequence fails at once.
constexpr std::chrono::milliseconds kOwnerTimeout{1000};
// Past kOwnerTimeout the owner is waited for as long as its process is seen
// at work on a busy machine (a thread running or waiting for a CPU or the
// disk, CPU time spent, or reads and writes made), one look every
// kIdleOwnerLook, up to kAnsweringOwnerTimeout in all. An owner that sits
// idle with the request delivered is given up: giving up on one that is
// merely not scheduled lost clips under load. One that was at work and then
// sits idle without having answered is asked again instead: a plain Xlib
// owner (xclip) serves one requestor at a time and drops what another asks
// meanwhile (a second clipboard program reading the same copy).
constexpr std::chrono::milliseconds kIdleOwnerLook{250};
// How long each step may wait once the owner has answered in the sequence:
// a program that answers is slow only because the machine is busy, and
// giving up on it then loses a clip that was nearly read.
constexpr std::chrono::milliseconds kAnsweringOwnerTimeout{10000};
// A transfer given up (too large, or the owner changed or fell silent) is
// still taken to its end, its data thrown away: a plain Xlib owner (xclip,
// xsel) whose receiving window vanishes mid-transfer dies of the X error
// and takes the clipboard with it. The owner may stay silent this long
// between two steps, and the whole drain may take this long, before the
// window goes anyway; an owner whose window goes away ends it at once.
constexpr std::chrono::milliseconds kDrainIdle{30000};
constexpr std::chrono::minutes kDrainMost{10};
// Transfers drained at once at most: past it the oldest is let go. Only an
// owner that takes the clipboard again and again while it trickles its
// data gets there.
constexpr std::size_t kMostDrains = 32;
// The transfers' connection and thread end once nothing has been under way
// for this long.
constexpr std::chrono::milliseconds kTransfersIdle{3000};
// The parts of an ownership stamp after the owner's window.
constexpr std::string_view kOwnerTimeMark = ":time:";
constexpr std::string_view kOwnWriteMark = ":own:";
constexpr std::string_view kOwnerProcessMark = ":pid:";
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

// --- Waiting on the GUI thread -----------------------------------------------

gboolean KeepAwake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Reads refused while the program closes down (see RefuseReads).
struct Refusal
{
    std::atomic<bool> refused{false};
    std::atomic<std::uint64_t> cut{0};
    int loopsRunning = 0;  // GUI thread
};
Refusal& RefusalState()
{
    static Refusal* const state = new Refusal;
    return *state;
}

// Runs the event loop until `done` holds or `deadline()` has passed; false
// when RefuseReads ended the wait first.
template <class Done, class Deadline>
bool RunLoopUntil(Done done, Deadline deadline)
{
    Refusal& refusal = RefusalState();
    GMainContext* context = g_main_context_default();
    guint wake = g_timeout_add(10, KeepAwake, nullptr);  // re-checks the deadline
    ++refusal.loopsRunning;
    while (!done() && !refusal.refused.load() && std::chrono::steady_clock::now() < deadline())
        g_main_context_iteration(context, TRUE);
    --refusal.loopsRunning;
    g_source_remove(wake);
    if (done() || !refusal.refused.load())
        return true;
    ++refusal.cut;
    return false;
}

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
Requests& RequestState();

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

// --- Data transfers ---------------------------------------------------------
// GTK takes a target whole, however large, before it hands it over, and a
// hung owner holds its blocking calls for 30 s. Requests go over a connection
// of the clipboard's own instead, that one thread serves: a target larger
// than wanted is refused from the size its owner announces (the property's
// length, or the lower bound of an incremental transfer) or as soon as its
// chunks pass the bound, with no more than the bound in memory. The
// conversion of what came runs there too (taking in and converting a text of
// many megabytes held the window for a second), and so does finding the
// owner's program and window while the owner answers: on the GUI thread
// that cost some two hundred requests to the server per capture. The GUI
// thread runs its event loop until its request is done, the owner changes
// or the request's deadline has passed, and sends the server nothing.
// A transfer given up while its owner still sends is taken to its end on
// the same connection, which watches the windows of every transfer; the
// connection closes once nothing has been under way for a while.

enum class Fetch { Ok, Refused, TooLarge, TimedOut, OwnerChanged };

// Memory straight from the system for a piece of a transfer, given back
// whole when it goes: the allocator kept freed blocks of a megabyte for its
// next ones (13 MB stayed after a picture was refused).
class Piece
{
public:
    // Null data when the system has no memory to give.
    explicit Piece(std::size_t capacity) : m_capacity(capacity)
    {
        void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~Piece()
    {
        if (m_data)
            munmap(m_data, m_capacity);
    }
    Piece(Piece&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size), m_capacity(other.m_capacity)
    {
    }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    Piece& operator=(Piece&&) = delete;

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    std::size_t Room() const { return m_data ? m_capacity - m_size : 0; }
    void Put(const std::uint8_t* data, std::size_t bytes)
    {
        std::memcpy(m_data + m_size, data, bytes);
        m_size += bytes;
    }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The bytes of a transfer as they came, in pieces: growing one block by
// doubling held the old and the new block at once, 64 MiB for a transfer
// given up at 40.
class Received
{
public:
    std::size_t Size() const { return m_size; }

    // The owner announced this much: one piece for all of it. Memory never
    // written costs nothing, should it send less.
    void Reserve(std::size_t bytes)
    {
        if (m_pieces.empty() && bytes > 0)
            m_pieces.emplace_back(bytes);
    }

    // False when there was no memory for it (nothing kept of it then).
    bool Append(const std::uint8_t* data, std::size_t bytes)
    {
        if (!m_pieces.empty() && m_pieces.back().Room() >= bytes) {
            m_pieces.back().Put(data, bytes);
            m_size += bytes;
            return true;
        }
        Piece piece(std::max(bytes, kPieceBytes));
        if (piece.Room() < bytes)
            return false;
        piece.Put(data, bytes);
        m_pieces.push_back(std::move(piece));
        m_size += bytes;
        return true;
    }

    // All of it in one block.
    Bytes Take()
    {
        Bytes all(m_size);
        CopyTo(all.data());
        Clear();
        return all;
    }

    // All of it in one piece, where it stays: joined once when it came in
    // several. Empty when there was no memory to join it.
    std::string_view Joined()
    {
        if (m_pieces.size() > 1) {
            Piece whole(m_size);
            if (whole.Room() < m_size)
                return {};
            for (const Piece& piece : m_pieces)
                whole.Put(piece.Data(), piece.Size());
            m_pieces.clear();
            m_pieces.push_back(std::move(whole));
        }
        if (m_pieces.empty())
            return {};
        return {reinterpret_cast<const char*>(m_pieces.front().Data()), m_pieces.front().Size()};
    }

    void CopyTo(std::uint8_t* out) const
    {
        for (const Piece& piece : m_pieces) {
            if (piece.Size())
                std::memcpy(out, piece.Data(), piece.Size());
            out += piece.Size();
        }
    }

    void Clear()
    {
        std::vector<Piece>().swap(m_pieces);
        m_size = 0;
    }

private:
    static constexpr std::size_t kPieceBytes = 1u << 20;
    std::vector<Piece> m_pieces;
    std::size_t m_size = 0;
};

struct Transfer
{
    Window window = None;
    std::size_t cap = 0;
    std::chrono::milliseconds step = kOwnerTimeout;  // the wait for each answer
    bool incremental = false;
    bool finished = false;
    // The owner has nothing more to send to the window: it refused, sent
    // one value, or ended its chunks.
    bool ownerDone = false;
    Fetch result = Fetch::TimedOut;
    Received data;
    // A text in UTF-8 read for UTF-16 of at most this many units: refused
    // once its chunks make more, not only once they pass `cap` (three bytes
    // a unit at the most).
    std::size_t maxUnits = std::size_t(-1);
    std::size_t units = 0;
    std::size_t announced = 0;  // the target's size as its owner gave it before sending it
    Atom type = None;  // of the last value taken
    int format = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point deadline;  // of the next answer

    // The next answer's deadline, or the pace's if that comes first. The
    // pace counts from the first chunk on: before it, the owner's answer is
    // waited for as any other.
    std::chrono::steady_clock::time_point Deadline() const
    {
        if (!incremental)
            return deadline;
        const auto earned = std::chrono::milliseconds(data.Size() / kFloorBytesPerMs);
        return std::min(deadline, started + kTransferAllowance + earned);
    }
};

// One request, shared by the GUI thread and the transfers' thread. The
// results are the thread's until `done`; a request the GUI thread gave up
// is `cancel`led and ends soon.
struct FetchJob
{
    std::string target;  // empty: only the owner's source is looked up
    std::size_t cap = 0;
    // The wait for the owner's first answer (each later one waits
    // kAnsweringOwnerTimeout); past it an idle owner is given up unless it
    // answered its targets already (`patient`), which gives it
    // kAnsweringOwnerTimeout in all.
    std::chrono::milliseconds firstAnswer = kOwnerTimeout;
    bool patient = false;
    // Set: the bytes are converted on the thread, into `converted` or into
    // memory `place` gives.
    std::optional<convert::Source> convertAs;
    Placer place;
    std::size_t maxBytes = std::size_t(-1);  // of the converted bytes
    // The owner the request is for (None: whoever owns the clipboard when
    // the thread takes the request up; it fills this in) and its process
    // (0: the thread looks it up).
    Window owner = None;
    pid_t ownerProcess = 0;
    bool learnSource = false;  // also find the owner's program and window
    bool targetNames = false;  // TARGETS: the names of the first kMaxTargets into `names`
    bool notOwnProcess = false;  // no request when the owner is this process
    // `owner` and `ownerProcess` are filled in; the GUI thread may read them.
    std::atomic<bool> ownerKnown{false};

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // When the GUI thread may stop waiting for the thread (steady clock).
    std::atomic<std::chrono::steady_clock::rep> deadline{0};

    Fetch result = Fetch::TimedOut;
    bool ownerGone = false;  // OwnerChanged: nobody owns the clipboard now
    bool ownProcess = false;  // notOwnProcess, and the owner was this process
    WindowSource source;
    std::vector<std::string> names;
    Bytes data;               // the target's bytes (no convertAs)
    bool convertedOk = false;
    bool tooLarge = false;  // placed bytes over maxBytes: nothing placed
    std::size_t offered = 0;  // the target's bytes, as the owner sent them
    Bytes converted;
    std::shared_ptr<std::uint8_t> placed;
    std::size_t placedSize = 0;
    Atom type = None;
    int format = 0;
    bool incremental = false;

    void SetDeadline(std::chrono::steady_clock::time_point at) { deadline.store(at.time_since_epoch().count()); }
    std::chrono::steady_clock::time_point Deadline() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(deadline.load()));
    }
};

// The requests waiting for the transfers' thread, and whether it runs.
struct Transfers
{
    std::mutex mutex;  // guards `queued`, `running` and `wake`
    std::vector<std::shared_ptr<FetchJob>> queued;
    bool running = false;
    int wake = -1;  // an eventfd the thread polls beside its connection
    std::string displayName;  // GUI thread
    std::atomic<std::size_t> draining{0};
    // Set by the first thread, before any transfer.
    Atom property = None, incrAtom = None, clipboardAtom = None;
};
Transfers& TransferState();

struct WorkObservers
{
    std::mutex mutex;
    WorkObserver observer;
};
WorkObservers& WorkObserverState()
{
    static WorkObservers* const state = new WorkObservers;
    return *state;
}

void ObserveWork(std::string_view step, std::size_t bytes)
{
    std::lock_guard lock(WorkObserverState().mutex);
    if (WorkObserverState().observer)
        WorkObserverState().observer(step, bytes);
}

void Finish(Transfer& t, Fetch result)
{
    t.finished = true;
    t.result = result;
    if (result != Fetch::Ok)
        t.data.Clear();
}

// Size in bytes of what the property holds, as the client receives it (32-bit
// items come as longs, as GTK hands them over).
std::size_t ClientBytes(int format, unsigned long items)
{
    return format == 32 ? items * sizeof(long) : format == 16 ? items * sizeof(short) : items;
}

// What a process is doing: whether one of its threads runs or waits for a
// CPU or the disk, the CPU time all of them have spent (clock ticks) and the
// writes they made (an owner sending its data to another program in chunks
// spends too little CPU time for the ticks to tell; reading a request is no
// work on it, and Xlib reads with calls that are not counted anyway).
struct ProcessWork
{
    bool busy = false;
    unsigned long long ticks = 0;
    unsigned long long writes = 0;
};

unsigned long long WriteCalls(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/io").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;  // another user's: the ticks tell alone
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const char* at = std::strstr(buf, "syscw:");
    return at ? std::strtoull(at + 6, nullptr, 10) : 0;
}

std::optional<ProcessWork> ReadProcessWork(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return std::nullopt;
    ProcessWork work;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = open((tasks + "/" + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // The name in parentheses may hold anything: the fields follow the last ')'.
        const char* rest = std::strrchr(buf, ')');
        char state = 0;
        unsigned long long utime = 0, stime = 0;
        if (!rest || std::sscanf(rest + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &state, &utime,
                                 &stime) != 3)
            continue;
        any = true;
        work.busy = work.busy || state == 'R' || state == 'D';
        work.ticks += utime + stime;
    }
    closedir(dir);
    if (!any)
        return std::nullopt;
    work.writes = WriteCalls(pid);
    return work;
}

// Watches an owner that has not answered yet.
struct OwnerWatch
{
    pid_t process = 0;
    bool delivered = false;  // the server has sent the owner the request
    bool worked = false;  // seen at work since the request
    ProcessWork last;

    // The request has just gone out.
    void Asked()
    {
        delivered = false;
        worked = false;
        if (const auto work = process > 0 ? ReadProcessWork(process) : std::nullopt)
            last = *work;
    }

    // Whether the owner worked since the last look.
    std::optional<bool> Worked()
    {
        const std::optional<ProcessWork> work = process > 0 ? ReadProcessWork(process) : std::nullopt;
        if (!work)
            return std::nullopt;
        const bool atWork = work->busy || work->ticks > last.ticks || work->writes > last.writes;
        last = *work;
        worked = worked || atWork;
        return atWork;
    }
};

enum class Look { Wait, AskAgain, GiveUp };

// What to do about an owner silent past its first wait, on the thread of
// its connection `d`. An owner that cannot be seen is waited for: only the
// bound ends the wait, or the owner going away.
Look LookAtOwner(Display* d, OwnerWatch& watch)
{
    if (!watch.delivered) {
        // Once this round trip is back the server has handed the owner the
        // request: from here an owner sitting idle is not answering. What it
        // did before (serving another program) counts.
        XSync(d, False);
        watch.delivered = true;
        watch.Worked();
        return Look::Wait;
    }
    const std::optional<bool> atWork = watch.Worked();
    if (!atWork || *atWork)
        return Look::Wait;  // gone: the owner check sees the clipboard change hands
    return watch.worked ? Look::AskAgain : Look::GiveUp;
}

// The type and size in bytes of the transfer property of `w`, read without
// its data; false when it cannot be read.
bool PeekProperty(Display* d, Window w, Atom& type, unsigned long& bytes)
{
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    type = None;
    bytes = 0;
    if (XGetWindowProperty(d, w, TransferState().property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                           &bytes, &data) != Success)
        return false;
    if (data)
        XFree(data);
    return true;
}

// Adds the UTF-16 units of a chunk of text to the transfer's; false when
// they no longer fit. Counted low where the bytes are not valid UTF-8 (the
// conversion decides), so no text that fits is refused. A value sent whole
// is in memory already: the conversion tells its size as copied.
bool CountUnits(Transfer& t, const unsigned char* data, std::size_t bytes)
{
    if (!t.incremental || t.maxUnits == std::size_t(-1))
        return true;
    std::size_t units = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        units += data[i] != 0 && (data[i] & 0xC0) != 0x80;
    t.units += units;
    return t.units + 1 <= t.maxUnits;  // and the terminating zero unit
}

// Appends the transfer property's value when it fits the bound and deletes
// it; TooLarge (and nothing read) when it would not fit.
Fetch TakeProperty(Display* d, Transfer& t, bool& empty)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (!PeekProperty(d, t.window, type, after))
        return Fetch::Refused;
    const std::size_t room = t.cap - t.data.Size();
    if (after > room) {
        // The whole value at once tells its size; chunks past an announced
        // size within the bound tell none.
        t.announced = t.incremental ? 0 : after;
        XDeleteProperty(d, t.window, TransferState().property);  // in chunks: asks for the next one
        t.ownerDone = !t.incremental;
        return Fetch::TooLarge;
    }
    data = nullptr;
    if (XGetWindowProperty(d, t.window, TransferState().property, 0, long((after + 3) / 4), True, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return Fetch::Refused;
    const std::size_t bytes = data ? ClientBytes(format, items) : 0;
    empty = bytes == 0;
    if (!empty) {
        t.type = type;
        t.format = format;
    }
    t.ownerDone = !t.incremental || empty;
    if (bytes > room || !CountUnits(t, data, bytes)) {
        XFree(data);
        return Fetch::TooLarge;
    }
    const bool kept = bytes == 0 || t.data.Append(data, bytes);
    if (kept && bytes)
        ObserveWork("chunk", bytes);
    if (data)
        XFree(data);
    return kept ? Fetch::Ok : Fetch::TooLarge;
}

void OnTransferEvent(Display* d, Transfer& t, XEvent& ev)
{
    if (t.finished)
        return;
    if (ev.type == SelectionNotify) {
        if (ev.xselection.property == None) {
            t.ownerDone = true;
            Finish(t, Fetch::Refused);
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, t.window, TransferState().property, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            Finish(t, Fetch::Refused);
            return;
        }
        if (type == TransferState().incrAtom) {
            // The value is a lower bound of the size.
            const unsigned long atLeast =
                data && format == 32 && items == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
            if (data)
                XFree(data);
            t.incremental = true;
            t.announced = atLeast;
            if (atLeast > t.cap) {
                // Refused, but the chunks still come (and go unread).
                XDeleteProperty(d, t.window, TransferState().property);
                XFlush(d);
                Finish(t, Fetch::TooLarge);
                return;
            }
            t.data.Reserve(atLeast);
            // The owner answers: each chunk may now wait longer, and the
            // pace counts from here (a busy machine delays the answer).
            t.step = kAnsweringOwnerTimeout;
            t.started = std::chrono::steady_clock::now();
            t.deadline = t.started + t.step;
            XDeleteProperty(d, t.window, TransferState().property);  // asks for the first chunk
            XFlush(d);
            return;
        }
        if (data)
            XFree(data);
        bool empty = false;
        Finish(t, TakeProperty(d, t, empty));
        return;
    }
    if (ev.type == PropertyNotify && t.incremental && ev.xproperty.atom == TransferState().property &&
        ev.xproperty.state == PropertyNewValue) {
        bool empty = false;
        if (const Fetch taken = TakeProperty(d, t, empty); taken != Fetch::Ok) {
            Finish(t, taken);
            return;
        }
        XFlush(d);  // the deletion asks for the next chunk
        t.deadline = std::chrono::steady_clock::now() + t.step;
        if (empty)
            Finish(t, Fetch::Ok);  // a chunk of length 0 ends the transfer
    }
}

// Takes a step of a transfer given up, without keeping anything: deleting
// the value unread asks for the next chunk. True when the owner did
// something.
bool OnDrainEvent(Display* d, Transfer& t, XEvent& ev)
{
    const Atom property = TransferState().property;
    Atom type = None;
    unsigned long after = 0;
    if (ev.type == SelectionNotify) {
        // A late answer to the request itself.
        if (ev.xselection.property == None) {
            t.ownerDone = true;
            return true;
        }
        PeekProperty(d, t.window, type, after);
        t.incremental = type == TransferState().incrAtom;
        t.ownerDone = !t.incremental;
        XDeleteProperty(d, t.window, property);  // with chunks: asks for the first
        XFlush(d);
        return true;
    }
    if (ev.type != PropertyNotify || !t.incremental || ev.xproperty.atom != property ||
        ev.xproperty.state != PropertyNewValue || !PeekProperty(d, t.window, type, after) || type == None)
        return false;  // not a chunk, or one already taken
    // One of length 0 ends the transfer.
    XDeleteProperty(d, t.window, property);
    XFlush(d);
    t.ownerDone = after == 0;
    return true;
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

// How long the GUI thread waits for the conversion of what a transfer
// brought (tens of milliseconds for a text of ten megabytes).
constexpr std::chrono::seconds kConversionAllowance{60};

// How long the window of an ended transfer is kept for its owner.
constexpr std::chrono::seconds kRetiredWindowKept{5};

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
    };

    void Begin(const std::shared_ptr<FetchJob>& job);
    Window Ask(const std::string& target);
    void Dispatch(XEvent& ev);
    void Step(Active& a, Clock::time_point now);
    void Complete(Active& a, Fetch result);
    void Done(FetchJob& job);
    void StartDrain(Active& a);
    void EndDrain(Active& a);
    void Retire(Window w);
    Clock::time_point NextWake(Clock::time_point now) const;

    void Abandon();

    Display* m_d;
    const std::atomic<bool>& m_lost;  // the connection broke
    std::vector<std::unique_ptr<Active>> m_active;
    std::vector<std::pair<Window, Clock::time_point>> m_retired;
    std::map<Window, int> m_watchedOwners;  // owners of drains, watched for their end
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
    XConvertSelection(m_d, TransferState().clipboardAtom, XInternAtom(m_d, target.c_str(), False),
                      TransferState().property, w, CurrentTime);
    XFlush(m_d);
    return w;
}

void TransferThread::Begin(const std::shared_ptr<FetchJob>& job)
{
    // Asked here, not by the GUI thread: while a large transfer keeps the
    // server busy a round trip can take seconds.
    const Window owner = XGetSelectionOwner(m_d, TransferState().clipboardAtom);
    if (job->owner == None)
        job->owner = owner;
    if (owner == None || owner != job->owner) {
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
    a->nextOwnerCheck = a->t.started + kOwnerCheckInterval;
    job->SetDeadline(a->t.deadline);
    // While the owner answers.
    if (job->learnSource)
        job->source = x11::SourceOfWindowOn(m_d, owner, true);
    m_active.push_back(std::move(a));
}

void TransferThread::Dispatch(XEvent& ev)
{
    if (ev.type == DestroyNotify) {
        // An owner that went away sends nothing more.
        for (auto& a : m_active)
            if (!a->job && a->owner == ev.xdestroywindow.window)
                a->t.ownerDone = true;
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
        Done(*answered);
        return;
    }
    a.ended = true;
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
    if (m_watchedOwners[a.owner]++ > 0)
        return;
    x11::ErrorTrap trap(m_d);
    XSelectInput(m_d, a.owner, StructureNotifyMask);
    if (trap.Sync())
        a.t.ownerDone = true;  // gone already
}

void TransferThread::EndDrain(Active& a)
{
    a.ended = true;
    Retire(a.t.window);
    --TransferState().draining;
    if (--m_watchedOwners[a.owner] > 0)
        return;
    m_watchedOwners.erase(a.owner);
    // May be gone: an error no one waits for.
    XSelectInput(m_d, a.owner, NoEventMask);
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
        // A new owner makes the old one's data worthless.
        const Window owner = XGetSelectionOwner(m_d, TransferState().clipboardAtom);
        a.nextOwnerCheck = Clock::now() + kOwnerCheckInterval;
        if (owner != a.owner) {
            job.ownerGone = owner == None;
            Complete(a, Fetch::OwnerChanged);
        }
        return;  // the round trip may have brought events
    }
    auto deadline = a.t.Deadline();
    if (now >= deadline && !a.t.incremental && now - a.requested < kAnsweringOwnerTimeout) {
        const Look look = LookAtOwner(m_d, a.watch);
        const auto later = Clock::now();
        if (look == Look::AskAgain) {
            // The request may still be answered late: its window is seen
            // to its end as any transfer given up.
            auto old = std::make_unique<Active>();
            old->owner = a.owner;
            old->t.window = a.t.window;
            StartDrain(*old);
            m_active.push_back(std::move(old));
            a.t.window = Ask(job.target);
            a.watch.Asked();
        }
        if (look != Look::GiveUp || job.patient) {
            a.t.deadline = std::min(later + kIdleOwnerLook, a.requested + kAnsweringOwnerTimeout);
            deadline = a.t.Deadline();
        }
    }
    job.SetDeadline(deadline);
    if (Clock::now() >= deadline)
        Complete(a, Fetch::TimedOut);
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
    // Atoms are the server's: the same on every connection.
    static std::once_flag interned;
    std::call_once(interned, [d, &state] {
        char* names[] = {const_cast<char*>("KESTRIVON_SELECTION"), const_cast<char*>("INCR"),
                         const_cast<char*>("CLIPBOARD")};
        Atom atoms[3] = {};
        XInternAtoms(d, names, 3, False, atoms);
        state.property = atoms[0];
        state.incrAtom = atoms[1];
        state.clipboardAtom = atoms[2];
    });
    std::atomic<bool> lost{false};
    x11::BeginWorkerConnection(d, &lost);
    TransferThread(d, lost).Run();
    XCloseDisplay(d);
    x11::EndWorkerConnection(d);
}

// Hands the job to the transfers' thread, starting one when none runs;
// false when the display cannot be reached.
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

// Runs the job on the transfers' thread while the event loop runs here.
Fetch RunFetch(const std::shared_ptr<FetchJob>& job)
{
    if (RefusalState().refused.load()) {
        ++RefusalState().cut;
        return Fetch::Refused;
    }
    // Until the thread takes the request up and sets its own: a busy
    // machine may start it late.
    job->SetDeadline(std::chrono::steady_clock::now() + kAnsweringOwnerTimeout);
    if (!Submit(job))
        return Fetch::Refused;
    // Past the thread's deadline: it ends by itself then, and tells. It
    // moves its deadline on while the owner works; a busy machine may run
    // it late.
    constexpr std::chrono::milliseconds kGrace{1000};
    const bool waited = RunLoopUntil([&] { return job->done.load(); }, [&] { return job->Deadline() + kGrace; });
    if (job->done.load())
        return job->result;
    job->cancel.store(true);
    return waited ? Fetch::TimedOut : Fetch::Refused;
}

// --- The open sequence ----------------------------------------------------

struct Session
{
    std::uint64_t serial = 0;  // tells sequences apart across a nested wait
    bool open = false;
    bool formatsKnown = false;
    bool ownerFailed = false;  // timed out once: fail the rest fast
    bool ownerAnswered = false;  // gave its targets
    bool noAnswer = false;  // a read was given up: the owner stopped answering
    Window owner = None;
    pid_t ownerProcess = 0;
    std::optional<WindowSource> source;
    std::vector<convert::Source> sources;
    std::map<FormatId, Bytes> formatCache;
    std::set<FormatId> failedFormats;
    std::map<FormatId, std::size_t> tooLarge;  // larger than this many bytes
    std::map<FormatId, std::size_t> offeredTooLarge;  // their size as offered, where known
    bool writing = false;
    std::vector<convert::PendingFormat> pending;
};

struct Sessions
{
    Session current;
    std::uint64_t last = 0;
};
Sessions& SessionState();
Session& TheSession(); // the sequence open now, or the last one

Window CurrentOwner()
{
    Display* d = x11::MainDisplay();
    return d ? XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) : None;
}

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
    if (result == Fetch::TimedOut || result == Fetch::OwnerChanged)
        TheSession().ownerFailed = true;
    // An owner that went away mid-read took the clip with it; one replaced
    // by the next copy did not: that clip is read next.
    if (result == Fetch::TimedOut || (result == Fetch::OwnerChanged && job->ownerGone))
        TheSession().noAnswer = true;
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

bool HoldsOwnWrite();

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
        // Not when the clipboard changed hands meanwhile: the next owner's
        // clip is read next. An owner that went away took its clip with it.
        TheSession().noAnswer = fetched == Fetch::TimedOut || job->ownerGone;
    }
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

struct Writes
{
    std::set<Contents*> live;
    Contents* clipboard = nullptr;
    Contents* primary = nullptr;
    std::uint64_t requestsServed = 0;
    std::uint64_t last = 0;
};
Writes& WriteState();

bool HoldsOwnWrite()
{
    // Dropped by the clear callback once another client takes the clipboard.
    return WriteState().clipboard != nullptr;
}

void OnGetContents(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer user)
{
    auto* c = static_cast<Contents*>(user);
    if (!WriteState().live.count(c) || info >= c->offers->size())
        return;
    ++WriteState().requestsServed;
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
    if (WriteState().clipboard == c)
        WriteState().clipboard = nullptr;
    if (WriteState().primary == c)
        WriteState().primary = nullptr;
    if (WriteState().live.erase(c))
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

struct Serve
{
    x11::InputConnection* connection = nullptr;
    std::vector<Serving> serving;
    guint idleCheck = 0;
    std::uint64_t servedInChunks = 0;
};
Serve& ServeState();

std::size_t ServeChunkBytes(Display* d)
{
    long units = XExtendedMaxRequestSize(d);
    if (units <= 0)
        units = XMaxRequestSize(d);
    return std::min<std::size_t>(kServeChunkBytes, std::size_t(units) * 4 - 100);
}

void StopServing(std::size_t i)
{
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
    for (std::size_t i = ServeState().serving.size(); i-- > 0;)
        if (now - ServeState().serving[i].lastTaken > kServeIdle)
            StopServing(i);
    if (!ServeState().serving.empty())
        return G_SOURCE_CONTINUE;
    ServeState().idleCheck = 0;
    return G_SOURCE_REMOVE;
}

void OnServeEvent(XEvent& ev)
{
    if (ev.type != PropertyNotify || ev.xproperty.state != PropertyDelete)
        return;
    for (std::size_t i = 0; i < ServeState().serving.size(); ++i) {
        Serving& s = ServeState().serving[i];
        if (s.requestor != ev.xproperty.window || s.property != ev.xproperty.atom)
            continue;
        Display* d = ServeState().connection->Get();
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
        return WriteState().clipboard;
    if (selection == XA_PRIMARY)
        return WriteState().primary;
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
    if (!c || !WriteState().live.count(c) || r.property == None || !IsOwnWindow(r.owner))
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
    s.type = gdk_x11_get_xatom_by_name_for_display(
        display, offer->type.empty() ? offer->target.c_str() : offer->type.c_str());
    s.offers = c->offers;
    s.bytes = bytes;
    s.lastTaken = std::chrono::steady_clock::now();
    ++WriteState().requestsServed;
    ++ServeState().servedInChunks;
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
    ServeState().serving.push_back(std::move(s));
    if (!ServeState().idleCheck)
        ServeState().idleCheck = g_timeout_add(1000, DropIdleServings, nullptr);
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
    WriteState().live.insert(c);
    // GTK wants a non-null array even for an empty offer.
    static GtkTargetEntry kNoEntry{const_cast<gchar*>(""), 0, 0};
    bool ok = gtk_clipboard_set_with_data(cb, entries.empty() ? &kNoEntry : entries.data(),
                                          guint(entries.size()), OnGetContents, OnClearContents, c);
    if (!ok) {
        if (WriteState().live.erase(c))
            delete c;
        return false;
    }
    current = c;
    return true;
}

// The last write this program made, kept to answer reads of it while the
// clipboard still holds it.
struct Published
{
    std::shared_ptr<std::vector<convert::Offer>> offers;
    std::shared_ptr<const std::vector<convert::PendingFormat>> formats;
    bool ownReadsFromWrite = true;
};
Published& PublishState();

// The contents of this program's write when the clipboard (the owner this
// sequence started with) still holds it; null otherwise.
Contents* OwnWriteRead()
{
    if (!PublishState().ownReadsFromWrite || !WriteState().clipboard || !PublishState().offers ||
        WriteState().clipboard->offers != PublishState().offers || TheSession().owner == None ||
        !IsOwnWindow(TheSession().owner) || CurrentOwner() != TheSession().owner)
        return nullptr;
    return WriteState().clipboard;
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
    const std::uint64_t write = ++WriteState().last;
    bool ok = OfferOn(GDK_SELECTION_CLIPBOARD, offers, WriteState().clipboard, write);
    PublishState().offers = ok ? offers : nullptr;
    PublishState().formats = ok ? kept : nullptr;
    // xterm-like programs paste PRIMARY; failing there is not fatal.
    OfferOn(GDK_SELECTION_PRIMARY, offers, WriteState().primary, write);
    return ok;
}

// --- Change notification --------------------------------------------------

struct Changes
{
    ChangeHandler handler;
    gulong signal = 0;
    GtkClipboard* clipboard = nullptr;
};
Changes& ChangeState();

gboolean DispatchChange(gpointer data)
{
    std::unique_ptr<ChangeInfo> info(static_cast<ChangeInfo*>(data));
    if (ChangeState().handler) {
        ChangeHandler handler = ChangeState().handler;  // may replace itself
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

// The desktop's clipboard: the one object that holds the state above.
class X11Clipboard final : public ClipboardService
{
public:
    bool Open() override;
    bool IsOpen() override;
    bool Close() override;
    std::vector<FormatId> EnumFormats() override;
    bool IsFormatAvailable(FormatId id) override;
    bool GetData(FormatId id, std::vector<std::uint8_t>& out) override;
    ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes) override;
    ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size) override;
    // GetDataUpTo into `out`, or GetDataPlaced into `place`.
    ReadResult ReadFormat(FormatId id, std::size_t maxBytes, Bytes* out, const Placer* place, std::size_t& size);
    bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes,
                          std::size_t& count) override;
    bool OwnerStoppedAnswering() override;
    WindowSource ContentsSource() override;
    bool Empty() override;
    bool SetData(FormatId id, const void* bytes, std::size_t count) override;
    bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes,
                       std::size_t count) override;
    WindowId OwnerWindow() override;
    bool OwnedByThisProgram() override;
    bool WrittenTextReady() override;
    std::uint64_t CurrentOwnWrite() override;
    std::string OwnershipStamp() override;
    bool SetChangeHandler(ChangeHandler handler) override;
    void ReleaseOwnership() override;

    Registry registry;
    Requests requests;
    Transfers transfers;
    Sessions sessions;
    Writes writes;
    Serve serve;
    Published published;
    Changes changes;
};

// Never destroyed: X and GTK may call back into it during static destruction.
X11Clipboard& Desktop()
{
    static X11Clipboard* const clipboard = new X11Clipboard;
    return *clipboard;
}

ClipboardService* g_testClipboard = nullptr;

Registry& RegistryState() { return Desktop().registry; }
Requests& RequestState() { return Desktop().requests; }
Transfers& TransferState() { return Desktop().transfers; }
Sessions& SessionState() { return Desktop().sessions; }
Session& TheSession() { return Desktop().sessions.current; }
Writes& WriteState() { return Desktop().writes; }
Serve& ServeState() { return Desktop().serve; }
Published& PublishState() { return Desktop().published; }
Changes& ChangeState() { return Desktop().changes; }

ClipboardService& Current()
{
    return g_testClipboard ? *g_testClipboard : static_cast<ClipboardService&>(Desktop());
}

} // namespace

ClipboardService& DesktopClipboard()
{
    return Desktop();
}

ClipboardForTesting::ClipboardForTesting(ClipboardService& fake) : m_previous(g_testClipboard)
{
    g_testClipboard = &fake;
}

ClipboardForTesting::~ClipboardForTesting()
{
    g_testClipboard = m_previous;
}

FormatId RegisterFormat(std::string_view name)
{
    if (name.empty())
        return 0;
    std::string key = FoldedName(name);
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    if (const auto it = registry.ids.find(key); it != registry.ids.end())
        return it->second;
    // A stored clip holds the numbers of its formats: they must not depend
    // on which names this run happened to meet first, or the same clip
    // copied again after a restart would not be the same bytes. Only the
    // second of two names with one number (rare among four billion) takes
    // the next free one.
    FormatId id = NumberForFormatName(name);
    while (registry.names.count(id))
        id = id == std::numeric_limits<FormatId>::max() ? kFirstRegistered : id + 1;
    registry.ids.emplace(std::move(key), id);
    registry.names.emplace(id, std::string(name));
    return id;
}

std::size_t RegisteredFormatCount()
{
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    return registry.names.size();
}

std::string RegisteredFormatName(FormatId id)
{
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.names.find(id);
    return it == registry.names.end() ? std::string() : it->second;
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

namespace {

// A format read again in the same sequence is answered from memory when it
// is this small; a larger one is read again rather than copied on the GUI
// thread each time.
constexpr std::size_t kCachedFormatBytes = 1u << 20;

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
    if (!OwnWriteRead() || !PublishState().formats)
        return false;
    const convert::Source* text = nullptr;
    for (const convert::Source& s : TheSession().sources)
        if (s.id == kUnicodeText)
            text = &s;
    // The text target must be the one made from the written text, not a
    // format of the write that happens to carry a text target's name.
    if (!text || text->kind != convert::SourceKind::Utf8Text)
        return false;
    const convert::PendingFormat* written = nullptr;
    for (const convert::PendingFormat& f : *PublishState().formats) {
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

bool X11Clipboard::OwnerStoppedAnswering()
{
    return TheSession().open && TheSession().noAnswer;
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

void SetOwnReadsFromWriteForTesting(bool enabled)
{
    PublishState().ownReadsFromWrite = enabled;
}

bool X11Clipboard::Empty()
{
    if (!TheSession().open)
        return false;
    TheSession().writing = true;
    TheSession().pending.clear();
    return true;
}

bool X11Clipboard::SetData(FormatId id, const void* bytes, std::size_t count)
{
    if (!TheSession().open || !TheSession().writing || !id || (!bytes && count))
        return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    Bytes data(p, p + count);
    for (convert::PendingFormat& f : TheSession().pending) {
        if (f.id == id) {
            f = convert::PendingFormat{id, std::move(data)};
            return true;
        }
    }
    TheSession().pending.push_back(convert::PendingFormat{id, std::move(data)});
    return true;
}

bool X11Clipboard::SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes,
                                 std::size_t count)
{
    if (id != kUnicodeText || !owner || !bytes)
        return SetData(id, bytes, count);
    if (!TheSession().open || !TheSession().writing)
        return false;
    convert::PendingFormat shared(id, {});
    shared.owner = std::move(owner);
    shared.shared = bytes;
    shared.sharedSize = count;
    for (convert::PendingFormat& f : TheSession().pending) {
        if (f.id == id) {
            f = std::move(shared);
            return true;
        }
    }
    TheSession().pending.push_back(std::move(shared));
    return true;
}

WindowId X11Clipboard::OwnerWindow()
{
    return CurrentOwner();
}

bool X11Clipboard::OwnedByThisProgram()
{
    return IsOwnWindow(CurrentOwner());
}

bool X11Clipboard::WrittenTextReady()
{
    return convert::EarlyUtf8Running() == 0;
}

std::uint64_t X11Clipboard::CurrentOwnWrite()
{
    // The clear callback comes from the loop: a client that took the
    // clipboard a moment ago may not have been noticed yet.
    if (!WriteState().clipboard || !OwnedByThisProgram())
        return 0;
    return WriteState().clipboard->write;
}

std::string X11Clipboard::OwnershipStamp()
{
    if (HoldsOwnWrite()) {
        if (const Window owner = CurrentOwner(); IsOwnWindow(owner))
            return std::to_string(owner) + std::string(kOwnWriteMark) + std::to_string(WriteState().last);
    }
    auto job = std::make_shared<FetchJob>();
    job->target = "TIMESTAMP";
    job->cap = sizeof(long);
    job->notOwnProcess = true;
    const Fetch fetched = RunFetch(job);
    const Window owner = job->ownerKnown.load() ? job->owner : None;
    if (owner == None)
        return {};
    std::string stamp = std::to_string(owner);
    if (job->ownProcess && IsOwnWindow(owner)) {
        stamp += std::string(kOwnWriteMark) + std::to_string(WriteState().last);
        return stamp;
    }
    // Only a 32-bit INTEGER is a time. xclip answers every target with the
    // copied data, which must never end up in a stamp that is saved: such
    // an owner is told by its window and process.
    if (fetched == Fetch::Ok && job->type == XA_INTEGER && job->format == 32 && !job->incremental &&
        job->data.size() == sizeof(long)) {
        unsigned long value = 0;
        std::memcpy(&value, job->data.data(), sizeof value);
        stamp += std::string(kOwnerTimeMark) + std::to_string(std::uint32_t(value));
    } else if (job->ownerProcess > 0) {
        // The server hands a window's id to the next client once its own
        // has gone: two runs of xclip are told apart by their processes.
        stamp += std::string(kOwnerProcessMark) + std::to_string(job->ownerProcess);
    }
    return stamp;
}

bool IsOwnershipStamp(std::string_view stamp)
{
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t colon = stamp.find(':');
    if (colon == std::string_view::npos)
        return digits(stamp);
    const std::string_view rest = stamp.substr(colon);
    for (const std::string_view mark : {kOwnerTimeMark, kOwnWriteMark, kOwnerProcessMark})
        if (rest.starts_with(mark))
            return digits(stamp.substr(0, colon)) && digits(rest.substr(mark.size()));
    return false;
}

bool X11Clipboard::SetChangeHandler(ChangeHandler handler)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    ChangeState().handler = std::move(handler);
    if (ChangeState().handler && !ChangeState().signal) {
        ChangeState().clipboard = cb;
        ChangeState().signal = g_signal_connect(cb, "owner-change", G_CALLBACK(OnOwnerChange), nullptr);
        // GTK asks the server for change notices when it makes the
        // clipboard object but leaves the request in its output buffer: a
        // change before anything else flushes the connection went unseen.
        gdk_display_sync(gtk_clipboard_get_display(cb));
    } else if (!ChangeState().handler && ChangeState().signal) {
        g_signal_handler_disconnect(ChangeState().clipboard, ChangeState().signal);
        ChangeState().signal = 0;
        ChangeState().clipboard = nullptr;
    }
    return true;
}

std::uint64_t DataRequestsServed()
{
    return WriteState().requestsServed;
}

std::uint64_t TransfersServedInChunks()
{
    return ServeState().servedInChunks;
}

std::size_t ChunkedTransfersOpenForTesting()
{
    return ServeState().serving.size();
}

void X11Clipboard::ReleaseOwnership()
{
    if (WriteState().clipboard)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD))
            gtk_clipboard_clear(cb);
    if (WriteState().primary)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_PRIMARY))
            gtk_clipboard_clear(cb);
}

// The functions route to the desktop's clipboard, or to a test's.
bool Open() { return Current().Open(); }
bool IsOpen() { return Current().IsOpen(); }
bool Close() { return Current().Close(); }
std::vector<FormatId> EnumFormats() { return Current().EnumFormats(); }
bool IsFormatAvailable(FormatId id) { return Current().IsFormatAvailable(id); }
bool GetData(FormatId id, std::vector<std::uint8_t>& out) { return Current().GetData(id, out); }
ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    return Current().GetDataUpTo(id, out, maxBytes);
}
ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size)
{
    return Current().GetDataPlaced(id, maxBytes, place, size);
}

ReadResult ClipboardService::GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place,
                                           std::size_t& size)
{
    size = 0;
    std::vector<std::uint8_t> bytes;
    const ReadResult result = GetDataUpTo(id, bytes, maxBytes);
    if (result != ReadResult::Ok)
        return result;
    std::shared_ptr<std::uint8_t> memory = place(bytes.size());
    if (!memory)
        return ReadResult::Failed;
    if (!bytes.empty())
        std::memcpy(memory.get(), bytes.data(), bytes.size());
    size = bytes.size();
    return ReadResult::Ok;
}

void SetWorkObserverForTesting(WorkObserver observer)
{
    std::lock_guard lock(WorkObserverState().mutex);
    WorkObserverState().observer = std::move(observer);
}
bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes, std::size_t& count)
{
    return Current().GetOwnSharedText(owner, bytes, count);
}
bool OwnerStoppedAnswering() { return Current().OwnerStoppedAnswering(); }
WindowSource ContentsSource() { return Current().ContentsSource(); }

WindowSource ClipboardService::ContentsSource()
{
    return SourceOfWindow(OwnerWindow());
}
std::size_t TransfersDrainingForTesting() { return TransferState().draining.load(); }
void RefuseReads(bool refuse)
{
    RefusalState().refused.store(refuse);
    // The GUI thread's wait is woken here, and the transfers' thread, which
    // then ends its drains.
    g_main_context_wakeup(nullptr);
    Transfers& state = TransferState();
    std::lock_guard lock(state.mutex);
    if (state.wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t woken = write(state.wake, &one, sizeof one);
    }
}
std::uint64_t ReadsCut() { return RefusalState().cut.load(); }
bool ReadRunning() { return RefusalState().loopsRunning > 0; }
bool Empty() { return Current().Empty(); }
bool SetData(FormatId id, const void* bytes, std::size_t count) { return Current().SetData(id, bytes, count); }
bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes, std::size_t count)
{
    return Current().SetSharedData(id, std::move(owner), bytes, count);
}
WindowId OwnerWindow() { return Current().OwnerWindow(); }
bool OwnedByThisProgram() { return Current().OwnedByThisProgram(); }
bool WrittenTextReady() { return Current().WrittenTextReady(); }
std::uint64_t CurrentOwnWrite() { return Current().CurrentOwnWrite(); }
std::string OwnershipStamp() { return Current().OwnershipStamp(); }
bool SetChangeHandler(ChangeHandler handler) { return Current().SetChangeHandler(std::move(handler)); }
void ReleaseOwnership() { Current().ReleaseOwnership(); }

} // namespace platform::clipboard
