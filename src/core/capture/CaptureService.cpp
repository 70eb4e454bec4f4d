/*
 * Routes each clipboard change to the capture of one history, the catcher, and passes that
 * capture's results back to its observer. The captures share one source, clock and options
 * function, while each member has its own store and capture. Histories are told apart by their
 * observer's address, so Join, OpenStore and Leave must get the same object. A change runs from
 * HandOn through ClipCapture to the lambda set in Join.
 */
#include "core/capture/CaptureService.h"

#include <algorithm>
#include <utility>

namespace capture {

CaptureService::CaptureService(std::unique_ptr<ClipSource> source, ClipCapture::OptionsSource options, Clock& clock,
                               TimerFactory timers)
    : m_source(std::move(source)), m_options(std::move(options)), m_clock(clock), m_timers(std::move(timers))
{
}

CaptureService::~CaptureService() = default;

ClipCapture& CaptureService::Join(CaptureObserver& history)
{
    if (Member* member = Find(&history))
        return *member->capture;
    auto member = std::make_unique<Member>();
    member->history = &history;
    // The options are looked up at each call, so SetOptions also reaches captures made earlier.
    member->capture = std::make_unique<ClipCapture>(
        *m_source,
        [this] { return m_options ? m_options() : CaptureOptions{false, 0}; },
        m_clock, m_timers);
    member->capture->SetObserver([this, &history](const Result& result) {
        history.OnCaptureResult(result);
        // A later answer of a clip written away from this thread (read
        // false, a final outcome) answers no new change.
        const bool answersChange =
            result.read || result.outcome == Outcome::Off || result.outcome == Outcome::Empty;
        // Emptied before it runs, so the callback can register another through
        // WhenNextChangeAnswered without losing it.
        if (answersChange && &history == m_catcher && m_answered)
            std::exchange(m_answered, {})();
    });
    if (m_stopped)
        member->capture->Stop();
    m_members.push_back(std::move(member));
    // Stays valid as the vector grows, since each member is a heap object; Leave ends it.
    return *m_members.back()->capture;
}

ClipCapture* CaptureService::CaptureOf(const CaptureObserver& history) const
{
    Member* member = Find(&history);
    return member ? member->capture.get() : nullptr;
}

void CaptureService::OpenStore(CaptureObserver& history, std::unique_ptr<ClipStore> store, const std::string& file)
{
    Join(history);
    Member& member = *Find(&history);
    // The old store must still exist here, as SetStore finishes a clip being written to it before
    // switching; the move below then destroys it. With keptFor "a.db", opening "b.db" drops the
    // kept clips, while opening "a.db" again keeps them.
    member.capture->SetStore(store.get(), member.keptFor == file);
    member.store = std::move(store);
    member.keptFor = file;
}

void CaptureService::CloseStore(CaptureObserver& history)
{
    Member* member = Find(&history);
    if (!member)
        return;
    member->capture->SetStore(nullptr, true);
    // Destroyed only once SetStore has let go of it. keptFor stays, so reopening the same file
    // still matches.
    member->store.reset();
}

CaptureService::Left CaptureService::Leave(CaptureObserver& history)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const std::unique_ptr<Member>& member) { return member->history == &history; });
    if (it == m_members.end())
        return {};
    if (m_catcher == &history)
        m_catcher = nullptr;
    // The one who would hear the results is going.
    (*it)->capture->SetObserver({});
    Left left;
    left.lost = (*it)->capture->Finish(m_stopped);
    // Finish sets this value and the next, so both are read after it and before the erase destroys
    // the capture.
    left.unsettled = (*it)->capture->Unsettled();
    left.afterId = (*it)->capture->UnsettledAfterId();
    m_members.erase(it);
    return left;
}

bool CaptureService::StoringClips(bool blockedToo) const
{
    return std::any_of(m_members.begin(), m_members.end(), [&](const std::unique_ptr<Member>& member) {
        return member->capture->StoringClips(blockedToo);
    });
}

Result CaptureService::CaptureNow(CaptureObserver& history, bool initial)
{
    Join(history);
    Member& member = *Find(&history);
    // Must come before the capture, which uses up the flag on the first clip it reads.
    HandOverSkip(member);
    return member.capture->CaptureNow(initial);
}

void CaptureService::Stop()
{
    m_stopped = true;
    for (const std::unique_ptr<Member>& member : m_members)
        member->capture->Stop();
}

void CaptureService::Resume()
{
    m_stopped = false;
    for (const std::unique_ptr<Member>& member : m_members)
        member->capture->Resume();
}

CaptureService::Member* CaptureService::Find(const CaptureObserver* history) const
{
    for (const std::unique_ptr<Member>& member : m_members)
        if (member->history == history)
            return member.get();
    return nullptr;
}

void CaptureService::HandOverSkip(Member& member)
{
    if (member.history->TakeSkipDuplicateTest())
        member.capture->SkipDuplicateTestOnce();
}

void CaptureService::HandOn(bool burstEnd)
{
    // The catcher changes as histories come and go: looked up for every change.
    Member* member = Find(m_catcher);
    if (!member)
        return;
    HandOverSkip(*member);
    member->capture->OnChange(burstEnd);
}

} // namespace capture
