#pragma once

// A millisecond clock that another process sets through a file holding the
// time as decimal text, replaced whole (written aside and renamed over it).
// A copy started with the variable below set takes the time of its
// clipboard burst window and of the zoom gesture's pause from that file, so
// a test of the running program decides when time has passed instead of
// waiting for it.

#include "core/util/Clock.h"

#include <cstdint>
#include <string>

inline constexpr char kClockFileVariable[] = "KESTRIVON_CLOCK_FILE";

class ClockFile final : public Clock
{
public:
    explicit ClockFile(std::string path) : m_path(std::move(path)) {}

    // The time in the file; the last one read while it cannot be read.
    std::uint32_t Now() const;

    std::int64_t SteadyMs() const override { return Now(); }
    // Dates are the machine's: the file moves the rules' time only.
    std::int64_t WallSeconds() const override { return SystemClock().WallSeconds(); }

private:
    std::string m_path;
    mutable std::uint32_t m_last = 0;
};
