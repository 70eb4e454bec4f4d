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

#include "gui/EndRequestProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace std::chrono_literals;

namespace {

using namespace endtest;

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

::testing::AssertionResult ReplaceQuestionOfSaveClip(Running& r)
{
    auto shown = SaveClipChooser(r);
    return shown ? ReplaceQuestion(r) : shown;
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
         auto shown = r.ShowMain();
         return shown ? StarMenu(r) : shown;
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
    {"ReplaceQuestion", "the file chooser's question whether to replace a file", false, ReplaceQuestionOfSaveClip,
     End::Signal},
    {"ReplaceQuestionQuitRequest", "the file chooser's question, ended by the socket's quit request", false,
     ReplaceQuestionOfSaveClip, End::QuitRequest},
    {"ThemeColourChooser", "the colour chooser of a new theme (Options > Manage themes > Create from selected)",
     false, ThemeColourChooser, End::Signal},
    {"DragOutOfList", "a drag of a row out of the list", false,
     [](Running& r) {
         auto shown = r.ShowMain();
         return shown ? DragOutOfList(r) : shown;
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
    Running running(Beside{c.tray});
    testsupport::Child& app = running.App();
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(c.open(running)) << app.StderrSoFar();
    ASSERT_TRUE(RequestEnd(running, c.end));
    const auto ended = app.Wait(10s);
    // A drag's button is let go whatever came of it.
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(ended) << "still running 10 s after the request\n" << app.StderrSoFar();
    EXPECT_TRUE(EndedNormally(running, *ended, c.end)) << ended->err;
}

INSTANTIATE_TEST_SUITE_P(Open, QuitInsideLoopsApp, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
