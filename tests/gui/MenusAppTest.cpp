// The running program's menus, opened with keys as a user opens them,
// before and after a change of the interface scale or the toolbar style in
// Options (F4) > Interface > OK: every menu and submenu comes back as a
// fresh start at the new scale shows it, and the menus opened before a
// change of pictures open again without a toolkit complaint.

#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"

#include "core/history/MyDataProvider.h"
#include "support/Process.h"
#include "support/ShownMenus.h"
#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::MenuWindow;
using testsupport::WaitFor;

void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << args.front() << ": " << r.err;
}

// A menu path of the main window as a user opens it from the keyboard:
// steps of keys, each opening one more menu (the first, the menu of the
// bar; then its submenus), and the names of the menus then open, outermost
// first. GTK opens the submenu of the row the keys rest on by itself; Right
// on a row whose submenu has nothing to choose (Create snippet without a
// snippet tab) would move on to the next menu of the bar.
struct MenuPath
{
    std::vector<std::string> steps;
    std::vector<std::string> menus;
};

// The language's words of the program: its page of the options tree, the
// options window's title, and the menus of the history tab (the bar's
// mnemonics are the language's own). The list's menu (Shift+F10) opens
// Advanced and Labels from its end.
struct Language
{
    const char* code;
    const char* interfacePage;
    const char* optionsTitle;
    std::vector<MenuPath> paths;
};

const Language kEnglish{"en",
                        "Interface",
                        "Options",
                        {{{"alt+f", "Right"}, {"File", "File > Quick Options"}},
                         {{"alt+c", "End Right", "End"},
                          {"Clip", "Clip > Advanced", "Clip > Advanced > Create snippet"}},
                         {{"alt+v", "Right"}, {"View", "View > Number of clips"}},
                         {{"alt+l"}, {"Labels"}},
                         {{"alt+h"}, {"Help"}},
                         {{"shift+F10", "End Right"}, {"the list's menu", "the list's menu > Advanced"}},
                         {{"shift+F10", "End Up Right"}, {"the list's menu", "the list's menu > Labels"}}}};
const Language kGerman{"de",
                       "Oberfl\u00e4che",
                       "Einstellungen",
                       {{{"alt+d", "Right"}, {"Datei", "Datei > Schnelleinstellungen"}},
                        {{"alt+c", "End Right", "End"},
                         {"Clip", "Clip > Erweitert", "Clip > Erweitert > Textbaustein erstellen"}},
                        {{"alt+a", "Right"}, {"Ansicht", "Ansicht > Anzahl der Clips"}},
                        {{"alt+l"}, {"Labels"}},
                        {{"alt+h"}, {"Hilfe"}},
                        {{"shift+F10", "End Right"}, {"Men\u00fc der Liste", "Men\u00fc der Liste > Erweitert"}},
                        {{"shift+F10", "End Up Right"}, {"Men\u00fc der Liste", "Men\u00fc der Liste > Labels"}}}};

using Sizes = std::map<std::string, std::pair<int, int>>;

std::string Describe(const std::vector<MenuWindow>& menus)
{
    std::ostringstream out;
    for (const MenuWindow& m : menus)
        out << " " << m.width << "x" << m.height << "+" << m.x << "+" << m.y;
    return out.str();
}

