#pragma once

#include <functional>

namespace platform {

// Runs `onLoss` once when the connection to the X server breaks (the
// server ended or the session was torn down), just before the process
// ends as it must. `onLoss` must not talk to X: it may only save what is
// in memory.
void OnDisplayLoss(std::function<void()> onLoss);

} // namespace platform
