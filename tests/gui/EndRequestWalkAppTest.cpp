// The running program taken through a walk of what a user can open, drawn
// from a seed: menus and their submenus, the tray icon's menu, a drag,
// dialogs opened from the main window and from other dialogs, the
// toolkit's file and colour choosers and the file chooser's own question,
// the clean-up and export wizards, Options and its dialogs. Then an end
// request drawn as well (SIGTERM, SIGHUP, SIGINT, the socket's quit
// request, Exit where the user can choose it). Whatever is open, the
// program has ended 2 s later, with exit code 0, its settings saved, no
// toolkit complaint, and the clip it held (in a walk with a read-only
// history) told.
//
// CI runs the seeds of kSeeds. KESTRIVON_WALK_SEEDS (a list such as
// "7,100-199") runs others instead, and KESTRIVON_WALK_PROGRAM another
// build of the program: bench/end-request-walk.sh runs many and prints
// each failing seed with the line that replays it. Every walk prints its
// steps and a line "walk seed=N states=K result=ok|failed|stuck".

#include "gui/EndRequestProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace endtest;

// Where the user is: each step starts from one of these and leads to one.
enum class At
{
    Hidden,        // the main window is not shown
    Main,          // the main window with its history, a row selected
    Snippets,      // the main window with its snippet tab
    FileMenu,      // File of the menu bar
    ClipBarMenu,   // Clip of the menu bar
    ViewMenu,      // View of the menu bar
    LabelsMenu,    // Labels of the menu bar
    HelpMenu,      // Help of the menu bar
    ListMenu,      // the list's menu
    StarMenu,      // a star's menu
    TrayMenu,      // the tray icon's menu
    Menu,          // any other menu: a submenu, the clip menu, a toolkit's menu
    Drag,          // a row dragged out of the list
    Options,       // Options, at its Interface page, the list of pages holding the keyboard
    FormatsAdd,    // Options > Problem formats > Add's menu
    ProgramsAdd,   // Options > Problem applications > Add's menu
    ThemeManager,  // Options > Manage themes
    ThemeEditor,   // Options > Manage themes > a theme
    LabelManager,  // Manage labels
    SetPassword,   // File > Set password
    SaveChooser,   // Save clip's file chooser
    Dialog,        // a dialog with no step further here
};

struct Step
{
    At from;
    const char* what;
    At to;
    std::function<::testing::AssertionResult(Running&)> take;
};

::testing::AssertionResult Menu(Running& r, std::vector<std::string> keys, size_t levels = 1)
{
    return r.OpenMenu(keys, levels);
}

::testing::AssertionResult Window(Running& r, std::vector<std::string> keys, const std::string& title)
{
    return r.OpenWindow(keys, title);
}