// The running program with its history tab (two clips) and the main window
// shown and holding the keyboard.
class RunningMenus
{
public:
    RunningMenus(const Language& language, int percent, int toolbarStyle, bool dark) : m_language(language)
    {
        const std::string db = m_env.DataFolder() + "/history/clips.db";
        {
            MyDataProvider seed;
            EXPECT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"first clip", "second clip"}));
        }
        // Ctrl+Shift+K shows the main window; the options open at the
        // Interface page.
        std::ofstream(m_env.ConfigFile())
            << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\nShowTooltipOnHover=0\n"
            << "InterfaceFontScale=" << percent / 100.0 << "\nToolbarSettings2=" << toolbarStyle
            << "\nTheme=" << (dark ? 2 : 1) << "\nOptionsPage=" << language.interfacePage
            << "\n[Options/Localization]\nLanguageStr=" << language.code << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\n"
            << "DBPath=" << db << "\n";
        m_app = std::make_unique<testsupport::Child>(m_env.Command());
    }

    ~RunningMenus()
    {
        m_app->Signal(SIGTERM);
        EXPECT_TRUE(m_app->Wait(10s).has_value());
    }

    testsupport::Child& App() { return *m_app; }

    ::testing::AssertionResult Show()
    {
        if (!m_app->WaitForStderr("started", 15s))
            return ::testing::AssertionFailure() << "never started\n" << m_app->StderrSoFar();
        Xdotool({"key", "ctrl+shift+k"});
        m_main = testsupport::WaitForWindow(m_app->Pid(), "Kestrivon: ");
        if (m_main.empty() || !testsupport::WaitForKeyboardFocus("Kestrivon: "))
            return ::testing::AssertionFailure() << "the main window never took the keyboard";
        // The pointer away from where the menus open: a menu opened under
        // it selects the row the pointer is on.
        Xdotool({"mousemove", "0", "799"});
        // A clip selected, as a user has one before opening the clip's
        // menus: the keys walk the rows that can be chosen.
        Xdotool({"key", "Down"});
        return ::testing::AssertionSuccess();
    }

    // Opens `path` and gives the menus it shows once they stay as they are
    // (outermost first); closes them again with Escape.
    std::vector<MenuWindow> Open(const MenuPath& path)
    {
        const pid_t pid = m_app->Pid();
        if (!Press(path))
            return {};
        std::vector<MenuWindow> last;
        auto since = std::chrono::steady_clock::now();
        const bool settled = WaitFor([&] {
            const std::vector<MenuWindow> now = testsupport::ShownMenus(pid);
            const bool same = now.size() == last.size() &&
                              std::equal(now.begin(), now.end(), last.begin(), [](const auto& a, const auto& b) {
                                  return a.window == b.window && a.x == b.x && a.y == b.y && a.width == b.width &&
                                         a.height == b.height;
                              });
            if (!same) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            // GTK opens a submenu of the row the keys rest on after a pause;
            // the menus of the path are all there and keep their places.
            return last.size() == path.menus.size() && std::chrono::steady_clock::now() - since > 300ms;
        }, 15s);
        EXPECT_TRUE(settled) << path.menus.back() << ": " << path.menus.size() << " menus wanted, shown:"
                             << Describe(last);
        Close();
        return settled ? last : std::vector<MenuWindow>{};
    }

    // The size of every menu of the language's paths.
    Sizes OpenAll()
    {
        Sizes sizes;
        for (const MenuPath& path : m_language.paths) {
            const std::vector<MenuWindow> shown = Open(path);
            for (size_t i = 0; i < shown.size() && i < path.menus.size(); ++i)
                sizes[path.menus[i]] = {shown[i].width, shown[i].height};
        }
        return sizes;
    }

    // Options (F4), `tabs` presses of Tab from the page tree to a list of the
    // Interface page, `key` pressed `times` in it, then OK (Enter).
    ::testing::AssertionResult ChangeInOptions(int tabs, const std::string& key, int times)
    {
        Xdotool({"key", "F4"});
        const std::string title = m_language.optionsTitle;
        if (testsupport::WaitForWindow(m_app->Pid(), title).empty() || !testsupport::WaitForKeyboardFocus(title))
            return ::testing::AssertionFailure() << "the options never took the keyboard";
        std::vector<std::string> keys = {"key"};
        keys.insert(keys.end(), size_t(tabs), "Tab");
        keys.insert(keys.end(), size_t(times), key);
        keys.push_back("Return");
        Xdotool(keys);
        if (!WaitFor([&] { return testsupport::WindowTitled(m_app->Pid(), title).empty(); }, 20s))
            return ::testing::AssertionFailure() << "the options stayed open";
        if (!testsupport::WaitForKeyboardFocus("Kestrivon: "))
            return ::testing::AssertionFailure() << "the main window never took the keyboard back";
        return ::testing::AssertionSuccess();
    }

    // A picture of the menus of `path` while open, kept as `name`.png: the
    // screen around them, the main window's corner included.
    wxImage Picture(const MenuPath& path, const std::string& name)
    {
        const pid_t pid = m_app->Pid();
        if (!Press(path))
            return wxImage();
        std::vector<MenuWindow> shown;
        WaitFor([&] { return (shown = testsupport::ShownMenus(pid)).size() == path.menus.size(); }, 10s);
        const fs::path png = testsupport::ScreenshotFolder() / (name + ".png");
        wxImage image = testsupport::SettledPicture("root", png);
        Close();
        if (!image.IsOk() || shown.empty())
            return wxImage();
        wxRect around(shown.front().x, shown.front().y, shown.front().width, shown.front().height);
        for (const MenuWindow& m : shown)
            around.Union(wxRect(m.x, m.y, m.width, m.height));
        around.Inflate(8);
        around.Intersect(wxRect(image.GetSize()));
        image = image.GetSubImage(around);
        image.SaveFile(png.string(), wxBITMAP_TYPE_PNG);
        return image;
    }

