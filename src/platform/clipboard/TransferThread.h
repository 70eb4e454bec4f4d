#pragma once

// The transfers' thread. GTK takes a target whole, however large, before it hands it over, and a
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

#include "platform/Clipboard.h"
#include "platform/clipboard/Transfer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::clipboard::detail {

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
    // Refused or OwnerChanged: the owner asked for went away before it was
    // done, or another copy took the clipboard before the request could go
    // to it (`overtaken`).
    bool ownerGone = false;
    bool overtaken = false;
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

// Targets of one owner considered at most: programs offer a few dozen, and
// each accepted format costs a read.
inline constexpr std::size_t kMaxTargets = 128;

// Hands the job to the transfers' thread, starting one when none runs;
// false when the display cannot be reached.
bool Submit(const std::shared_ptr<FetchJob>& job);

// Wakes the transfers' thread (when one runs) to look at the refusal.
void WakeTransfers();

} // namespace platform::clipboard::detail
