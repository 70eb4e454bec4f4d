#pragma once

// The capture of one history (CaptureService keeps one per history that
// joined it): one clipboard change becomes a stored clip, or the reason why
// not. It reads through a clip source with the capture filter, stores
// through a clip store and tells an observer what happened; the history tab
// only shows the result. Its waits (the capture delay, retries while another
// program holds the database) run on timers, so the thread that drives it
// never sleeps. A clip that meets a busy database is kept and stored in
// order once the database is free again. Clips read faster than the store
// writes them wait in memory; once they fill what they may take, the next
// change is read only when the store has taken one of them (the clipboard
// keeps the newest copy meanwhile), so no clip read is dropped while the
// history can be written. One thread only.

#include "core/clips/ClipData.h"
#include "core/util/Clock.h"
#include "core/capture/CaptureTimer.h"
#include "core/history/HistoryTabRules.h"
#include "platform/Clipboard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <algorithm>

class MyClipboardBaseFormatFilter;

namespace capture {

// A clip read from the clipboard with a text of at least this many bytes is
// described (its description and title made) by the store, away from the
// capturing thread: for a text of tens of megabytes that takes seconds. So
// is a picture whose PNG is that large: describing it may decode it.
inline constexpr std::size_t kDescribeInStoreBytes = 1u << 20;
// The clip is such a text or picture and still has no description.
bool LeftToDescribe(const MCContentData& clip);

// Exchanges two clips without copying their texts (a text clip's
// description may hold tens of megabytes, and wxString has no move).
void SwapClips(MCContentData& a, MCContentData& b);

// Where clips come from: the desktop clipboard, or a fake in tests.
class ClipSource
{
public:
    virtual ~ClipSource() = default;
    // Fills `clip` with what `filter` (may be null) accepts of the clipboard
    // now; false when nothing was accepted.
    virtual bool Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip) = 0;
    // Tells this taking of the clipboard from others without reading it
    // (empty: nobody owns it, or the source cannot tell).
    virtual std::string Ownership() { return {}; }
    // The formats the last Read left out for being over the per-format size
    // limit, named as the user knows them.
    virtual std::vector<wxString> LeftOutForSize() const { return {}; }
    // The last Read left the whole clip out because its text was over the
    // text limit.
    virtual bool TextOverLimit() const { return false; }
    // The size of that text as copied (UTF-8 bytes); 0 when its owner did
    // not tell.
    virtual std::size_t TextOverLimitSize() const { return 0; }
    // The last Read gave up on (part of) the clip: its owner stopped
    // answering.
    virtual bool OwnerStoppedAnswering() const { return false; }
    // The last Read was cut short as the program closes down: the clip it
    // was taking is lost.
    virtual bool CutShort() const { return false; }
    // The last Read could not ask for (all of) the clip: another copy took
    // the clipboard first.
    virtual bool ReadOvertaken() const { return false; }
};

// What the history list shows of a stored clip, as its row was written.
struct ListRow
{
    wxString title;
    int type = 0;
    wxString url;
};

struct StoreAnswer
{
    enum Status { Stored, Repeat, Busy, Failed } status = Failed;
    // Busy because the file cannot be written now (its folder turned
    // read-only), not because another program holds it.
    bool readOnly = false;
    std::int32_t id = -1;
    wxString error;
    // Stored away from the calling thread: the new row as the list shows
    // it, so the list need not read it back (for a text of many megabytes,
    // through all of its pages).
    std::optional<ListRow> row;
};

// Busy: another connection holds the database; nothing was deleted.
enum class RemoveAnswer { Removed, Left, Busy };

// The answer of a clip begun with ClipStore::BeginAdd.
struct BegunAnswer : StoreAnswer
{
    // Set when the store also dealt with the row the clip replaces.
    std::optional<RemoveAnswer> replaced;
    // Busy from FinishAdd: the clip, given back.
    std::shared_ptr<MCContentData> unstored;
    // Busy from AbandonAdd: its row was still going in as the program ended
    // and may yet have gone in; only the file can tell.
    bool unsettled = false;
};

