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
// mended. Found when the guard came; not mended yet:
// - a first showing allocates a window's toolbar, scrolled window or box a
//   pixel or two while the toolkit fits the window to its frame
//   (gtk_distribute_natural_allocation, "Negative content ...",
//   gtk_box_gadget_distribute), in several fixtures and in the clip editor
//   of the real program;
// - the tray icon's menu and the snippet tab's pictures ask a widget that
//   is gone for its scale (gtk_widget_get_scale_factor);
// - the clean-up wizard's pictures draw a gadget before its allocation;
// - the platform tests' text window (tests/platform/InputTestWindow.h),
//   whose text box is allocated a pixel at its first showing.
// The hotkey editor's GtkCheckButton complaint at 150 % is mended with its
// size elsewhere and has no entry.
const std::vector<KnownWarning> kKnownToolkitWarnings = {
    {"ClipCommands.", "Negative content height"},
    {"ClipCommands.", "Negative content width"},
    {"ClipCommands.", "gtk_distribute_natural_allocation"},
    {"ClipEditorApp.", "gtk_box_gadget_distribute"},
    {"HistoryCommands.", "Negative content height"},
    {"HistoryCommands.", "Negative content width"},
    {"HistoryCommands.", "gtk_distribute_natural_allocation"},
    {"MainFrameLists.", "gtk_distribute_natural_allocation"},
    {"MainFrameShellTest.", "Negative content height"},
    {"MainFrameShellTest.", "gtk_box_gadget_distribute"},
    {"PasteTargetKeeper.", "Negative content height"},
    {"PasteTargetKeeper.", "gtk_box_gadget_distribute"},
    {"SnippetEditors.", "gtk_distribute_natural_allocation"},
    {"Theme/CleanUpWizardTest.", "Drawing a gadget with negative dimensions"},
    {"Theme/ClipEditor.", "gtk_distribute_natural_allocation"},
    {"Theme/MenuLayouts.", "gtk_distribute_natural_allocation"},
    {"Theme/ThemedMenus.", "gtk_distribute_natural_allocation"},
    {"Themes/CommandShots.", "Negative content height"},
    {"Themes/CommandShots.", "Negative content width"},
    {"Themes/CommandShots.", "gtk_distribute_natural_allocation"},
    {"Themes/FilterPages.", "gtk_box_gadget_distribute"},
    {"Themes/SnippetTabShots.", "Negative content height"},
    {"Themes/SnippetTabShots.", "Negative content width"},
    {"Themes/SnippetTabShots.", "gtk_distribute_natural_allocation"},
    {"Themes/SnippetTabShots.", "gtk_widget_get_scale_factor"},
    {"Themes/TrayMenu.", "gtk_widget_get_scale_factor"},
    {"TrayIcon.", "Negative content height"},
    {"TrayIcon.", "gtk_box_gadget_distribute"},
    {"TrayIcon.", "gtk_widget_get_scale_factor"},
    {"ClipCaptureTest.", "Negative content height"},
    {"ClipCaptureTest.", "gtk_box_gadget_distribute"},
    {"DesktopServices.", "Negative content height"},
    {"DesktopServices.", "gtk_box_gadget_distribute"},
    {"Input.", "Negative content height"},
    {"Input.", "gtk_box_gadget_distribute"},
    {"KeepAbove.", "Negative content height"},
    {"KeepAbove.", "gtk_box_gadget_distribute"},
    {"KeyboardLayouts.", "Negative content height"},
    {"KeyboardLayouts.", "gtk_box_gadget_distribute"},
    {"SyntheticInput.", "Negative content height"},
    {"SyntheticInput.", "gtk_box_gadget_distribute"},
    {"WindowControl.", "Negative content height"},
    {"WindowControl.", "gtk_box_gadget_distribute"},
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
