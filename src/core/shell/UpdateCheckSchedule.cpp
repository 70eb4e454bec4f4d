#include "core/shell/UpdateCheckSchedule.h"

#include <algorithm>

UpdateCheckSchedule::UpdateCheckSchedule(std::function<std::int64_t()> nowMs)
    : m_now(std::move(nowMs)), m_dueMs(m_now() + kFirstDelayMs)
{
}

std::int64_t UpdateCheckSchedule::DelayUntilDueMs() const
{
    return std::max<std::int64_t>(0, m_dueMs - m_now());
}

UpdateCheckSchedule::Check UpdateCheckSchedule::OnTimer(bool updaterExists, bool closing)
{
    if (m_stopped)
        return Check::None;
    if (!updaterExists || closing) {
        m_stopped = true;
        return Check::None;
    }
    std::int64_t now = m_now();
    if (now < m_dueMs)
        return Check::None;
    m_dueMs = now + kPeriodMs;
    if (!m_startupDone) {
        m_startupDone = true;
        return Check::Startup;
    }
    return Check::Daily;
}
