// The tests' guard against toolkit warnings: which lines of a program's
// standard error it takes for a warning, as GLib's writer prints them.

#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolkitWarnings, LinesGLibPrintsWithAndWithoutALogDomain)
{
    struct Case
    {
        const char* line;
        bool warning;
    };
    const Case cases[] = {
        {"(test_gui:4711): Gtk-CRITICAL **: 10:00:00.000: gtk_box_gadget_distribute: assertion 'size >= 0' failed",
         true},
        {"(kestrivon:12): Gtk-WARNING **: 10:00:00.000: Negative content height -3 (allocation 1, extents 2x2)",
         true},
        {"(kestrivon:12): GLib-GObject-WARNING **: 10:00:00.000: invalid cast", true},
        {"(process:12): GdkPixbuf-CRITICAL **: 10:00:00.000: gdk_pixbuf_get_width: assertion failed", true},
        // Code without a log domain (g_warning in the program itself).
        {"** (kestrivon:4711): WARNING **: 10:00:00.000: program style sheet rejected: <data>:1:13", true},
        {"** (test_platform:4711): CRITICAL **: 10:00:00.000: something failed", true},
        // What the program and the tests print themselves.
        {"started", false},
        {"", false},
        {"a note about - WARNING ** in a sentence", false},
        {"menu { color: ; }}}", false},
        {"** Message: 10:00:00.000: nothing wrong", false},
        {"WARNING **: not from GLib", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(testsupport::ToolkitWarningLines(c.line).size(), c.warning ? 1u : 0u);
    }
    // GLib starts a warning with an empty line; the warning line counts once.
    EXPECT_EQ(testsupport::ToolkitWarningLines("\n** (kestrivon:1): WARNING **: 10:00:00.000: x\nnext\n").size(), 1u);
}

} // namespace
