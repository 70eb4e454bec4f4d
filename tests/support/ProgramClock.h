#pragma once

// The clock of a running program's time rules (its clipboard burst window,
// the zoom gesture's pause), held by the test: the program started with
// Env() in its environment reads the time from this file, and time passes
// for those rules only when the test says so.

#include "core/shell/ClockFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace testsupport {

class ProgramClock
{
public:
    ProgramClock() { Set(1000000); }

    std::string Env() const { return std::string(kClockFileVariable) + "=" + m_dir.File("clock"); }
    std::uint32_t Now() const { return m_now; }

    void Advance(std::uint32_t ms) { Set(m_now + ms); }

    // Written aside and renamed over the file, so the program never reads a
    // half-written time.
    void Set(std::uint32_t ms)
    {
        m_now = ms;
        const std::string next = m_dir.File("clock.next");
        std::ofstream(next) << ms << "\n";
        if (std::rename(next.c_str(), m_dir.File("clock").c_str()) != 0)
            ADD_FAILURE() << "the program's clock was not set";
    }

private:
    TempDir m_dir;
    std::uint32_t m_now = 0;
};

} // namespace testsupport