private:
    // The keys of each step of `path`, each once the menu the step before
    // opened is there: keys sent earlier reach the menu that had the
    // keyboard before.
    bool Press(const MenuPath& path)
    {
        for (size_t i = 0; i < path.steps.size(); ++i) {
            std::vector<std::string> keys = {"key"};
            for (std::istringstream in(path.steps[i]); in;) {
                std::string key;
                if (in >> key)
                    keys.push_back(key);
            }
            Xdotool(keys);
            if (!WaitFor([&] { return testsupport::ShownMenus(m_app->Pid()).size() > i; }, 10s)) {
                ADD_FAILURE() << path.menus[std::min(i, path.menus.size() - 1)] << ": " << path.steps[i]
                              << " opened no menu";
                Close();
                return false;
            }
        }
        return true;
    }

    // Escape, one menu at a time: one more would hide the main window.
    void Close()
    {
        const pid_t pid = m_app->Pid();
        for (size_t open = testsupport::ShownMenus(pid).size(); open > 0;) {
            Xdotool({"key", "Escape"});
            size_t now = open;
            EXPECT_TRUE(WaitFor([&] { return (now = testsupport::ShownMenus(pid).size()) < open; }, 10s))
                << "Escape closed no menu";
            if (now >= open)
                return;
            open = now;
        }
    }

    const Language& m_language;
    testsupport::AppTestEnv m_env;
    std::unique_ptr<testsupport::Child> m_app;
    std::string m_main;
};

// From the page tree, Tab reaches the Interface page's toolbar list after
// seven presses and its scale list after eight.
constexpr int kTabsToToolbar = 7;
constexpr int kTabsToScale = 8;
// Fluent icons (16) and the old coloured icons, small (16): three rows apart.
constexpr int kFluent16 = 5;
constexpr int kOldColouredSmall = 1;

// Every menu and submenu of the bar and of the list, opened once at one
// scale, has at its first opening after the scale changed at Options > OK
// the size a fresh start at the new scale gives it (as wide as its widest
// label with its keys), and keeps it at the next opening; in both
// directions, in English and German.
TEST(MenusApp, MenusOpenedBeforeAScaleChangeTakeTheNewSizeAtOk)
{
    const std::pair<int, int> directions[] = {{100, 150}, {150, 100}};
    for (const Language* language : {&kEnglish, &kGerman}) {
        SCOPED_TRACE(language->code);
        std::map<int, Sizes> fresh, changed, again;
        for (const auto& [from, to] : directions) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + " %");
            RunningMenus run(*language, from, kFluent16, false);
            ASSERT_TRUE(run.Show());
            fresh[from] = run.OpenAll();
            ASSERT_TRUE(run.ChangeInOptions(kTabsToScale, to > from ? "Down" : "Up", (std::abs(to - from)) / 5));
            changed[to] = run.OpenAll();
            again[to] = run.OpenAll();
            const std::string name = std::string("menus-after-scale-") + language->code + "-" + std::to_string(to);
            EXPECT_TRUE(run.Picture(language->paths[0], name).IsOk());
        }
        for (const auto& [from, to] : directions) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + " %");
            for (const MenuPath& path : language->paths)
                for (const std::string& menu : path.menus) {
                    ASSERT_TRUE(fresh[to].count(menu)) << menu;
                    const auto [width, height] = fresh[to][menu];
                    // The scale reached the menus: a fresh start at the other
                    // scale shows them in another size.
                    EXPECT_NE(fresh[from][menu], fresh[to][menu]) << menu;
                    for (const auto& [opening, sizes] : {std::pair{"first", &changed}, std::pair{"second", &again}}) {
                        const auto [w, h] = (*sizes)[to][menu];
                        EXPECT_TRUE(w == width && h == height)
                            << menu << " at its " << opening << " opening after the change: " << w << "x" << h
                            << ", a fresh start: " << width << "x" << height;
                    }
                }
        }
    }
}

