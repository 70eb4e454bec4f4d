/*
 * Keeps steady milliseconds and wall seconds as separate numbers, so a test can move both together
 * or set the wall time alone.
 */
#pragma once

// A clock that stands still until the test moves it.

#include "core/util/Clock.h"

class TestClock final : public Clock
{
public:
    explicit TestClock(std::int64_t steadyMs = 1000, std::int64_t wallSeconds = 1'700'000'000)
        : m_steadyMs(steadyMs), m_wallSeconds(wallSeconds)
    {
    }

    std::int64_t SteadyMs() const override { return m_steadyMs; }
    std::int64_t WallSeconds() const override { return m_wallSeconds; }

    void Advance(std::int64_t ms)
    {
        m_steadyMs += ms;
        // Division drops the remainder: 1500 ms adds 1 second, 999 ms adds none.
        m_wallSeconds += ms / 1000;
    }
    void SetWallSeconds(std::int64_t s) { m_wallSeconds = s; }

private:
    std::int64_t m_steadyMs;
    std::int64_t m_wallSeconds;
};
