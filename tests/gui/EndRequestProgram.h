#pragma once

// The running program as the tests of its end drive it: started with a
// history of two starred clips and a snippet tab, the user's steps into its
// windows and menus taken with keys and the mouse from another client, and
// the ways it is asked to end (a signal, the socket's quit request, Exit).

#include "db/SnippetTestUtil.h"
#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "gui/TrayerHost.h"

#include "core/history/MyDataProvider.h"
#include "core/theme/UiTheme.h"
#include "platform/TrayHost.h"
#include "shell/SingleInstance.h"
#include "support/NotificationDaemon.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "support/ShownMenus.h"
#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace endtest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::WaitFor;

inline ::testing::AssertionResult Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    if (r.finished && r.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << args.front() << ": " << r.err;
}

inline std::string Coord(int v)
{
    return std::to_string(v);
}

// What runs beside the program.
struct Beside
{
    // A tray host, and the program shows its icon there.
    bool tray = false;
    // The history's folder turns read-only once the program runs, and a
    // clip copied then is held in memory: the end tells it is lost (a
    // notification service runs to show it).
    bool heldClips = false;
    // The program to run; empty: the one built beside the tests.
    std::string program;
};

// The words the end of the program uses for a clip it held and lost.
inline constexpr char kHeldClipLost[] = "1 copied clip could not be saved";

