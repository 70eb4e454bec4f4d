#pragma once

// The one source of time for every rule that waits or measures: bursts,
// pauses, timeouts, update checks, snippet dates. Code takes a Clock& and
// never asks the machine directly, so a test moves time instead of waiting.

#include <cstdint>

class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock; only differences mean anything.
    virtual std::int64_t SteadyMs() const = 0;

    // Seconds since the epoch, for dates a user sees or that are stored.
    virtual std::int64_t WallSeconds() const = 0;

    // The steady time wrapped to 32 bits, as the X server's timestamps are;
    // compare with unsigned differences only.
    std::uint32_t TickMs() const { return static_cast<std::uint32_t>(SteadyMs()); }
};

// The machine's own clocks.
Clock& SystemClock();
