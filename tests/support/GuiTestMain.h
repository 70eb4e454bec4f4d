#pragma once

// The GUI tests' main (GuiTestMain.cpp): what a test program adds to it.

class wxEventFilter;

namespace testsupport {

// An event filter that sees every event of every test, from the toolkit's
// start to its end, as the program's own filters do in the program. A test
// program whose windows are the program's registers it with a static object
// (tests/support/ProgramWindowsInTests.cpp).
struct FilterForEveryTest
{
    explicit FilterForEveryTest(wxEventFilter& filter);
};

} // namespace testsupport