// Where clips go: the history database, or a fake in tests.
class ClipStore
{
public:
    virtual ~ClipStore() = default;
    // Must not wait for a lock held elsewhere: Busy instead, nothing written.
    virtual StoreAnswer Add(const MCContentData& clip, bool testDuplicates) = 0;
    // Deletes a clip that a burst's end replaces (a starred one stays); must
    // not wait for a lock held elsewhere either.
    virtual RemoveAnswer Remove(std::int32_t id) = 0;
    // False while the file cannot be written at all (its folder turned
    // read-only): an attempt now would be in vain.
    virtual bool Writable() { return true; }

    // A clip may be stored away from the calling thread: true when the
    // store took it (`clip` is then moved from) and will answer through
    // PollAdd; false when it is to be stored with Add. One at a time.
    // `replaces`: the row of a burst's first clip that the store may remove
    // once this one is stored (-1: none).
    virtual bool BeginAdd(MCContentData& /*clip*/, bool /*testDuplicates*/, std::int32_t /*replaces*/)
    {
        return false;
    }
    // The answer of the clip begun, once there: Stored, Repeat or Failed.
    // Nothing while the work runs; Busy (not final) while another program
    // holds the database and the store keeps trying.
    virtual std::optional<BegunAnswer> PollAdd() { return std::nullopt; }
    // Ends the clip begun: waits for its answer (with `waitForLock`, one
    // more attempt at most while the database is held; without, none that
    // would wait for a lock held elsewhere): Busy then. Nothing when none
    // runs.
    virtual std::optional<BegunAnswer> FinishAdd(bool /*waitForLock*/ = true) { return PollAdd(); }
    // Ends the clip begun without waiting for its work, as the program
    // ends: Stored only when its row was already committed, else Busy (or
    // Repeat; unsettled while its row still goes in). Nothing when none
    // runs.
    virtual std::optional<BegunAnswer> AbandonAdd() { return FinishAdd(false); }
    // The highest row id the history file holds: a clip the store takes
    // from now on gets a higher one. -1: not known.
    virtual std::int64_t LastRowId() { return -1; }
};

enum class Outcome
{
    Stored,   // id is the new clip
    Off,      // monitoring off and no Smart Capture, or no store open
    Empty,    // nothing acceptable on the clipboard
    Repeat,   // a repeat of a recent clip
    Queued,   // the database is busy: kept, stored later
    Failed,   // the store refused it; error says why when it can
    Replaced, // replacedId, the first clip of an ended burst, was removed late
    Storing,  // the clip is being written away from this thread; its answer follows
};

struct Result
{
    Outcome outcome = Outcome::Off;
    std::int32_t id = -1;
    // The first clip of the burst whose end this clip is; it was removed
    // (with Replaced: removed once the database was free again).
    std::int32_t replacedId = -1;
    bool smart = false;
    bool initial = false;
    // Something was read from the clipboard (the capture sound plays).
    bool read = false;
    // Queued: a retry found the database still busy (told once while it
    // stays so).
    bool stillBusy = false;
    // stillBusy: the file cannot be written now, rather than being held.
    bool readOnly = false;
    wxString error;
    // Stored: the new row, when the store told it (see StoreAnswer::row).
    std::optional<ListRow> row;
    // The formats of the clip read (or of the clipboard, when nothing was
    // left: Empty) that were over the per-format size limit and left out.
    std::vector<wxString> leftOutForSize;
    // Nothing was kept: the clip's text was over the text limit, copied with
    // this many bytes (0: not told).
    bool textOverLimit = false;
    std::size_t textOverLimitSize = 0;
    // Kept clips dropped, the oldest first, since the last result told: the
    // history could not be written and they took all the memory allowed.
    std::size_t dropped = 0;
    // Changes never read: another copy took their place on the clipboard
    // while the capture waited to read them (out the capture delay, behind
    // a read still running, or for the store to take a kept clip), or as
    // their read began.
    std::size_t notRead = 0;
    // The read of the clip (or of some of its formats) was given up: the
    // program that held it stopped answering.
    bool ownerStoppedAnswering = false;
};

