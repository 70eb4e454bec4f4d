#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace testsupport {

namespace {

bool IsToolkitWarning(const std::string& line)
{
    // GLib's writer: "(program:pid): Gtk-CRITICAL **: 10:00:00.000: text";
    // without a log domain (g_warning in the program's own code) the line
    // starts with "** " and the level stands alone after the program.
    for (const char* level : {"CRITICAL **", "WARNING **"}) {
        for (size_t at = line.find(level); at != std::string::npos; at = line.find(level, at + 1)) {
            if (at > 1 && line[at - 1] == '-' && line[at - 2] != ' ')
                return true;
            if (at > 2 && line.compare(at - 3, 3, "): ") == 0 && line.rfind("** (", 0) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> ToolkitWarningLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (IsToolkitWarning(line))
            out.push_back(line);
    return out;
}

void FailOnToolkitWarnings(const std::string& text, const std::string& where)
{
    const std::vector<std::string> lines = ToolkitWarningLines(text);
    if (lines.empty())
        return;
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    ADD_FAILURE() << where << " printed " << lines.size() << " toolkit warning line(s):\n" << all;
}

} // namespace testsupport
