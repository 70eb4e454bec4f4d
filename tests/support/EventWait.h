#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the GUI event loop until `done` holds or the deadline passes; returns
// the last value of `done`. Tests wait on the event they expect, never on a
// bare sleep.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Runs the GUI event loop for a fixed time (to prove something does NOT happen).
void PumpFor(std::chrono::milliseconds duration);

} // namespace testsupport
