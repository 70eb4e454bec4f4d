#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// For tests without an event loop, waiting on state that another thread or
// process changes and does not signal: checks `done` until it holds or the
// deadline passes. The short pause between checks only keeps the core free
// for the thread being waited on; it is not a wait for a time to pass.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