struct CaptureOptions
{
    bool monitor = true;
    std::int64_t delayMs = 20;
};

class ClipCapture
{
public:
    using Observer = std::function<void(const Result&)>;
    using OptionsSource = std::function<CaptureOptions()>;

    // Retry interval while another program holds the database.
    static constexpr int kBusyRetryMs = 500;
    // Memory that clips kept for a busy or closed database, or waiting for
    // the store to take them, may take together. Past it, while the
    // history cannot be written, the oldest go (the newest one always
    // stays); while it can, no change is read until there is room again.
    static constexpr std::size_t kKeptBytesLimit = std::size_t(64) << 20;
    // A delayed capture that falls due while a read still runs.
    static constexpr int kReadRunningRetryMs = 20;

    // `clock` (Smart Capture's) must outlive the service, as must one set later.
    ClipCapture(ClipSource& source, OptionsSource options, Clock& clock,
                const TimerFactory& timers = &MakeEventLoopTimer);
    ~ClipCapture();
    ClipCapture(const ClipCapture&) = delete;
    ClipCapture& operator=(const ClipCapture&) = delete;

    // Null while the history is closed or locked: changes are ignored and
    // clips still kept for a busy database are dropped with it, unless
    // `keepClips`: then they wait, in order, for the next store that is
    // also set with it (the same history opened again). A clip being
    // written away from this thread is waited for first: it goes into the
    // store it was begun with or, when that store cannot take it (the file
    // held elsewhere), is kept first in line with `keepClips`.
    void SetStore(ClipStore* store, bool keepClips = false);
    void SetFilter(MyClipboardBaseFormatFilter* filter) { m_filter = filter; }
    void SetObserver(Observer observer) { m_observer = std::move(observer); }
    void SetClock(Clock& clock) { m_clock = &clock; }

    // The next change within 1000 ms of `tick` is captured even while
    // monitoring is off, and stored even when it repeats a recent clip.
    void ArmSmartCapture(std::uint32_t tick) { m_smart.Arm(tick); }
    // The next capture skips the duplicate test.
    void SkipDuplicateTestOnce() { m_skipDuplicateTest = true; }

    // The taking of the clipboard last seen while monitoring was off (see
    // ClipSource::Ownership); empty once a later change was seen. What it
    // holds is never captured, not even at the next start: the caller keeps
    // it from one run to the next.
    const std::string& Unmonitored() const { return m_unmonitored; }
    // A saved value of an older form (it could hold bytes of the copy) is
    // not taken.
    void SetUnmonitored(std::string ownership)
    {
        m_unmonitored = platform::clipboard::IsOwnershipStamp(ownership) ? std::move(ownership) : std::string();
    }

    // The program closes down: changes are ignored from now on and the one
    // waiting for its delay (or for room) is dropped, and counted as lost;
    // clips read already are still stored (see Finish). Resume takes changes
    // again.
    void Stop();
    void Resume()
    {
        m_stopped = false;
        m_cutReads = 0;
        m_unreadAtStop = 0;
    }

    // A clipboard change: decided now, read after the capture delay.
    // burstEnd: the state a burst of changes ended in (replaces the clip
    // stored for the burst's first change).
    void OnChange(bool burstEnd);
    // Decides and reads at once; the result also goes to the observer.
    Result CaptureNow(bool initial = false);

    // As the history goes, on this thread: the clip being stored is waited
    // for and kept clips are written in order, none of it waiting for a lock
    // held elsewhere. As the program ends (`abandon`) nothing is waited for
    // any more: the clip being written is given up unless its row is already
    // being committed, and kept clips stay unstored. Returns how many clips
    // could not be stored, a read the close-down cut short among them; the
    // store is let go.
    std::size_t Finish(bool abandon = false);
    // Of those, the one whose row was still going in as Finish gave it up
    // (0 or 1): it went in when the file holds a row above
    // UnsettledAfterId().
    std::size_t Unsettled() const { return m_unsettled; }
    std::int64_t UnsettledAfterId() const { return m_unsettledAfterId; }

