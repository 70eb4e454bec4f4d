#include "core/shell/ClipboardListener.h"

#include <chrono>

std::uint32_t ClipboardListener::SystemTick()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

ClipboardListener::ClipboardListener(TickSource tick) : m_tick(std::move(tick))
{
    if (!m_tick)
        m_tick = &SystemTick;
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
    if (!IsListening())
        return;

    ++m_pauses; // a change reported while the sink runs the event loop is ignored
    const std::uint32_t now = m_tick();
    if (std::uint32_t(now - m_catchTick) > 149 && m_sink)
        m_sink->CatchClipboardData();
    m_catchTick = m_tick() - std::uint32_t(m_compensator);
    --m_pauses;
}
