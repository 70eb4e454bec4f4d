/*
 * Turns each failed attempt into the delay before the next, until a success or too many failed
 * series end it.
 */
#include "core/shell/TrayRetrySchedule.h"

std::optional<int> TrayRetrySchedule::OnAttemptFailed()
{
    if (m_gaveUp || m_succeeded)
        return std::nullopt;
    if (++m_attemptInSeries < kAttemptsPerSeries)
        return kAttemptSpacingMs;
    // The series failed.
    m_attemptInSeries = 0;
    if (m_series > 0 && ++m_failedRetries > kMaxFailedRetries) {
        m_gaveUp = true;
        return std::nullopt;
    }
    ++m_series;
    return kRetryIntervalMs;
}

void TrayRetrySchedule::OnSucceeded()
{
    m_succeeded = true;
}

// Plays a fresh schedule to its end: 13 series of 10 pauses of 50 ms plus 12 waits of 1000 ms give
// 18500.
int TrayRetrySchedule::SpanMs()
{
    TrayRetrySchedule schedule;
    int span = 0;
    while (auto delay = schedule.OnAttemptFailed())
        span += *delay;
    return span;
}