// A change of the toolbar style between the Fluent icons and the old
// coloured ones gives the items their new pictures; a menu opened before
// (a submenu of the bar or of the list) opens again at once without a
// toolkit complaint, in both directions, light and dark.
TEST(MenusApp, MenusOpenedBeforeAToolbarStyleChangeOpenAgainCleanly)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RunningMenus run(kEnglish, 100, kFluent16, dark);
        ASSERT_TRUE(run.Show());
        run.OpenAll();
        const MenuPath& clip = kEnglish.paths[1];
        const std::string theme = dark ? "dark" : "light";
        const wxImage fluent = run.Picture(clip, "menus-toolbar-style-fluent-" + theme);
        struct Step
        {
            const char* name;
            const char* key;
            const char* picture;
        };
        const Step steps[] = {{"Fluent icons -> old coloured icons", "Down", "menus-toolbar-style-old-coloured-"},
                              {"old coloured icons -> Fluent icons", "Up", "menus-toolbar-style-fluent-again-"}};
        std::size_t toldBefore = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            ASSERT_TRUE(run.ChangeInOptions(kTabsToToolbar, step.key, 3));
            for (const char* opening : {"first", "second"}) {
                run.OpenAll();
                run.App().WaitForStderr("\x01", 1ms);  // takes in what the program wrote
                const std::vector<std::string> told = testsupport::ToolkitWarningLines(run.App().StderrSoFar());
                EXPECT_EQ(told.size(), toldBefore) << "at the " << opening << " opening of the menus:\n"
                                                   << run.App().StderrSoFar();
                toldBefore = told.size();
            }
            const wxImage shown = run.Picture(clip, step.picture + theme);
            ASSERT_TRUE(shown.IsOk() && fluent.IsOk());
            if (step.key == std::string("Down")) {
                EXPECT_FALSE(testsupport::Difference(fluent, shown).IsEmpty())
                    << "the Clip menu kept its pictures after the change";
            }
        }
    }
}

// Every menu of the bar opens at the same height, below the bar, where it
// leaves its title whole (Labels opened 4-6 px higher and covered the foot
// of its title): at the first opening, and after the list's menu, which
// shows Labels as its submenu, in English and in German at 150 %.
TEST(MenusApp, EveryMenuOfTheBarOpensBelowTheBar)
{
    const std::pair<const Language*, int> looks[] = {{&kEnglish, 100}, {&kGerman, 150}};
    for (const auto& [language, percent] : looks) {
        SCOPED_TRACE(std::string(language->code) + " at " + std::to_string(percent) + " %");
        RunningMenus run(*language, percent, kFluent16, false);
        ASSERT_TRUE(run.Show());
        for (const char* opening : {"first", "after the list's menu"}) {
            SCOPED_TRACE(std::string("opened ") + opening);
            if (opening != std::string("first"))
                for (const MenuPath& path : language->paths)
                    if (path.steps.front() == "shift+F10")
                        run.Open(path);
            std::map<std::string, int> tops;
            for (const MenuPath& path : language->paths) {
                if (path.steps.front().rfind("alt+", 0) != 0)
                    continue;
                // The whole path: GTK opens the submenu of a first row by itself.
                const std::vector<MenuWindow> shown = run.Open(path);
                ASSERT_FALSE(shown.empty()) << path.menus.front();
                tops[path.menus.front()] = shown.front().y;
            }
            ASSERT_GE(tops.size(), 5u);
            const int first = tops.begin()->second;
            for (const auto& [menu, top] : tops)
                EXPECT_EQ(top, first) << menu << " opens at y " << top << ", " << tops.begin()->first << " at "
                                      << first;
        }
        EXPECT_TRUE(run.Picture(MenuPath{{"alt+l"}, {"Labels"}}, std::string("menus-labels-") + language->code + "-" +
                                                                   std::to_string(percent))
                        .IsOk());
    }
}

} // namespace