    // What the program would lose of this history if it ended now: a change
    // not read yet, the clip being read, the one being written and those
    // kept in memory, and those dropped or never read that no result has
    // told yet. A clip of them stored later gets a row id above `lastRowId`
    // (-1: not known).
    struct AtRisk
    {
        std::size_t clips = 0;
        std::int64_t lastRowId = -1;
    };
    AtRisk ClipsAtRisk() const;
    // Clips are on their way into the store: one being written, or kept ones
    // it may take. While the store answers that it cannot take them now
    // (another program holds the file), only with `blockedToo`; never while
    // it cannot be written at all.
    bool StoringClips(bool blockedToo) const;
    // The store's last answer: it cannot take clips now.
    bool Blocked() const { return m_blocked; }

    // How often the answer of a clip stored away from this thread is looked
    // for: part of the time from copy to row.
    static constexpr int kWritePollMs = 2;

    bool IsCapturePending() const { return m_delay->IsRunning() || m_waitingForRoom; }
    // A change waits to be read until the store has taken a kept clip.
    bool IsWaitingForRoom() const { return m_waitingForRoom; }
    // Clips waiting for a busy database, the one being written among them
    // while it waits.
    std::size_t KeptForBusyDatabase() const { return m_kept.size() + (m_writing && m_writing->busy ? 1 : 0); }
    // Memory the kept clips take, and how many older ones were dropped to
    // stay within the limit since clips began to be kept (0 once all kept
    // clips are stored).
    std::size_t KeptBytes() const;
    std::size_t DroppedKept() const { return m_droppedKept; }
    // The clips kept now wait for a file that cannot be written rather than
    // for one held elsewhere (as last told).
    bool KeptForReadOnlyFile() const { return m_toldBusy && m_toldReadOnly; }
    void SetKeptBytesLimit(std::size_t bytes) { m_keptBytesLimit = bytes; }
    std::size_t KeptBytesLimit() const { return m_keptBytesLimit; }
    // A clip is being written away from this thread; later clips wait
    // behind it.
    bool IsWritingClip() const { return m_writing.has_value(); }
    // First clips of ended bursts still to be removed.
    std::size_t RemovalsForBusyDatabase() const { return m_removeLater.size(); }

private:
    struct Request
    {
        bool smart = false;
        bool burstEnd = false;
        bool skipDuplicateTest = false;
    };
    struct Kept
    {
        MCContentData clip;
        bool testDuplicates = true;
        bool smart = false;
        std::int32_t replaces = -1; // the burst's first clip, when it ends one
        bool opensBurst = false;    // a burst's end may come to replace it
    };

    // What the answer of the clip being written is told with.
    struct Writing
    {
        bool smart = false;
        std::int32_t replaces = -1;
        bool opensBurst = false;
        bool busy = false;
        bool testDuplicates = true;
    };
    // Ends the clip being stored away from this thread (see
    // ClipStore::FinishAdd) and tells its answer; true when it was not
    // stored and came back as `unstored`.
    bool FinishWriting(std::shared_ptr<MCContentData>& unstored, bool waitForLock = true, bool abandon = false);
    // m_burstFirst and Kept::replaces while the burst's first clip is still
    // being stored (away from this thread, or kept for a busy database).
    static constexpr std::int32_t kFirstBeingStored = -2;
    // The burst's first clip, stored late, becomes `first` (-1: not stored)
    // for the clips of its burst that wait behind it.
    void ResolveFirst(std::int32_t first);

