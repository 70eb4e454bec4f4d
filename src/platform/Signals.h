#pragma once

#include <functional>

namespace platform {

// Catches SIGTERM, SIGINT and SIGHUP from here on: each only raises a flag
// (QuitRequested) and wakes the GUI main loop. Call as early as possible,
// so that a request that comes while the program is still starting is not
// a kill.
void CatchQuitSignals();

// True once one of those signals has arrived.
bool QuitRequested();

// Runs `onQuit` on the GUI thread when one of those signals arrives (also
// for one that came before this call), so the program can shut down
// through its normal path instead of dying mid-write. Catches the signals
// when CatchQuitSignals has not.
void InstallQuitSignalHandlers(std::function<void()> onQuit);

} // namespace platform
