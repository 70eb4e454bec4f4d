#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace testsupport {

namespace {

struct KnownWarning
{
    const char* test;    // "Suite.Name"; parameterised tests match by prefix
    const char* warning; // a part of the line
};

// Warnings the suites still raise, each with the suite (or test) that
// meets it: nothing else is forgiven, and each entry goes when its fault is
// mended. Not mended yet:
// - the tray icon's menu and the snippet tab's pictures ask a widget that
//   is gone for its scale (gtk_widget_get_scale_factor).
const std::vector<KnownWarning> kKnownToolkitWarnings = {
    {"Themes/SnippetTabShots.", "gtk_widget_get_scale_factor"},
    {"Themes/TrayMenu.", "gtk_widget_get_scale_factor"},
    {"TrayIcon.", "gtk_widget_get_scale_factor"},
};

bool IsKnown(const std::string& line)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return false;
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (const KnownWarning& known : kKnownToolkitWarnings)
        if (name.rfind(known.test, 0) == 0 && line.find(known.warning) != std::string::npos)
            return true;
    return false;
}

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
        if (IsToolkitWarning(line) && !IsKnown(line))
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