    // Smart Capture and monitoring; false when nothing is to be captured.
    bool Admit(Request& request);
    // Reads the pending change now, or once the kept clips leave room for it.
    void ReadPending();
    // The history cannot take clips now, or the kept ones leave room.
    bool RoomToRead() const { return m_blocked || KeptBytes() < m_keptBytesLimit; }
    // A change waiting for room is read once there is.
    void ResumeWaitingRead();
    // The store's answer: the history cannot be written now (held
    // elsewhere, read-only, closed), or it could.
    void SetBlocked(bool blocked);
    Result Capture(const Request& request, bool initial);
    Result StoreOne(MCContentData& clip, bool testDuplicates, bool smart, std::int32_t replaces, bool opensBurst);
    // Removes the burst's first clip that `result` replaces, or keeps its id
    // for later while the database is held elsewhere.
    void RemoveReplaced(std::int32_t id, Result& result);
    void RetryRemovals();
    void OnDelay();
    void RetryKept();
    // Hands a clip to the store's worker; false when the store keeps it
    // for Add.
    bool BeginWriting(MCContentData& clip, bool testDuplicates, bool smart, std::int32_t replaces, bool opensBurst);
    void OnWritePoll();
    // A queued clip's answer; a busy one is never passed.
    static Result Answered(const StoreAnswer& answer, bool smart);
    // Tells a final answer of a clip once the row it replaces went and its
    // burst knows its first clip; `replaced`: what the store already did
    // with that row (nothing: it is removed here).
    void Conclude(const StoreAnswer& answer, bool smart, std::int32_t replaces, bool opensBurst,
                  std::optional<RemoveAnswer> replaced = std::nullopt);
    // Kept clips past the memory limit go, the oldest first, while the
    // history cannot be written; counted for the next result told.
    void DropOldestKept();
    // The tab hears once that clips wait for a database held elsewhere, or
    // for one that cannot be written; again when the reason changes.
    void TellBusyOnce(bool readOnly = false);
    // A change while monitoring is off: its taking is remembered.
    void NoteUnmonitored();
    // The read of `result` got nothing: another copy took the clipboard
    // first.
    void NoteOvertaken(Result& result);
    void Tell(Result result);

    ClipSource& m_source;
    OptionsSource m_options;
    Clock* m_clock;
    ClipStore* m_store = nullptr;
    MyClipboardBaseFormatFilter* m_filter = nullptr;
    Observer m_observer;
    SmartCaptureGate m_smart;
    bool m_skipDuplicateTest = false;

    std::unique_ptr<OneShotTimer> m_delay;
    Request m_pending;
    std::unique_ptr<OneShotTimer> m_retry;
    std::unique_ptr<OneShotTimer> m_poll;
    std::optional<Writing> m_writing;
    std::deque<Kept> m_kept;
    std::size_t m_keptBytesLimit = kKeptBytesLimit;
    std::size_t m_droppedKept = 0;
    std::size_t m_droppedUntold = 0;
    // The last answer of the store was Busy: what it keeps waits for a lock
    // held elsewhere or a file that cannot be written.
    bool m_blocked = false;
    bool m_waitingForRoom = false;
    // The change waiting to be read has waited for a read before it to end.
    bool m_behindRead = false;
    // The last read found the clipboard taken by another copy before it
    // could ask for anything: unless that copy ends the same burst, the
    // change was never read. Decided by the next change.
    bool m_overtaken = false;
    std::size_t m_notRead = 0;
    std::vector<std::int32_t> m_removeLater;
    // The clip stored for the first change of the burst now running.
    std::int32_t m_burstFirst = -1;
    bool m_capturing = false;
    bool m_stopped = false;
    // Reads the close-down cut short: their clips are lost.
    std::size_t m_cutReads = 0;
    // Changes the close-down dropped before they were read.
    std::size_t m_unreadAtStop = 0;
    std::size_t m_unsettled = 0;
    std::int64_t m_unsettledAfterId = -1;
    // Changes not read, nor told lost yet: the one waiting for its delay or
    // for room, and those another copy replaced meanwhile.
    std::size_t UnreadChanges() const;
    bool m_toldBusy = false;
    bool m_toldReadOnly = false;
    std::string m_unmonitored;
};

} // namespace capture