// The program with a history of two starred clips and a snippet tab of one
// snippet, in the light theme; Ctrl+Shift+K shows its history, Ctrl+Shift+L
// its snippets and Ctrl+Alt+V opens the clip menu. Options opens at its
// Interface page.
class Running
{
public:
    explicit Running(const Beside& beside) : m_beside(beside)
    {
        if (beside.tray) {
            m_tray = std::make_unique<testsupport::Trayer>();
            EXPECT_TRUE(m_tray->WaitReady());
        }
        // Mounts made later reach the program too.
        if (beside.heldClips) {
            EXPECT_TRUE(testsupport::EnterPrivateMounts() || ::geteuid() != 0);
            m_notices = std::make_unique<testsupport::NotificationDaemon>();
            EXPECT_TRUE(m_notices->WaitReady());
        }
        const std::string db = HistoryFolder() + "/clips.db";
        {
            MyDataProvider seed;
            EXPECT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"older clip", "newest clip"}));
            EXPECT_TRUE(seed.SetStarredFlag({1, 2}, 1, wxString()));
        }
        const std::string snippets = m_env.DataFolder() + "/snippets.db";
        snippettest::Exec(snippets, snippettest::kCommon);
        snippettest::Exec(snippets, "INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, 'greeting', 'hello');");
        std::ofstream(m_env.ConfigFile())
            << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;7,6,76;10,3,86;\nShowIconInSystray=" << (beside.tray ? 1 : 0)
            << "\nShowTooltipOnHover=0\nExitConfirmation=1\nTheme=1\nOptionsPage=Interface\n"
            << "[Options/Localization]\nLanguageStr=en\n"
            << "[Options/Export]\nFolder=" << SavesFolder() << "\n"
            << "[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath=" << snippets
            << "\n";
        // Save clip proposes the clip's number, title and extension in this folder:
        // files of those names are there already.
        fs::create_directories(SavesFolder());
        for (const char* name : {"1.older clip.txt", "2.newest clip.txt"})
            std::ofstream(SavesFolder() + "/" + name) << "kept";
        // The toolkit's choosers keep their settings in memory: a bus of
        // the test's own (the notification service's) has no settings
        // service, and every write to it would be a warning.
        std::vector<std::string> command = m_env.Command({"GSETTINGS_BACKEND=memory"});
        if (!beside.program.empty())
            command.back() = beside.program;
        m_app = std::make_unique<testsupport::Child>(command);
    }

    testsupport::Child& App() { return *m_app; }
    pid_t Pid() const { return m_app->Pid(); }
    const testsupport::AppTestEnv& Env() const { return m_env; }
    const Beside& GetBeside() const { return m_beside; }
    const std::string& Main() const { return m_main; }
    std::string HistoryFolder() const { return m_env.DataFolder() + "/history"; }
    // Where Save clip's file chooser starts.
    std::string SavesFolder() const { return m_env.DataHome() + "/saves"; }

    // Waits for the start; with held clips, until a clip copied is held.
    ::testing::AssertionResult Started()
    {
        if (!m_app->WaitForStderr("started", 15s))
            return ::testing::AssertionFailure() << "the program did not start\n" << m_app->StderrSoFar();
        if (!m_beside.heldClips)
            return ::testing::AssertionSuccess();
        m_readOnly = std::make_unique<testsupport::ReadOnlyFolder>(HistoryFolder());
        if (!m_readOnly->Effective())
            return ::testing::AssertionFailure() << "the history's folder cannot be made read-only here";
        const std::string text = m_env.DataHome() + "/held.txt";
        std::ofstream(text) << "held in memory";
        m_owner = std::make_unique<testsupport::Child>(std::vector<std::string>{CLIP_PEER, "serve", "UTF8_STRING=" + text});
        if (!m_owner->WaitForStderr("ready", 10s))
            return ::testing::AssertionFailure() << "the clipboard's owner did not start";
        if (!m_app->WaitForStderr("New clips are kept", 15s))
            return ::testing::AssertionFailure() << "no clip was held\n" << m_app->StderrSoFar();
        return ::testing::AssertionSuccess();
    }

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

    // Presses `keys` until `levels` menus of the program show.
    ::testing::AssertionResult OpenMenu(const std::vector<std::string>& keys, size_t levels = 1)
    {
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (auto pressed = Xdotool(args); !pressed)
            return pressed;
        return MenuShown(levels);
    }

    ::testing::AssertionResult MenuShown(size_t levels = 1)
    {
        if (WaitFor([&] { return testsupport::ShownMenus(Pid()).size() >= levels; }, 10s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (levels > 1 ? "no submenu opened" : "no menu opened");
    }

    // Presses `keys` until a window of the program titled `title...` shows
    // that was not there before, and holds the keyboard.
    ::testing::AssertionResult OpenWindow(const std::vector<std::string>& keys, const std::string& title)
    {
        const std::set<std::string> before = testsupport::VisibleWindowSet(Pid());
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        if (auto pressed = Xdotool(args); !pressed)
            return pressed;
        return NewWindow(before, title);
    }

    // A window titled `title...` that was not among `before` shows and
    // takes the keyboard: keys for it go to it only then.
    ::testing::AssertionResult NewWindow(const std::set<std::string>& before, const std::string& title)
    {
        if (testsupport::WaitForNewWindow(Pid(), before, title).empty())
            return ::testing::AssertionFailure() << "no window " << title << " opened";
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

    Beside m_beside;
    testsupport::AppTestEnv m_env;
    std::unique_ptr<testsupport::Trayer> m_tray;
    std::unique_ptr<testsupport::NotificationDaemon> m_notices;
    std::unique_ptr<testsupport::ReadOnlyFolder> m_readOnly;
    std::unique_ptr<testsupport::Child> m_owner;
    std::unique_ptr<testsupport::Child> m_app;
    std::string m_main;
};

// ---- Steps a user takes from where they are --------------------------------

// The star menu of the first row: a click on its star.
inline ::testing::AssertionResult StarMenu(Running& r)
{
    wxPoint star;
    if (auto found = r.FindStar(star); !found)
        return found;
    auto clicked = Xdotool({"mousemove", "--window", r.Main(), Coord(star.x), Coord(star.y), "click", "1"});
    return clicked ? r.MenuShown() : clicked;
}

// A drag of the first row out of the list: pressed on its text, left of
// its star at the row's end, and moved past the drag threshold in small
// steps, the button held (let go by the test at its end).
inline ::testing::AssertionResult DragOutOfList(Running& r)
{
    wxPoint star;
    if (auto found = r.FindStar(star); !found)
        return found;
    const wxPoint from = star - wxPoint(250, 0);
    if (auto pressed = Xdotool({"mousemove", "--window", r.Main(), Coord(from.x), Coord(from.y), "mousedown", "1"});
        !pressed)
        return pressed;
    for (int step = 1; step <= 12; ++step)
        if (auto moved = Xdotool({"mousemove", "--window", r.Main(), Coord(from.x + 4 * step), Coord(from.y + 3 * step)});
            !moved)
            return moved;
    if (WaitFor([&] { return testsupport::DragIconShown(r.Pid()); }, 10s))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no drag began";
}

// The tray icon's menu: a right click on the icon.
inline ::testing::AssertionResult TrayMenu(Running& r)
{
    wxPoint icon;
    if (auto found = r.TrayIcon(icon); !found)
        return found;
    auto clicked = Xdotool({"mousemove", Coord(icon.x), Coord(icon.y), "click", "3"});
    return clicked ? r.MenuShown() : clicked;
}

// In Save clip's file chooser, the name it proposes taken (Return): a file
// of that name is there, and the chooser asks itself whether to replace it
// (in a window without a title).
inline ::testing::AssertionResult ReplaceQuestion(Running& r)
{
    return r.OpenWindow({"Return"}, "");
}

// ---- Ending it -------------------------------------------------------------

// How the end comes.
enum class End
{
    Signal,      // SIGTERM
    Hangup,      // SIGHUP
    Interrupt,   // SIGINT
    QuitRequest, // the quit request over the program's socket (an update, a second start)
    Exit,        // Exit chosen with its letter in the open menu (`exitKeys`), then Quit in the question
};

inline const char* Describe(End end)
{
    switch (end) {
    case End::Signal: return "SIGTERM";
    case End::Hangup: return "SIGHUP";
    case End::Interrupt: return "SIGINT";
    case End::QuitRequest: return "the socket's quit request";
    case End::Exit: return "Exit, then Quit";
    }
    return "";
}

// Asks the program to end. For Exit, `exitKeys` choose it where the user
// is (its letter in an open menu, Alt+X in the main window); the question
// that follows is answered Quit: the plain one with Enter, the one naming
// the clips held with its Quit button.
inline ::testing::AssertionResult RequestEnd(Running& r, End end, const std::vector<std::string>& exitKeys = {"x"})
{
    switch (end) {
    case End::Signal: r.App().Signal(SIGTERM); break;
    case End::Hangup: r.App().Signal(SIGHUP); break;
    case End::Interrupt: r.App().Signal(SIGINT); break;
    case End::QuitRequest:
        if (SendInstanceCommandTo(wxString::FromUTF8(r.Env().SocketPath()), InstanceCommand::Quit) != 0)
            return ::testing::AssertionFailure() << "the quit request was not taken";
        break;
    case End::Exit: {
        const std::set<std::string> before = testsupport::VisibleWindowSet(r.Pid());
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), exitKeys.begin(), exitKeys.end());
        if (auto pressed = Xdotool(args); !pressed)
            return pressed;
        const std::string question = testsupport::WaitForNewWindow(r.Pid(), before, "Kestrivon");
        if (question.empty())
            return ::testing::AssertionFailure() << "no quit question";
        if (!testsupport::PressKeysIn(question, {r.GetBeside().heldClips ? "alt+q" : "Return"}))
            return ::testing::AssertionFailure() << "the quit question took no key";
        break;
    }
    }
    return ::testing::AssertionSuccess();
}