// A page of Options reached with the keys of its list, then the menu of one
// of its buttons: the page is built as it is first shown, and a key for its
// button that came before is pressed again, as a user does.
::testing::AssertionResult MenuOfPage(Running& r, std::vector<std::string> page, const std::string& button)
{
    page.insert(page.begin(), "key");
    if (auto pressed = Xdotool(page); !pressed)
        return pressed;
    for (int press = 0; press < 5; ++press) {
        if (auto pressed = Xdotool({"key", button}); !pressed)
            return pressed;
        if (WaitFor([&] { return !testsupport::ShownMenus(r.Pid()).empty(); }, 2s))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no menu opened";
}

// Every step a walk may take. Menus are opened with their keys, windows
// with their keys or their menu item's letter, as a user opens them.
const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {At::Hidden, "the main window (Ctrl+Shift+K)", At::Main, [](Running& r) { return r.ShowMain(); }},
        {At::Hidden, "the clip menu of the hotkey (Ctrl+Alt+V)", At::Menu,
         [](Running& r) { return Menu(r, {"ctrl+alt+v"}); }},
        {At::Hidden, "the tray icon's menu", At::TrayMenu, TrayMenu},
        {At::Hidden, "the main window's snippet tab (Ctrl+Shift+L)", At::Snippets,
         [](Running& r) { return r.ShowSnippets(); }},

        {At::Main, "File (Alt+F)", At::FileMenu, [](Running& r) { return Menu(r, {"alt+f"}); }},
        {At::Main, "Clip (Alt+C)", At::ClipBarMenu, [](Running& r) { return Menu(r, {"alt+c"}); }},
        {At::Main, "View (Alt+V)", At::ViewMenu, [](Running& r) { return Menu(r, {"alt+v"}); }},
        {At::Main, "Labels (Alt+L)", At::LabelsMenu, [](Running& r) { return Menu(r, {"alt+l"}); }},
        {At::Main, "Help (Alt+H)", At::HelpMenu, [](Running& r) { return Menu(r, {"alt+h"}); }},
        {At::Main, "the list's menu (Shift+F10)", At::ListMenu, [](Running& r) { return Menu(r, {"shift+F10"}); }},
        {At::Main, "the star menu (a click on the first row's star)", At::StarMenu, StarMenu},
        {At::Main, "a drag of the first row", At::Drag, DragOutOfList},
        {At::Main, "the clip menu of the hotkey (Ctrl+Alt+V)", At::Menu,
         [](Running& r) { return Menu(r, {"ctrl+alt+v"}); }},
        {At::Main, "the tray icon's menu", At::TrayMenu, TrayMenu},
        {At::Main, "Options (F4)", At::Options, [](Running& r) { return Window(r, {"F4"}, "Options"); }},
        {At::Main, "the clip editor (F2)", At::Dialog, [](Running& r) { return Window(r, {"F2"}, "Kestrivon: "); }},
        {At::Main, "the question of deleting a starred clip (Ctrl+Delete)", At::Dialog,
         [](Running& r) { return Window(r, {"ctrl+Delete"}, "Message"); }},
        {At::Main, "Save clip (Shift+Ctrl+S)", At::SaveChooser,
         [](Running& r) { return Window(r, {"ctrl+shift+s"}, "Save clip"); }},
        {At::Main, "the export wizard (Ctrl+A, Shift+Ctrl+S)", At::Dialog,
         [](Running& r) { return Window(r, {"ctrl+a", "ctrl+shift+s"}, "Save clips to files"); }},
        {At::Main, "Multiple pasting of all rows (Ctrl+A, F6)", At::Dialog,
         [](Running& r) { return Window(r, {"ctrl+a", "F6"}, "Multiple Pasting"); }},
        {At::Main, "the statistics (Ctrl+Alt+Shift+F12)", At::Dialog,
         [](Running& r) { return Window(r, {"ctrl+alt+shift+F12"}, "Message"); }},
        {At::Main, "About (Alt+F1)", At::Dialog, [](Running& r) { return Window(r, {"alt+F1"}, "About Kestrivon"); }},

        {At::Snippets, "the snippet tree's menu (Shift+F10)", At::Menu,
         [](Running& r) { return Menu(r, {"shift+F10"}); }},

        {At::FileMenu, "Quick Options (Right)", At::Menu, [](Running& r) { return Menu(r, {"Right"}, 2); }},
        {At::FileMenu, "Options... (O)", At::Options, [](Running& r) { return Window(r, {"o"}, "Options"); }},
        {At::FileMenu, "Clean up database... (C)", At::Dialog,
         [](Running& r) { return Window(r, {"c"}, "Clean up database"); }},
        {At::FileMenu, "Set password... (P)", At::SetPassword, [](Running& r) { return Window(r, {"p"}, "Set password"); }},
        {At::SetPassword, "the new password field's own menu (Shift+F10)", At::Menu,
         [](Running& r) { return Menu(r, {"shift+F10"}); }},
        {At::ClipBarMenu, "Advanced (End, Right)", At::Menu, [](Running& r) { return Menu(r, {"End", "Right"}, 2); }},
        {At::ClipBarMenu, "Edit (E)", At::Dialog, [](Running& r) { return Window(r, {"e"}, "Kestrivon: "); }},
        {At::ViewMenu, "Number of clips (Right)", At::Menu, [](Running& r) { return Menu(r, {"Right"}, 2); }},
        {At::LabelsMenu, "Manage labels (M)", At::LabelManager,
         [](Running& r) { return Window(r, {"m"}, "Manage labels"); }},
        {At::HelpMenu, "About (A)", At::Dialog, [](Running& r) { return Window(r, {"a"}, "About Kestrivon"); }},
        {At::HelpMenu, "What's new (its row, Return)", At::Dialog,
         [](Running& r) { return Window(r, {"Down", "Down", "Return"}, "What's new"); }},
        {At::HelpMenu, "Share (its row above the last, Return)", At::Dialog,
         [](Running& r) { return Window(r, {"End", "Up", "Return"}, "Share information about Kestrivon"); }},
        {At::ListMenu, "Advanced (End, Right)", At::Menu, [](Running& r) { return Menu(r, {"End", "Right"}, 2); }},
        {At::ListMenu, "Labels (End, Up, Right)", At::Menu,
         [](Running& r) { return Menu(r, {"End", "Up", "Right"}, 2); }},
        {At::ListMenu, "Edit (E)", At::Dialog, [](Running& r) { return Window(r, {"e"}, "Kestrivon: "); }},
        {At::StarMenu, "Manage labels (M)", At::LabelManager,
         [](Running& r) { return Window(r, {"m"}, "Manage labels"); }},

        {At::LabelManager, "Rename (Alt+R)", At::Dialog, [](Running& r) { return Window(r, {"alt+r"}, "Kestrivon"); }},
        {At::LabelManager, "Add new (Alt+A)", At::Dialog, [](Running& r) { return Window(r, {"alt+a"}, "Kestrivon"); }},
        {At::LabelManager, "the question of deleting a label (Alt+D)", At::Dialog,
         [](Running& r) { return Window(r, {"alt+d"}, "Kestrivon"); }},
        {At::SaveChooser, "the name of a file there already (Return): the question whether to replace it", At::Dialog,
         ReplaceQuestion},
        {At::SaveChooser, "the name field's own menu (Shift+F10)", At::Menu,
         [](Running& r) { return Menu(r, {"shift+F10"}); }},
        {At::Options, "the Hotkeys page's first hotkey (Up, Tab to it, Space)", At::Dialog,
         [](Running& r) { return Window(r, {"Up", "Tab", "Tab", "Tab", "Tab", "space"}, "Kestrivon"); }},
        {At::Options, "the Problem formats page's Add (its page, Alt+A)", At::FormatsAdd,
         [](Running& r) {
             return MenuOfPage(r, {"Down", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down"}, "alt+a");
         }},
        {At::Options, "the Problem applications page's Add (its page, Alt+A)", At::ProgramsAdd,
         [](Running& r) {
             return MenuOfPage(r, {"Down", "Down", "Down", "Down", "Down", "Down", "Right", "Down"}, "alt+a");
         }},
        {At::FormatsAdd, "Enter name manually (M)", At::Dialog,
         [](Running& r) { return Window(r, {"m"}, "Formats filter"); }},
        {At::FormatsAdd, "Standard formats (S)", At::Dialog,
         [](Running& r) { return Window(r, {"s"}, "Formats filter"); }},
        {At::ProgramsAdd, "Specify path to file (S): the file chooser", At::Dialog,
         [](Running& r) { return Window(r, {"s"}, "Select a file"); }},
        {At::Options, "Manage themes (Tab to it, Space)", At::ThemeManager,
         [](Running& r) { return Window(r, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, "Manage themes"); }},
        {At::ThemeManager, "Create from selected (Shift+Tab to it, Space)", At::ThemeEditor,
         [](Running& r) { return Window(r, {"shift+Tab", "shift+Tab", "space"}, "Edit theme"); }},
        {At::ThemeEditor, "the first colour's chooser (Tab to it, Space)", At::Dialog,
         [](Running& r) { return Window(r, {"Tab", "Tab", "space"}, "Pick a Color"); }},
    };
    return steps;
}

// A step is drawn the more often the more steps lead on from where it goes:
// the walks reach the richer places and the deeper ones.
unsigned Weight(const Step& step)
{
    unsigned weight = 1;
    for (const Step& next : Steps())
        weight += next.from == step.to ? 1 : 0;
    return weight;
}

// Where Exit can be chosen, and its keys there.
std::optional<std::vector<std::string>> ExitKeys(At at)
{
    switch (at) {
    case At::Main: return std::vector<std::string>{"alt+x"};
    case At::FileMenu:
    case At::TrayMenu: return std::vector<std::string>{"x"};
    default: return std::nullopt;
    }
}

// The seeds CI runs.
const std::vector<unsigned> kSeeds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// "7,100-199": those seeds; empty or unreadable: none.
std::vector<unsigned> ParseSeeds(const std::string& text)
{
    std::vector<unsigned> seeds;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t dash = part.find('-');
        char* end = nullptr;
        const unsigned long first = std::strtoul(part.c_str(), &end, 10);
        const unsigned long last = dash == std::string::npos ? first : std::strtoul(part.c_str() + dash + 1, &end, 10);
        for (unsigned long s = first; s <= last && last - first < 100000; ++s)
            seeds.push_back(unsigned(s));
    }
    return seeds;
}

