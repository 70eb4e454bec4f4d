#pragma once

// When the update client looks for a new version: once, three minutes after
// start, then once a day. The frame's timer calls OnTimer; the clock is
// injected so the schedule can be tested without waiting.

#include "core/util/Clock.h"

#include <cstdint>

class UpdateCheckSchedule
{
public:
    static constexpr std::int64_t kFirstDelayMs = 180000;
    static constexpr std::int64_t kPeriodMs = 86400000;

    enum class Check { None, Startup, Daily };

    // Counts on the clock's steady time; start is now. `clock` outlives it.
    explicit UpdateCheckSchedule(const Clock& clock);

    // How long the timer should wait from now before calling OnTimer again.
    std::int64_t DelayUntilDueMs() const;
    // False until the first check ran: the timer is one-shot until then.
    bool Periodic() const { return m_startupDone; }

    // The timer expired. Without an update client, or while the program
    // closes, nothing runs and nothing more is scheduled. A timer that fires
    // early runs nothing (DelayUntilDueMs says how long is left).
    Check OnTimer(bool updaterExists, bool closing);

    bool Stopped() const { return m_stopped; }

private:
    const Clock& m_clock;
    std::int64_t m_dueMs;
    bool m_startupDone = false;
    bool m_stopped = false;
};
