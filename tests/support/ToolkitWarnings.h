#pragma once

// The toolkit's own complaints (GTK, GDK, GLib, GObject and the other GLib
// domains print "<Domain>-CRITICAL **" or "<Domain>-WARNING **"; code with
// no log domain, the program's own included, "** (program:pid): WARNING **")
// in what a program wrote to its standard error. A GUI test fails on any of them: the
// tests' own programs through the test main, the real program and the
// peers through the process helpers.

#include <string>
#include <vector>

namespace testsupport {

// The lines of `text` that carry a toolkit warning or CRITICAL.
std::vector<std::string> ToolkitWarningLines(const std::string& text);

// Fails the running test with `lines` when there are any; `where` names
// the program that printed them.
void FailOnToolkitWarnings(const std::string& text, const std::string& where);

} // namespace testsupport