std::vector<unsigned> SeedsToRun()
{
    const char* chosen = std::getenv("KESTRIVON_WALK_SEEDS");
    return chosen && *chosen ? ParseSeeds(chosen) : kSeeds;
}

// A walk drawn from its seed: what runs beside the program, the steps, the
// end request.
struct Walk
{
    Beside beside;
    std::vector<const Step*> steps;
    End end = End::Signal;
    At at = At::Hidden;

    std::string Describe() const
    {
        std::ostringstream out;
        out << (beside.tray ? "tray host" : "no tray host") << (beside.heldClips ? ", a clip held" : "");
        for (const Step* step : steps)
            out << " > " << step->what;
        out << " > end: " << endtest::Describe(end);
        return out.str();
    }
};

// The walk is drawn whole before the program starts, so a seed names the
// same walk however the run goes.
Walk Draw(unsigned seed)
{
    std::mt19937 random(seed);
    const auto chance = [&](unsigned in) { return random() % in == 0; };
    Walk walk;
    walk.beside.tray = chance(3);
    walk.beside.heldClips = chance(3);
    if (const char* program = std::getenv("KESTRIVON_WALK_PROGRAM"))
        walk.beside.program = program;
    constexpr size_t kMostSteps = 6;
    for (size_t depth = 0; depth < kMostSteps; ++depth) {
        std::vector<const Step*> next;
        for (const Step& step : Steps())
            if (step.from == walk.at && (walk.beside.tray || step.to != At::TrayMenu))
                next.insert(next.end(), Weight(step), &step);
        // Any place may be where the end comes, the further ones as well.
        if (next.empty() || chance(8))
            break;
        const Step* step = next[random() % next.size()];
        walk.steps.push_back(step);
        walk.at = step->to;
    }
    std::vector<End> ends = {End::Signal, End::Hangup, End::Interrupt, End::QuitRequest};
    if (ExitKeys(walk.at))
        ends.push_back(End::Exit);
    walk.end = ends[random() % ends.size()];
    return walk;
}

