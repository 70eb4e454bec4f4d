#include "core/shell/ClipboardListener.h"

#include <utility>

ClipboardListener::ClipboardListener(Clock& clock, const capture::TimerFactory& timers)
    : m_clock(clock)
{
    m_quiet = (timers ? timers : capture::TimerFactory(&capture::MakeEventLoopTimer))([this] { OnQuiet(); });
}

ClipboardListener::~ClipboardListener()
{
    Stop();
}

bool ClipboardListener::Start()
{
    if (m_stopped)
        return false;
    if (!platform::clipboard::SetChangeHandler(
            [this](const platform::clipboard::ChangeInfo& info) { OnClipboardChange(info); }))
        return false;
    m_connected = true;
    return true;
}

void ClipboardListener::Stop()
{
    m_stopped = true;
    if (m_quiet)
        m_quiet->Stop();
    if (m_connected) {
        m_connected = false;
        platform::clipboard::SetChangeHandler({});
    }
}

void ClipboardListener::BeginUncapturedWrite()
{
    if (m_uncapturedWrites++ == 0)
        m_ownSeenInWrite = false;
    ++m_pauses;
}

void ClipboardListener::EndUncapturedWrite(bool written)
{
    if (m_uncapturedWrites == 0)
        return;
    --m_pauses;
    --m_uncapturedWrites;
    // A write whose notification already came (the loop ran during the
    // write) has nothing left to drop.
    if (written && !m_ownSeenInWrite)
        ++m_ownChangesToDrop;
}

void ClipboardListener::OnClipboardChange(const platform::clipboard::ChangeInfo& info)
{
    // Notifications come in the order of the changes, so an own one belongs
    // to the oldest uncaptured write still waiting for its notification.
    if (info.own) {
        // The clipboard holds our own write now: a burst of another
        // program ended in a state that is gone.
        if (m_quiet)
            m_quiet->Stop();
        m_readWhenCaptured = false;
        if (m_ownChangesToDrop > 0) {
            --m_ownChangesToDrop;
            return;
        }
        if (m_uncapturedWrites > 0)
            m_ownSeenInWrite = true;
    } else {
        // Another program's change after our write: the write's own
        // notification got lost.
        m_ownChangesToDrop = 0;
    }
    if (!IsListening()) {
        // Reported while a capture runs (or a write of ours is under way):
        // its state is taken once things are quiet again.
        if (!m_stopped && !info.own && m_sink && m_quiet) {
            // Only the server's time can tell, this late, that the change
            // came long after the one being captured.
            if (m_serverRef && m_serverTimes && info.serverTime && SinceWindowStart(info, m_clock.TickMs()) > 149) {
                m_quietBeginsBurst = true;
                // A copy of its own: waiting for quiet would let the
                // next copy replace it on a slow machine.
                m_readWhenCaptured = m_capturing;
                StartWindowAt(info);
            }
            m_quiet->Start(kQuietMs);
        }
        return;
    }

    if (SinceWindowStart(info, m_clock.TickMs()) > 149) {
        // This change begins a burst; a pending end belongs to the last one
        // and is covered by what is read now.
        if (m_quiet)
            m_quiet->Stop();
        m_quietBeginsBurst = false;
        m_readWhenCaptured = false;
        // Before the capture: changes reported while it runs come later.
        StartWindowAt(info);
        HandOn(false);
        return;
    }
    if (!info.own && m_sink && m_quiet)
        m_quiet->Start(kQuietMs);
    m_catchTick = m_clock.TickMs() - std::uint32_t(m_compensator);
    StartWindowAt(info);
}

std::uint32_t ClipboardListener::SinceWindowStart(const platform::clipboard::ChangeInfo& info,
                                                  std::uint32_t now) const
{
    if (m_serverRef && m_serverTimes && info.serverTime)
        return std::uint32_t(info.serverTime - m_serverTime + std::uint32_t(m_compensator));
    return std::uint32_t(now - m_catchTick);
}

void ClipboardListener::StartWindowAt(const platform::clipboard::ChangeInfo& info)
{
    if (!m_serverTimes || !info.serverTime)
        return;
    m_serverRef = true;
    m_serverTime = info.serverTime;
}

void ClipboardListener::HandOn(bool burstEnd)
{
    ++m_pauses; // a change reported while the sink runs the event loop waits
    m_capturing = true;
    if (m_sink) {
        if (burstEnd)
            m_sink->CatchBurstEnd();
        else
            m_sink->CatchClipboardData();
    }
    m_capturing = false;
    m_catchTick = m_clock.TickMs() - std::uint32_t(m_compensator);
    --m_pauses;
    // Read on the loop's next turn, as a change of its own.
    if (std::exchange(m_readWhenCaptured, false) && IsListening() && m_quietBeginsBurst && m_quiet)
        m_quiet->Start(0);
}

void ClipboardListener::OnQuiet()
{
    if (m_stopped)
        return;
    if (!IsListening()) {
        m_quiet->Start(kQuietMs);
        return;
    }
    const bool begins = m_quietBeginsBurst;
    m_quietBeginsBurst = false;
    HandOn(!begins);
}