// How the program ended: with exit code 0 and no crash, the settings saved
// as at any end, no toolkit complaint, and the clips it held told: named in
// Exit's question, which the user answered, or else in a desktop
// notification as it ended.
inline ::testing::AssertionResult EndedNormally(const Running& r, const testsupport::ProcessResult& ended, End end)
{
    if (ended.signal != 0)
        return ::testing::AssertionFailure() << "ended by signal " << ended.signal;
    if (ended.exitCode != 0)
        return ::testing::AssertionFailure() << "exit code " << ended.exitCode;
    if (ended.err.find("exiting") == std::string::npos)
        return ::testing::AssertionFailure() << "it did not end through its normal exit";
    if (const std::vector<std::string> warnings = testsupport::ToolkitWarningLines(ended.err); !warnings.empty())
        return ::testing::AssertionFailure() << "toolkit warning: " << warnings.front();
    const fs::path reports = r.Env().DataFolder() + "/CrashReport";
    if (fs::exists(reports) && !fs::is_empty(reports))
        return ::testing::AssertionFailure() << "a crash report was written";
    if (snippettest::Slurp(r.Env().ConfigFile()).find("CurrentTabNumber") == std::string::npos)
        return ::testing::AssertionFailure() << "the settings were not saved";
    if (!r.GetBeside().heldClips)
        return ::testing::AssertionSuccess();
    if (ended.err.find(kHeldClipLost) == std::string::npos)
        return ::testing::AssertionFailure() << "the end did not name the clip held";
    if (end == End::Exit)
        return ::testing::AssertionSuccess();
    std::string shown;
    if (!WaitFor([&] {
            testsupport::NotificationDaemon::Ctl({"close-all"});
            return (shown = testsupport::NotificationDaemon::Ctl({"history"})).find(kHeldClipLost) != std::string::npos;
        }, 10s))
        return ::testing::AssertionFailure() << "no notification told the clip held:\n" << shown;
    return ::testing::AssertionSuccess();
}

} // namespace endtest
