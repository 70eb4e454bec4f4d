// The running program asked to end (SIGTERM, the quit request an update or
// a second start sends over the socket, Exit chosen by the user) while one
// of its windows runs a loop of its own below the main one: a menu of the
// list, of the menu bar, of a star, of the hotkey or of the tray icon, a
// dialog or message box opened from the window, a dialog opened from such a
// dialog, the toolkit's file and colour choosers and the file chooser's own
// question, a drag out of the list.
// What is open is ended, and the program ends as it does from its main
// loop: soon, with exit code 0, its settings saved, no toolkit complaint and
// no crash.

#include "db/SnippetTestUtil.h"
#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "gui/TrayerHost.h"

#include "core/history/MyDataProvider.h"
#include "core/theme/UiTheme.h"
#include "platform/TrayHost.h"
#include "shell/SingleInstance.h"
#include "support/Process.h"
#include "support/ShownMenus.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

::testing::AssertionResult Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    if (r.finished && r.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << args.front() << ": " << r.err;
}

// The program with a history of two starred clips and a snippet tab of one
// snippet, in the light theme; Ctrl+Shift+K shows its history, Ctrl+Shift+L
// its snippets and Ctrl+Alt+V opens the clip menu.
// With `tray`, a tray host runs and the program shows its icon there.
class Running
{
public:
    explicit Running(bool tray)
    {
        if (tray) {
            m_tray = std::make_unique<testsupport::Trayer>();
            EXPECT_TRUE(m_tray->WaitReady());
        }
        const std::string db = m_env.DataFolder() + "/history/clips.db";
        {
            MyDataProvider seed;
            EXPECT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"older clip", "newest clip"}));
            EXPECT_TRUE(seed.SetStarredFlag({1, 2}, 1, wxString()));
        }
        const std::string snippets = m_env.DataFolder() + "/snippets.db";
        snippettest::Exec(snippets, snippettest::kCommon);
        snippettest::Exec(snippets, "INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, 'greeting', 'hello');");
        std::ofstream(m_env.ConfigFile())
            << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;7,6,76;10,3,86;\nShowIconInSystray=" << (tray ? 1 : 0)
            << "\nShowTooltipOnHover=0\nExitConfirmation=1\nTheme=1\nOptionsPage=Interface\n"
            << "[Options/Localization]\nLanguageStr=en\n"
            << "[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath=" << snippets
            << "\n";
        m_app = std::make_unique<testsupport::Child>(m_env.Command());
    }

    testsupport::Child& App() { return *m_app; }
    pid_t Pid() const { return m_app->Pid(); }
    const testsupport::AppTestEnv& Env() const { return m_env; }
    const std::string& Main() const { return m_main; }

    // The main window shown with its history and holding the keyboard, a
    // row selected.
    ::testing::AssertionResult ShowMain() { return Show("ctrl+shift+k", "Kestrivon: ", "Down"); }
    // The same with the snippet tab, its snippet selected.
    ::testing::AssertionResult ShowSnippets() { return Show("ctrl+shift+l", "Kestrivon", "Home"); }

    // The middle of the first row's star in the main window, in the
    // window's own coordinates: where the theme's star colour is drawn
    // nearest the top.
    ::testing::AssertionResult FindStar(wxPoint& at)
    {
        const fs::path png = m_env.DataHome() + "/star.png";
        const ThemeColour star = UiTheme(false).ClipStar;
        wxRect box;
        WaitFor([&] {
            const wxImage image = testsupport::Picture(m_main, png);
            box = wxRect();
            // A star is 16 px high at this scale; the next row's lies lower.
            for (int y = 0; image.IsOk() && y < image.GetHeight() && (box.IsEmpty() || y < box.y + 20); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    if (image.GetRed(x, y) == star.r && image.GetGreen(x, y) == star.g &&
                        image.GetBlue(x, y) == star.b)
                        box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
            return !box.IsEmpty();
        }, 10s);
        if (box.IsEmpty())
            return ::testing::AssertionFailure() << "no star drawn in the list";
        at = wxPoint(box.x + box.width / 2, box.y + box.height / 2);
        return ::testing::AssertionSuccess();
    }

    // Presses `keys` until a menu of the program shows.
    ::testing::AssertionResult OpenMenu(const std::vector<std::string>& keys)
    {
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (auto pressed = Xdotool(args); !pressed)
            return pressed;
        return MenuShown();
    }

    ::testing::AssertionResult MenuShown()
    {
        if (WaitFor([&] { return !testsupport::ShownMenus(Pid()).empty(); }, 10s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no menu opened";
    }

    // Presses `keys` until a window of the program titled `title...` shows
    // that was not there before.
    ::testing::AssertionResult OpenWindow(const std::vector<std::string>& keys, const std::string& title)
    {
        const std::set<std::string> before = testsupport::VisibleWindowSet(Pid());
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (auto pressed = Xdotool(args); !pressed)
            return pressed;
        if (testsupport::WaitForNewWindow(Pid(), before, title).empty())
            return ::testing::AssertionFailure() << "no window " << title << " opened";
        // Keys for the window go to it only once it holds the keyboard.
        if (!testsupport::WaitForKeyboardFocus(title))
            return ::testing::AssertionFailure() << "the window " << title << " never took the keyboard";
        return ::testing::AssertionSuccess();
    }

    // The icon the program shows in the tray, in screen coordinates.
    ::testing::AssertionResult TrayIcon(wxPoint& at)
    {
        std::vector<platform::tray::EmbeddedIcon> icons;
        if (!WaitFor([&] { return !(icons = platform::tray::EmbeddedIconsOfProcess(Pid())).empty(); }, 10s))
            return ::testing::AssertionFailure() << "no tray icon";
        const platform::ScreenRect r = icons.front().rect;
        at = wxPoint(r.x + r.width / 2, r.y + r.height / 2);
        return ::testing::AssertionSuccess();
    }

private:
    ::testing::AssertionResult Show(const std::string& hotkey, const std::string& title, const std::string& select)
    {
        if (auto keys = Xdotool({"key", hotkey}); !keys)
            return keys;
        m_main = testsupport::WaitForWindow(Pid(), title);
        if (m_main.empty() || !testsupport::WaitForKeyboardFocus(title))
            return ::testing::AssertionFailure() << "the main window never took the keyboard";
        // The pointer away from where menus open: one opened under it
        // selects the row the pointer is on.
        if (auto moved = Xdotool({"mousemove", "0", "799"}); !moved)
            return moved;
        return Xdotool({"key", select});
    }

    testsupport::AppTestEnv m_env;
    std::unique_ptr<testsupport::Trayer> m_tray;
    std::unique_ptr<testsupport::Child> m_app;
    std::string m_main;
};

std::string Coord(int v)
{
    return std::to_string(v);
}

// How the end comes.
enum class End
{
    Signal,      // SIGTERM
    QuitRequest, // the quit request over the program's socket (an update, a second start)
    Exit,        // Exit chosen with its letter in the open menu, then Quit in the question
};

using Open = std::function<::testing::AssertionResult(Running&)>;

::testing::AssertionResult ListMenu(Running& r)
{
    auto shown = r.ShowMain();
    return shown ? r.OpenMenu({"shift+F10"}) : shown;
}

::testing::AssertionResult FileMenu(Running& r)
{
    auto shown = r.ShowMain();
    return shown ? r.OpenMenu({"alt+f"}) : shown;
}

::testing::AssertionResult TrayMenu(Running& r)
{
    wxPoint icon;
    if (auto found = r.TrayIcon(icon); !found)
        return found;
    auto clicked = Xdotool({"mousemove", Coord(icon.x), Coord(icon.y), "click", "3"});
    return clicked ? r.MenuShown() : clicked;
}

::testing::AssertionResult LabelManager(Running& r)
{
    auto shown = r.ShowMain();
    if (!shown || !(shown = r.OpenMenu({"alt+l"})))
        return shown;
    return r.OpenWindow({"m"}, "Manage labels");
}

// A dialog opened from the label manager by the key of its button: the
// name of a label, asked under the program's name.
Open LabelManagerThen(const char* key)
{
    return [key](Running& r) {
        auto shown = LabelManager(r);
        return shown ? r.OpenWindow({key}, "Kestrivon") : shown;
    };
}

::testing::AssertionResult SaveClipChooser(Running& r)
{
    auto shown = r.ShowMain();
    return shown ? r.OpenWindow({"ctrl+shift+s"}, "Save clip") : shown;
}

// The file chooser's own question: the name typed is that of a file that
// is there already.
::testing::AssertionResult ReplaceQuestion(Running& r)
{
    const std::string existing = r.Env().DataHome() + "/already-there.txt";
    std::ofstream(existing) << "kept";
    auto shown = SaveClipChooser(r);
    if (!shown || !(shown = Xdotool({"key", "ctrl+a"})) || !(shown = Xdotool({"type", existing})))
        return shown;
    return r.OpenWindow({"Return"}, "");
}

// Options (F4) at its Interface page > Manage themes > Create from selected,
// then the colour button of the first colour: the toolkit's colour chooser
// over three dialogs of the program.
::testing::AssertionResult ThemeColourChooser(Running& r)
{
    auto shown = r.ShowMain();
    if (!shown || !(shown = r.OpenWindow({"F4"}, "Options")) ||
        !(shown = r.OpenWindow({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, "Manage themes")) ||
        !(shown = r.OpenWindow({"shift+Tab", "shift+Tab", "space"}, "Edit theme")))
        return shown;
    return r.OpenWindow({"Tab", "Tab", "space"}, "Pick a Color");
}

struct Case
{
    const char* name; // the test's
    const char* what; // what is open as the end comes
    bool tray;
    Open open;
    End end;
};

const Case kCases[] = {
    {"ListMenu", "the list's menu (Shift+F10)", false, ListMenu, End::Signal},
    {"ListMenuQuitRequest", "the list's menu, ended by the socket's quit request", false, ListMenu,
     End::QuitRequest},
    {"SnippetTreeMenu", "the snippet tree's menu (Shift+F10 in the snippet tab)", false,
     [](Running& r) {
         auto shown = r.ShowSnippets();
         return shown ? r.OpenMenu({"shift+F10"}) : shown;
     },
     End::Signal},
    {"MenuBarMenu", "a menu of the menu bar (Alt+F)", false, FileMenu, End::Signal},
    {"MenuBarSubmenu", "a submenu of the menu bar (Alt+F, Right)", false,
     [](Running& r) {
         auto shown = FileMenu(r);
         if (!shown || !Xdotool({"key", "Right"}))
             return shown;
         if (WaitFor([&] { return testsupport::ShownMenus(r.Pid()).size() == 2; }, 10s))
             return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "no submenu opened";
     },
     End::Signal},
    {"MenuBarExit", "File > Exit > Quit", false, FileMenu, End::Exit},
    {"StarMenu", "the star menu (a click on the row's star)", false,
     [](Running& r) {
         wxPoint star;
         auto shown = r.ShowMain();
         if (!shown || !(shown = r.FindStar(star)))
             return shown;
         auto clicked = Xdotool({"mousemove", "--window", r.Main(), Coord(star.x), Coord(star.y), "click", "1"});
         return clicked ? r.MenuShown() : clicked;
     },
     End::Signal},
    {"ClipMenuOfHotkey", "the clip menu of the hotkey (Ctrl+Alt+V)", false,
     [](Running& r) { return r.OpenMenu({"ctrl+alt+v"}); }, End::Signal},
    {"TrayMenu", "the tray icon's menu", true, TrayMenu, End::Signal},
    {"TrayMenuExit", "the tray icon's menu > Exit > Quit", true, TrayMenu, End::Exit},
    {"OptionsDialog", "Options (F4)", false,
     [](Running& r) {
         auto shown = r.ShowMain();
         return shown ? r.OpenWindow({"F4"}, "Options") : shown;
     },
     End::Signal},
    {"ClipEditor", "the clip editor (F2)", false,
     [](Running& r) {
         auto shown = r.ShowMain();
         return shown ? r.OpenWindow({"F2"}, "Kestrivon: ") : shown;
     },
     End::Signal},
    {"MessageBox", "a message box (Ctrl+Delete on a starred clip)", false,
     [](Running& r) {
         auto shown = r.ShowMain();
         return shown ? r.OpenWindow({"ctrl+Delete"}, "Message") : shown;
     },
     End::Signal},
    {"LabelManager", "the label manager (Alt+L, M)", false, LabelManager, End::Signal},
    {"LabelRename", "the label manager's Rename", false, LabelManagerThen("alt+r"), End::Signal},
    {"LabelRenameQuitRequest", "the label manager's Rename, ended by the socket's quit request", false,
     LabelManagerThen("alt+r"), End::QuitRequest},
    {"LabelAddNew", "the label manager's Add new", false, LabelManagerThen("alt+a"), End::Signal},
    {"SaveClipChooser", "Save clip's file chooser (Shift+Ctrl+S)", false, SaveClipChooser, End::Signal},
    {"SaveClipChooserQuitRequest", "Save clip's file chooser, ended by the socket's quit request", false,
     SaveClipChooser, End::QuitRequest},
    {"ReplaceQuestion", "the file chooser's question whether to replace a file", false, ReplaceQuestion,
     End::Signal},
    {"ReplaceQuestionQuitRequest", "the file chooser's question, ended by the socket's quit request", false,
     ReplaceQuestion, End::QuitRequest},
    {"ThemeColourChooser", "the colour chooser of a new theme (Options > Manage themes > Create from selected)",
     false, ThemeColourChooser, End::Signal},
    {"DragOutOfList", "a drag of a row out of the list", false,
     [](Running& r) {
         wxPoint star;
         auto shown = r.ShowMain();
         if (!shown || !(shown = r.FindStar(star)))
             return shown;
         // On the row's text, left of its star at the row's end; past the
         // drag threshold in small steps, the button held.
         const wxPoint from = star - wxPoint(250, 0);
         if (auto pressed =
                 Xdotool({"mousemove", "--window", r.Main(), Coord(from.x), Coord(from.y), "mousedown", "1"});
             !pressed)
             return pressed;
         for (int step = 1; step <= 12; ++step)
             if (auto moved =
                     Xdotool({"mousemove", "--window", r.Main(), Coord(from.x + 4 * step), Coord(from.y + 3 * step)});
                 !moved)
                 return moved;
         if (WaitFor([&] { return testsupport::DragIconShown(r.Pid()); }, 10s))
             return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "no drag began";
     },
     End::Signal},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

class QuitInsideLoopsApp : public ::testing::TestWithParam<Case>
{
};

TEST_P(QuitInsideLoopsApp, AnEndRequestedWhileItRunsEndsTheProgramNormally)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    Running running(c.tray);
    testsupport::Child& app = running.App();
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(c.open(running)) << app.StderrSoFar();

    switch (c.end) {
    case End::Signal: app.Signal(SIGTERM); break;
    case End::QuitRequest:
        EXPECT_EQ(SendInstanceCommandTo(wxString::FromUTF8(running.Env().SocketPath()), InstanceCommand::Quit), 0);
        break;
    case End::Exit: {
        // Exit's letter; the question that follows has Quit for its
        // default button.
        const std::set<std::string> before = testsupport::VisibleWindowSet(running.Pid());
        ASSERT_TRUE(Xdotool({"key", "x"}));
        const std::string question = testsupport::WaitForNewWindow(running.Pid(), before, "Kestrivon");
        ASSERT_FALSE(question.empty()) << "no quit question";
        ASSERT_TRUE(testsupport::PressKeysIn(question, {"Return"}));
        break;
    }
    }
    const auto ended = app.Wait(10s);
    // A drag's button is let go whatever came of it.
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(ended) << "still running 10 s after the request\n" << app.StderrSoFar();
    EXPECT_EQ(ended->signal, 0) << ended->err;
    EXPECT_EQ(ended->exitCode, 0) << ended->err;
    EXPECT_NE(ended->err.find("exiting"), std::string::npos) << ended->err;
    EXPECT_EQ(ended->err.find("CRITICAL"), std::string::npos) << ended->err;
    const fs::path reports = running.Env().DataFolder() + "/CrashReport";
    EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports)) << "a crash report was written";
    // The window's settings, saved as at any end.
    const std::string saved = snippettest::Slurp(running.Env().ConfigFile());
    EXPECT_NE(saved.find("CurrentTabNumber"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Open, QuitInsideLoopsApp, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
