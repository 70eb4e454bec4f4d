#include "core/capture/ClipCapture.h"

#include <utility>

namespace capture {

bool LeftToDescribe(const MCContentData& clip)
{
    if (!clip.description.empty())
        return false;
    if (clip.type == ClipTypeImage) {
        for (const char* name : {kFormatPng, kFormatImagePng})
            if (const MCFormatDataPtr png = clip.GetFormat(GetFormatIdFromName(name));
                png && png->GetSize() >= kDescribeInStoreBytes)
                return true;
        return false;
    }
    if (clip.type != ClipTypeText && clip.type != ClipTypeRtf && clip.type != ClipTypeHtml)
        return false;
    const MCFormatDataPtr text = clip.GetFormat(CF_UNICODETEXT);
    return text && text->GetSize() >= kDescribeInStoreBytes;
}

void SwapClips(MCContentData& a, MCContentData& b)
{
    a.formats.swap(b.formats);
    std::swap(a.id, b.id);
    a.title.swap(b.title);
    a.appname.swap(b.appname);
    a.apptitle.swap(b.apptitle);
    a.url.swap(b.url);
    a.description.swap(b.description);
    std::swap(a.type, b.type);
    std::swap(a.created, b.created);
    std::swap(a.datasize, b.datasize);
    std::swap(a.data, b.data);
}

ClipCapture::ClipCapture(ClipSource& source, OptionsSource options, Clock& clock, const TimerFactory& timers)
    : m_source(source), m_options(std::move(options)), m_clock(&clock)
{
    const TimerFactory& make = timers ? timers : TimerFactory(&MakeEventLoopTimer);
    m_delay = make([this] { OnDelay(); });
    m_retry = make([this] { RetryKept(); });
    m_poll = make([this] { OnWritePoll(); });
}

ClipCapture::~ClipCapture() = default;

void ClipCapture::SetStore(ClipStore* store, bool keepClips)
{
    if (store == m_store)
        return;
    // The clip being written goes in before the store changes; one that
    // cannot (the file held elsewhere) is kept first in line. A clip that
    // is kept needs no wait for that lock on this thread; one that would be
    // dropped gets its last attempt.
    std::shared_ptr<MCContentData> unstored;
    const std::optional<Writing> writing = m_writing;
    if (FinishWriting(unstored, !keepClips) && unstored && keepClips) {
        m_kept.push_front(Kept{MCContentData(), writing->testDuplicates, writing->smart,
                               writing->replaces > 0 ? writing->replaces : -1, writing->opensBurst});
        SwapClips(m_kept.front().clip, *unstored);
        m_blocked = true;
        DropOldestKept();
    }
    m_store = store;
    m_delay->Stop();
    m_retry->Stop();
    m_poll->Stop();
    m_writing.reset();
    m_burstFirst = -1;
    m_toldBusy = false;
    // The new store answers for itself; a change waiting for room went with
    // the old one, as one waiting for the delay does.
    m_blocked = false;
    m_waitingForRoom = false;
    m_behindRead = false;
    m_overtaken = false;
    m_notRead = 0;
    if (!keepClips) {
        m_kept.clear();
        m_removeLater.clear();
        m_droppedKept = 0;
        return;
    }
    // Stored from the event loop: the caller is still setting the history up.
    if (m_store && (!m_kept.empty() || !m_removeLater.empty()))
        m_retry->Start(1);
    if (m_droppedUntold > 0) {
        Result dropped;
        dropped.outcome = Outcome::Queued;
        Tell(dropped);
    }
}

bool ClipCapture::Admit(Request& request)
{
    // Taken at the change, not after the delay: the gate is for this change.
    request.smart = m_smart.Take(m_clock->TickMs());
    return CaptureAllowed(request.smart, m_options().monitor);
}

void ClipCapture::Stop()
{
    if (!m_stopped)
        m_unreadAtStop = UnreadChanges();
    m_stopped = true;
    m_delay->Stop();
    m_pending = {};
    m_waitingForRoom = false;
    m_notRead = 0;
    m_behindRead = false;
    m_overtaken = false;
}

std::size_t ClipCapture::UnreadChanges() const
{
    if (m_stopped)
        return m_unreadAtStop;
    return ((m_store && m_delay->IsRunning()) || m_waitingForRoom ? 1 : 0) + m_notRead;
}

void ClipCapture::OnChange(bool burstEnd)
{
    if (m_stopped)
        return;
    if (!m_store) {
        if (!m_options().monitor) {
            NoteUnmonitored();
            Tell(Result{});
        }
        return;
    }
    Request request;
    request.burstEnd = burstEnd;
    if (!Admit(request)) {
        NoteUnmonitored();
        Tell(Result{});
        return;
    }
    // What was seen while monitoring was off is no longer on the clipboard.
    m_unmonitored.clear();
    if (std::exchange(m_overtaken, false) && !burstEnd)
        ++m_notRead;
    if (!burstEnd)
        m_burstFirst = -1; // a new burst begins
    if (m_delay->IsRunning() || m_waitingForRoom) {
        // The capture already waiting reads the newest state for both. The
        // change it waits for (out its delay, behind a read still running,
        // or for room) that a new copy, not the end of the same burst,
        // replaces on the clipboard is never read.
        if (!burstEnd)
            ++m_notRead;
        m_pending.smart = m_pending.smart || request.smart;
        m_pending.burstEnd = m_pending.burstEnd && request.burstEnd;
        return;
    }
    const std::int64_t delay = m_options().delayMs;
    m_pending = request;
    m_behindRead = m_capturing;
    if (delay <= 0 && !m_capturing) {
        ReadPending();
        return;
    }
    m_delay->Start(int(std::min<std::int64_t>(std::max<std::int64_t>(delay, 1), 60000)));
}

void ClipCapture::OnDelay()
{
    if (m_capturing) {
        // A read of the owner is still running the event loop.
        m_behindRead = true;
        m_delay->Start(kReadRunningRetryMs);
        return;
    }
    ReadPending();
}

void ClipCapture::ReadPending()
{
    // A clip read now would have to drop one read before it, or take
    // memory without bound: the clipboard keeps it until the store has
    // taken a kept clip.
    if (!RoomToRead()) {
        m_waitingForRoom = true;
        return;
    }
    m_waitingForRoom = false;
    m_behindRead = false;
    const Request request = m_pending;
    m_pending = {};
    Capture(request, false);
}

void ClipCapture::ResumeWaitingRead()
{
    // Read from the event loop, as after the capture delay.
    if (m_waitingForRoom && !m_stopped && m_store && RoomToRead() && !m_delay->IsRunning())
        m_delay->Start(1);
}

void ClipCapture::SetBlocked(bool blocked)
{
    m_blocked = blocked;
    // Clips read now are kept as under any lock, the oldest dropped (and
    // told) past the memory limit: waiting could take as long as the lock.
    if (blocked)
        ResumeWaitingRead();
}

Result ClipCapture::CaptureNow(bool initial)
{
    if (m_stopped) {
        Result off;
        off.initial = initial;
        Tell(off);
        return off;
    }
    Request request;
    const bool admitted = m_store && Admit(request);
    // Still the clipboard seen while monitoring was off (or now seen so):
    // not captured.
    const bool unmonitored = !admitted ? !m_options().monitor && !request.smart
                                       : initial && !m_unmonitored.empty() && m_source.Ownership() == m_unmonitored;
    if (!admitted || unmonitored) {
        if (unmonitored && !admitted)
            NoteUnmonitored();
        Result off;
        off.initial = initial;
        Tell(off);
        return off;
    }
    m_unmonitored.clear();
    m_burstFirst = -1;
    return Capture(request, initial);
}

Result ClipCapture::Capture(const Request& request, bool initial)
{
    Result result;
    result.smart = request.smart;
    result.initial = initial;
    result.notRead = std::exchange(m_notRead, 0);
    if (!m_store || m_capturing) {
        Tell(result);
        return result;
    }
    MCContentData clip;
    m_capturing = true;
    const bool read = m_source.Read(m_filter, clip);
    m_capturing = false;
    if (!read && m_source.CutShort())
        ++m_cutReads;
    if (!m_store) { // the history closed while the owner answered
        Tell(result);
        return result;
    }
    result.leftOutForSize = m_source.LeftOutForSize();
    result.textOverLimit = m_source.TextOverLimit();
    result.textOverLimitSize = m_source.TextOverLimitSize();
    result.ownerStoppedAnswering = m_source.OwnerStoppedAnswering();
    if (!read || clip.IsEmpty()) {
        result.outcome = Outcome::Empty;
        m_burstFirst = -1;
        if (m_source.ReadOvertaken())
            NoteOvertaken(result);
        Tell(result);
        return result;
    }
    result.read = true;
    const bool testDuplicates = TestForDuplicates(request.smart, m_skipDuplicateTest);
    m_skipDuplicateTest = false;

    const std::int32_t replaces = request.burstEnd && !request.smart ? m_burstFirst : -1;
    const bool opens = !request.burstEnd && !request.smart && !initial;

    // Clips kept for a busy database, or behind one still being written,
    // go first, in their order.
    if (!m_kept.empty() && !m_writing)
        RetryKept();
    if (!m_kept.empty() || m_writing) {
        m_kept.push_back(Kept{MCContentData(), testDuplicates, request.smart, replaces, opens});
        SwapClips(m_kept.back().clip, clip);
        // Kept, it still begins a burst that its end replaces.
        m_burstFirst = opens ? kFirstBeingStored : -1;
        DropOldestKept();
        result.outcome = Outcome::Queued;
        Tell(result);
        return result;
    }

    if (BeginWriting(clip, testDuplicates, request.smart, replaces, opens)) {
        result.outcome = Outcome::Storing;
        m_burstFirst = opens ? kFirstBeingStored : -1;
        Tell(result);
        return result;
    }

    const Result stored = StoreOne(clip, testDuplicates, request.smart, replaces, opens);
    result.outcome = stored.outcome;
    result.id = stored.id;
    result.error = stored.error;
    if (result.outcome == Outcome::Stored)
        RemoveReplaced(replaces, result);
    m_burstFirst = !opens                              ? -1
                   : result.outcome == Outcome::Stored ? result.id
                   : result.outcome == Outcome::Queued ? kFirstBeingStored
                                                       : -1;
    Tell(result);
    return result;
}

Result ClipCapture::StoreOne(MCContentData& clip, bool testDuplicates, bool smart, std::int32_t replaces,
                             bool opensBurst)
{
    Result result;
    result.smart = smart;
    result.read = true;
    const StoreAnswer answer = m_store->Add(clip, testDuplicates);
    switch (answer.status) {
    case StoreAnswer::Stored:
        result.outcome = Outcome::Stored;
        result.id = answer.id;
        break;
    case StoreAnswer::Repeat:
        result.outcome = Outcome::Repeat;
        break;
    case StoreAnswer::Busy:
        result.outcome = Outcome::Queued;
        m_kept.push_back(Kept{MCContentData(), testDuplicates, smart, replaces, opensBurst});
        SwapClips(m_kept.back().clip, clip);
        SetBlocked(true);
        DropOldestKept();
        m_retry->Start(kBusyRetryMs);
        break;
    case StoreAnswer::Failed:
        result.outcome = Outcome::Failed;
        result.error = answer.error;
        break;
    }
    return result;
}

void ClipCapture::RemoveReplaced(std::int32_t id, Result& result)
{
    if (id <= 0 || id == result.id || !m_store)
        return;
    switch (m_store->Remove(id)) {
    case RemoveAnswer::Removed: result.replacedId = id; break;
    case RemoveAnswer::Busy:
        // Left now, the burst would keep two rows for good.
        m_removeLater.push_back(id);
        if (!m_retry->IsRunning())
            m_retry->Start(kBusyRetryMs);
        break;
    case RemoveAnswer::Left: break;
    }
}

void ClipCapture::RetryRemovals()
{
    while (!m_removeLater.empty() && m_store) {
        const std::int32_t id = m_removeLater.front();
        const RemoveAnswer answer = m_store->Remove(id);
        if (answer == RemoveAnswer::Busy)
            return;
        m_removeLater.erase(m_removeLater.begin());
        if (answer == RemoveAnswer::Removed) {
            Result removed;
            removed.outcome = Outcome::Replaced;
            removed.replacedId = id;
            Tell(removed);
        }
    }
}

void ClipCapture::RetryKept()
{
    RetryRemovals();
    while (!m_kept.empty() && m_store && !m_writing) {
        Kept& kept = m_kept.front();
        if (BeginWriting(kept.clip, kept.testDuplicates, kept.smart, kept.replaces, kept.opensBurst)) {
            m_kept.pop_front();
            break;
        }
        const StoreAnswer answer = m_store->Add(kept.clip, kept.testDuplicates);
        if (answer.status == StoreAnswer::Busy) {
            if (!m_retry->IsRunning())
                m_retry->Start(kBusyRetryMs);
            SetBlocked(true);
            TellBusyOnce(answer.readOnly);
            return;
        }
        const bool smart = kept.smart;
        const std::int32_t replaces = kept.replaces;
        const bool opens = kept.opensBurst;
        m_kept.pop_front();
        Conclude(answer, smart, replaces, opens);
    }
    if (m_kept.empty()) {
        m_toldBusy = false;
        m_droppedKept = 0;
    }
    // Clips behind the one being written go on when its answer comes.
    if ((m_kept.empty() || m_writing) && m_removeLater.empty())
        m_retry->Stop();
    else if (!m_retry->IsRunning())
        m_retry->Start(kBusyRetryMs);
    ResumeWaitingRead();
}

bool ClipCapture::BeginWriting(MCContentData& clip, bool testDuplicates, bool smart, std::int32_t replaces,
                               bool opensBurst)
{
    if (!m_store || !m_store->BeginAdd(clip, testDuplicates, replaces))
        return false;
    m_writing = Writing{smart, replaces, opensBurst, false, testDuplicates};
    m_poll->Start(kWritePollMs);
    return true;
}

void ClipCapture::OnWritePoll()
{
    if (!m_writing || !m_store)
        return;
    const std::optional<BegunAnswer> answer = m_store->PollAdd();
    if (!answer || answer->status == StoreAnswer::Busy) {
        if (answer) {
            m_writing->busy = true;
            SetBlocked(true);
            TellBusyOnce(answer->readOnly);
        }
        if (m_writing)
            m_poll->Start(kWritePollMs);
        return;
    }
    const Writing writing = *m_writing;
    m_writing.reset();
    // The burst this clip began may have gone on while it was stored.
    Conclude(*answer, writing.smart, writing.replaces, writing.opensBurst, answer->replaced);
    if (!m_store || m_writing)
        return;
    if (!m_kept.empty() || !m_removeLater.empty()) {
        RetryKept();
    } else {
        m_toldBusy = false;
        m_droppedKept = 0;
        ResumeWaitingRead();
    }
}

std::size_t ClipCapture::Finish(bool abandon)
{
    m_delay->Stop();
    m_retry->Stop();
    m_poll->Stop();
    std::size_t lost = std::exchange(m_cutReads, 0) + UnreadChanges() + std::exchange(m_droppedUntold, 0);
    m_unreadAtStop = 0;
    m_notRead = 0;
    m_waitingForRoom = false;
    m_unsettled = 0;
    m_unsettledAfterId = m_store ? m_store->LastRowId() : -1;
    std::shared_ptr<MCContentData> unstored;
    if (FinishWriting(unstored, true, abandon))
        ++lost;
    // A large picture takes seconds to make ready for a file that would
    // refuse it anyway.
    const bool writable = !abandon && m_store && m_store->Writable();
    for (; !m_kept.empty(); m_kept.pop_front()) {
        Kept& kept = m_kept.front();
        const StoreAnswer answer = writable ? m_store->Add(kept.clip, kept.testDuplicates) : StoreAnswer{};
        if (!writable || answer.status == StoreAnswer::Busy) {
            ++lost;
            continue;
        }
        Conclude(answer, kept.smart, kept.replaces, kept.opensBurst);
    }
    m_removeLater.clear();
    m_store = nullptr;
    m_burstFirst = -1;
    m_droppedKept = 0;
    return lost;
}

ClipCapture::AtRisk ClipCapture::ClipsAtRisk() const
{
    AtRisk atRisk;
    atRisk.clips = UnreadChanges() + (m_capturing ? 1 : 0) + m_cutReads + (m_writing ? 1 : 0) + m_kept.size() +
                   m_droppedUntold;
    atRisk.lastRowId = m_store ? m_store->LastRowId() : -1;
    return atRisk;
}

bool ClipCapture::StoringClips(bool blockedToo) const
{
    if (!m_store || (!m_writing && m_kept.empty()))
        return false;
    return m_blocked ? blockedToo && m_store->Writable() : true;
}

bool ClipCapture::FinishWriting(std::shared_ptr<MCContentData>& unstored, bool waitForLock, bool abandon)
{
    if (!m_writing)
        return false;
    const Writing writing = *m_writing;
    m_writing.reset();
    m_poll->Stop();
    const std::optional<BegunAnswer> answer =
        !m_store ? std::nullopt : abandon ? m_store->AbandonAdd() : m_store->FinishAdd(waitForLock);
    if (!answer || answer->status == StoreAnswer::Busy) {
        if (answer)
            unstored = answer->unstored;
        if (answer && answer->unsettled)
            ++m_unsettled;
        return true;
    }
    Conclude(*answer, writing.smart, writing.replaces, writing.opensBurst, answer->replaced);
    return false;
}

void ClipCapture::Conclude(const StoreAnswer& answer, bool smart, std::int32_t replaces, bool opensBurst,
                           std::optional<RemoveAnswer> replaced)
{
    // The store answered: the history takes clips again.
    m_blocked = false;
    Result result = Answered(answer, smart);
    if (result.outcome == Outcome::Stored) {
        if (!replaced)
            RemoveReplaced(replaces, result);
        else if (*replaced == RemoveAnswer::Removed)
            result.replacedId = replaces;
    }
    if (opensBurst)
        ResolveFirst(result.outcome == Outcome::Stored ? result.id : -1);
    Tell(result);
}

void ClipCapture::ResolveFirst(std::int32_t first)
{
    // Up to the next clip that begins a burst of its own.
    for (Kept& kept : m_kept) {
        if (kept.opensBurst)
            return;
        if (kept.replaces == kFirstBeingStored)
            kept.replaces = first;
    }
    if (m_burstFirst == kFirstBeingStored)
        m_burstFirst = first;
}

Result ClipCapture::Answered(const StoreAnswer& answer, bool smart)
{
    Result result;
    result.smart = smart;
    result.id = answer.id;
    result.error = answer.error;
    if (answer.status == StoreAnswer::Stored)
        result.row = answer.row;
    result.outcome = answer.status == StoreAnswer::Stored   ? Outcome::Stored
                     : answer.status == StoreAnswer::Repeat ? Outcome::Repeat
                                                            : Outcome::Failed;
    return result;
}

namespace {

std::size_t ClipBytes(const MCContentData& clip)
{
    std::size_t bytes = clip.description.length() * sizeof(wxChar);
    for (const MCFormatDataPtr& format : clip.formats)
        bytes += format->GetSize();
    return bytes;
}

} // namespace

std::size_t ClipCapture::KeptBytes() const
{
    std::size_t bytes = 0;
    for (const Kept& kept : m_kept)
        bytes += ClipBytes(kept.clip);
    return bytes;
}

void ClipCapture::DropOldestKept()
{
    // While the history can be written, no change is read past the limit.
    if (!m_blocked)
        return;
    std::size_t bytes = KeptBytes();
    while (m_kept.size() > 1 && bytes > m_keptBytesLimit) {
        bytes -= ClipBytes(m_kept.front().clip);
        const bool opensBurst = m_kept.front().opensBurst;
        m_kept.pop_front();
        ++m_droppedKept;
        ++m_droppedUntold;
        // The end of its burst now has no first clip to replace.
        if (opensBurst)
            ResolveFirst(-1);
    }
}

void ClipCapture::NoteOvertaken(Result& result)
{
    // The copy that took its place is seen already when it waits to be
    // read; else the next change tells.
    if (m_delay->IsRunning() || m_waitingForRoom) {
        if (!m_pending.burstEnd)
            ++result.notRead;
        return;
    }
    m_overtaken = true;
}

void ClipCapture::NoteUnmonitored()
{
    m_unmonitored = m_source.Ownership();
}

void ClipCapture::TellBusyOnce(bool readOnly)
{
    if (m_toldBusy && m_toldReadOnly == readOnly)
        return;
    m_toldBusy = true;
    m_toldReadOnly = readOnly;
    Result busy;
    busy.outcome = Outcome::Queued;
    busy.stillBusy = true;
    busy.readOnly = readOnly;
    Tell(busy);
}

void ClipCapture::Tell(Result result)
{
    result.dropped += std::exchange(m_droppedUntold, 0);
    if (m_observer)
        m_observer(result);
}

} // namespace capture