class EndRequestWalk : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(EndRequestWalk, WhateverIsOpenTheProgramEndsNormallyWithin2s)
{
    const unsigned seed = GetParam();
    const Walk walk = Draw(seed);
    const std::string described = walk.Describe();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + described);
    std::printf("walk seed=%u: %s\n", seed, described.c_str());
    const auto result = [&](const char* how) {
        std::printf("walk seed=%u states=%zu result=%s\n", seed, walk.steps.size() + 1, how);
        std::fflush(stdout);
    };

    Running running(walk.beside);
    testsupport::Child& app = running.App();
    if (auto started = running.Started(); !started) {
        result("stuck");
        FAIL() << started.message();
    }
    for (const Step* step : walk.steps)
        if (auto taken = step->take(running); !taken) {
            result("stuck");
            FAIL() << "the walk could not take the step \"" << step->what << "\": " << taken.message() << "\n"
                   << app.StderrSoFar();
        }
    const std::vector<std::string> exitKeys = ExitKeys(walk.at).value_or(std::vector<std::string>{});
    if (auto requested = RequestEnd(running, walk.end, exitKeys); !requested) {
        result("failed");
        FAIL() << requested.message() << "\n" << app.StderrSoFar();
    }
    // The program must have ended by then.
    std::optional<testsupport::ProcessResult> ended = app.Wait(2s);
    const bool inTime = ended.has_value();
    if (!inTime)
        ended = app.Wait(10s);
    // A drag's button is let go whatever came of it.
    Xdotool({"mouseup", "1"});
    const auto normally = ended ? EndedNormally(running, *ended, walk.end)
                                : ::testing::AssertionFailure() << "still running 12 s after the request";
    result(inTime && normally ? "ok" : "failed");
    EXPECT_TRUE(inTime) << "still running 2 s after the request";
    EXPECT_TRUE(normally) << (ended ? ended->err : app.StderrSoFar());
}

INSTANTIATE_TEST_SUITE_P(Seeds, EndRequestWalk, ::testing::ValuesIn(SeedsToRun()),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

} // namespace
