#pragma once

#include <functional>

namespace platform {

// Runs `onQuit` on the GUI thread when SIGTERM, SIGINT or SIGHUP arrives, so the
// program can shut down through its normal path instead of dying mid-write.
void InstallQuitSignalHandlers(std::function<void()> onQuit);

} // namespace platform
