// Every window a GUI test opens goes through the program's own path for new
// windows, as it does in the program.

#include "kit/ProgramWindows.h"
#include "support/GuiTestMain.h"

namespace {

ProgramWindowFilter g_programWindows;
const testsupport::FilterForEveryTest g_installed(g_programWindows);

} // namespace
