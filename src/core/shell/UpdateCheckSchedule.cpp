/*
 * Decides on each timer call whether an update check is due, and moves the due time on when one
 * is.
 */
#include "core/shell/UpdateCheckSchedule.h"

#include <algorithm>

UpdateCheckSchedule::UpdateCheckSchedule(const Clock& clock)
    : m_clock(clock), m_dueMs(clock.SteadyMs() + kFirstDelayMs)
{
}

std::int64_t UpdateCheckSchedule::DelayUntilDueMs() const
{
    return std::max<std::int64_t>(0, m_dueMs - m_clock.SteadyMs());
}

UpdateCheckSchedule::Check UpdateCheckSchedule::OnTimer(bool updaterExists, bool closing)
{
    if (m_stopped)
        return Check::None;
    if (!updaterExists || closing) {
        // Final: later calls return None even if an updater exists by then.
        m_stopped = true;
        return Check::None;
    }
    std::int64_t now = m_clock.SteadyMs();
    if (now < m_dueMs)
        return Check::None;
    // Counted from now, so a timer that comes days late causes one check, not several.
    m_dueMs = now + kPeriodMs;
    if (!m_startupDone) {
        m_startupDone = true;
        return Check::Startup;
    }
    return Check::Daily;
}
