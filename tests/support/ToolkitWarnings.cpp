#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace testsupport {

namespace {

bool IsToolkitWarning(const std::string& line)
{
    // GLib's writer: "(program:pid): Gtk-CRITICAL **: 10:00:00.000: text".
    for (const char* level : {"-CRITICAL **", "-WARNING **"}) {
        const size_t at = line.find(level);
        if (at != std::string::npos && at > 0 && line[at - 1] != ' ')
            return true;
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
