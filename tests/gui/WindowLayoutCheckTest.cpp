// Every window the program opens, opened as the program opens it, in English
// and German at 100 % and 150 %, and at 150 % on a 1366 x 768 laptop screen
// too: no text wider or taller than the place it is drawn in, no control its
// parent neither shows nor scrolls to, no two controls over one another, and
// every window's frame inside the work area, a window the program places the
// window margin from each edge. A new window gets a row in the table below. Each
// window's picture is kept as layout-<window>-<language>-<scale>[-<screen>].png.

#include "db/SnippetTestUtil.h"
#include "gui/HistoryTestClips.h"
#include "gui/LayoutWalk.h"
#include "gui/MenuKeys.h"
#include "gui/TestMainWindow.h"

#include "core/capture/ClipCapture.h"
#include "core/history/HistoryCommands.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/layout/WindowFit.h"
#include "core/options/InterfaceRules.h"
#include "core/program/ConfigFile.h"
#include "core/shell/FrameCommands.h"
#include "core/program/Languages.h"
#include "core/program/ShellPaths.h"
#include "core/program/StartStatistics.h"
#include "core/snippets/SnippetEditRules.h"
#include "core/snippets/SnippetTabRules.h"
#include "core/updates/UpdateFeed.h"
#include "help/AboutDlg.h"
#include "help/FirstRunWizard.h"
#include "help/ShareDlg.h"
#include "help/WhatsNewDlg.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/DateRangeDlg.h"
#include "history/HistoryMenus.h"
#include "history/HistorySearchRow.h"
#include "history/ManageTagDlg.h"
#include "history/MultiplePasting.h"
#include "history/StatisticsDlg.h"
#include "kit/EditWindowsHotKey.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentSearchBox.h"
#include "kit/FluentToolTip.h"
#include "kit/FluentNotebook.h"
#include "kit/LinkOffer.h"
#include "kit/MyRTFCtrl.h"
#include "kit/NoticeBar.h"
#include "kit/ThemeEditor.h"
#include "kit/ThemeManager.h"
#include "kit/ThemedMenus.h"
#include "kit/ProgramWindows.h"
#include "kit/UiThemeSetup.h"
#include "options/COPDatabaseBase.h"
#include "options/COPHotKeys.h"
#include "options/COptionsDlg.h"
#include "options/OptionsTree.h"
#include "platform/DrawnTexts.h"
#include "platform/GtkTheme.h"
#include "platform/ScreenCapture.h"
#include "platform/WidgetSize.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"
#include "shell/LocalizationHelper.h"
#include "snippets/ExTimeDlg.h"
#include "snippets/SNEdit.h"
#include "snippets/SNEditClip.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SNNewItem.h"
#include "snippets/SNSortDialog.h"
#include "support/EventWait.h"
#include "support/FindButton.h"
#include "gui/OwnScreenRun.h"
#include "support/Process.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "support/TlsTestServer.h"
#include "tools/CleanupWizard.h"
#include "tools/EditClipDlg.h"
#include "tools/ExportWizard.h"
#include "tools/RestoreBackupWizard.h"
#include "tools/SetPasswordDlg.h"
#include "updates/AppUpdater.h"
#include "updates/UpdateDialog.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/dcclient.h>
#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wizard.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// The main window's size as the program creates it.
const wxSize kProgramSize(450, 730);

// One way of running the tests: a language, an interface scale and perhaps a screen size. SetUp()
// writes the scale into the configuration as 1 or 1.5 and nothing between, so a look with another
// scale would need a change there too.
struct Look
{
    const char* language;
    double scale;
    // A screen of this size (0: the session's), on an X server of the
    // test's own.
    int screenWidth = 0, screenHeight = 0;
};

// The look's part of a picture's file name and of the messages. {"de", 1.5, 1366, 768} gives
// de-150-1366x768 and {"en", 1.0} gives en-100. Adding 0.5 before the cut to int rounds, as a
// scale times 100 may come out just below the whole number.
std::string LookName(const Look& look)
{
    std::string name = std::string(look.language) + "-" + std::to_string(int(look.scale * 100 + 0.5));
    if (look.screenWidth > 0)
        name += "-" + std::to_string(look.screenWidth) + "x" + std::to_string(look.screenHeight);
    return name;
}

// Notes every menu opened (new windows take the program's path in every
// GUI test).
class MenuOpenings : public wxEventFilter
{
public:
    // Sees the events before their handlers do. Returning Event_Skip lets each one go on its usual
    // way, so counting changes nothing for the program.
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU_OPEN)
            ++menusOpened;
        return Event_Skip;
    }
    // Only counts up. ForgetMenus() sets it back to zero, after which any other value means that a
    // menu has opened since.
    int menusOpened = 0;
};

// One state of a window to check: a name for the report and the picture,
// and what brings the window there.
struct State
{
    // Empty when the window has a single state. Otherwise it is joined to the window's name with a
    // hyphen, as in export-wizard-page1.
    std::string name;
    // Runs right before the check and may wait for the window to settle. It may be null, and it
    // may close the window, after which the remaining states are passed over.
    std::function<void(wxTopLevelWindow*)> prepare;
};
using States = std::function<std::vector<State>(wxTopLevelWindow*)>;
using IsIt = std::function<bool(wxTopLevelWindow*)>;

void Press(wxWindow* button);
void Keys(int key, int modifiers = wxMOD_NONE);

// Makes a test for windows of class T. Classes derived from T pass as well: asking for
// wxTextEntryDialog also accepts the toolkit's password prompt.
template <class T> IsIt Is()
{
    return [](wxTopLevelWindow* w) { return dynamic_cast<T*>(w) != nullptr; };
}

// Starts the main window on a configuration and a history database of its own, in the look given.
// The rows of the tables below open windows through WithNewWindow() and judge them with
// CheckNow(), which gathers the faults in `report`; the test compares that text with an empty one
// at the end, so a single run names all faulty windows. Much of the class is public because the
// rows are lambdas outside it.
class WindowLayoutCheck : public ::testing::TestWithParam<Look>
{
public:
    MainFrame* frame = nullptr;
    std::ostringstream report;

    // Gives a menu command straight to the main window, as if its item had been chosen. A command
    // that shows a modal dialog returns only once that dialog has ended, so such calls belong into
    // the `open` of WithNewWindow().
    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        ev.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(ev);
    }

    // The list's first clip selected and focused, or every clip, as the
    // user clicks them.
    void SelectClips(bool all)
    {
        // The history commands act on the list's selection, so the rows that need clips call this
        // first. The assertion below leaves this method only; the row goes on.
        CHTreeCtrl* list = History()->GetList();
        list->SetFocus();
        wxTreeItemIdValue cookie;
        const wxTreeItemId first = list->GetFirstChild(list->GetRootItem(), cookie);
        ASSERT_TRUE(first.IsOk());
        list->SetFocusedItem(first);
        // A click reaches a row in view, and selects it alone, whatever was
        // selected before.
        list->EnsureVisible(first);
        list->UnselectAll();
        if (all)
            list->SelectChildren(list->GetRootItem());
        else
            list->SelectItem(first);
        testsupport::Settle();
    }

    // Relies on the order of the tabs in the configuration that SetUp() writes: tab 0 is the
    // history and tab 1 the snippets.
    CHFrame* History() const { return dynamic_cast<CHFrame*>(frame->AllTabs().at(0)); }
    void ShowTab(size_t i)
    {
        frame->Notebook()->SetSelection(i);
        testsupport::Settle();
    }

    // Runs `open` (what the user does), waits inside whatever loop runs
    // then for a new top-level window that `is` accepts to be shown, checks
    // it in each state (`name` empty: not at all), runs `then` on it and
    // closes it unless `then` did.
    void WithNewWindow(const std::string& name, const std::function<void()>& open, const IsIt& is = nullptr,
                       const States& states = nullptr, const std::function<void(wxTopLevelWindow*)>& then = nullptr)
    {
        // The windows that exist before `open` runs, hidden ones included. Only a window outside
        // this set counts as the new one, so the main window and the dialogs beneath are never
        // taken for it.
        std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        // `seen` is set as soon as a window is taken, before any events are pumped, so no second
        // window is taken by the same call. `done` is set when that window has been checked and
        // closed.
        bool seen = false, done = false;
        // A timer does the watching because `open` may not return before the dialog ends: a modal
        // dialog runs an event loop of its own, and timer events arrive there too. Each call has
        // its own timer and its own set of earlier windows, so `then` can call this method again
        // for a window opened from this one.
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* top = wxDynamicCast(w, wxTopLevelWindow);
                if (seen || !top || before.count(w) || !top->IsShownOnScreen() || (is && !is(top)))
                    continue;
                seen = true;
                // Stopped before anything below pumps events, or the timer would fire again inside
                // its own handler.
                watch.Stop();
                auto* dialog = wxDynamicCast(top, wxDialog);
                const bool modal = dialog && dialog->IsModal();
                // The states, the check and `then` all run events and may end the window. This
                // reference turns null when that happens, and it is asked before each further use
                // of `top` or `dialog`.
                wxWeakRef<wxTopLevelWindow> alive(top);
                testsupport::WaitPainted(top);
                if (!name.empty()) {
                    // Without a list of states the window is checked once as it opened, under its
                    // plain name.
                    const std::vector<State> list = states ? states(top) : std::vector<State>{{"", nullptr}};
                    for (const State& s : list) {
                        if (!alive)
                            break;
                        if (s.prepare)
                            s.prepare(top);
                        if (alive)
                            CheckNow(top, s.name.empty() ? name : name + "-" + s.name);
                    }
                }
                if (alive && then)
                    then(top);
                // A modal dialog has to end through EndModal() so that its ShowModal() returns; a
                // window that is not modal is destroyed. IsModal() is asked again because `then`
                // may have pressed a button that ended the dialog, and then neither branch has
                // anything left to do.
                if (alive && modal && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
                else if (alive && !modal)
                    top->Destroy();
                // Destroy() only queues a top-level window for deletion at idle time, so idle
                // processing is driven by hand. For a modal dialog being hidden is enough: its
                // ShowModal() cannot return while this handler runs.
                testsupport::PumpUntil([&] {
                    wxTheApp->ProcessIdle();
                    return !alive || !alive->IsShown();
                });
                done = true;
                // The list of top-level windows has changed while events were pumped, so the loop
                // over it must not go on.
                return;
            }
        });
        watch.Start(30);
        open();
        // When `open` showed a modal dialog, everything is done by now and this returns at once.
        // For a window that is not modal the timer fires inside this wait.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return done; }, 30s))
            << (name.empty() ? std::string("a window on the way") : name) << ": no window came";
        watch.Stop();
    }

    // Checks `window` as it is now; its faults go to the report.
    void CheckNow(wxTopLevelWindow* window, const std::string& name)
    {
        // The picture is taken from the screen, so another window lying over this one would end up
        // in it.
        window->Raise();
        testsupport::Settle();
        EXPECT_TRUE(testsupport::WaitPainted(window)) << name;
        // Collect() measures the window's parts, FindLayoutFaults() judges them. The faults are
        // written down and not asserted, so the remaining states and windows are still checked.
        const layoutwalk::Collected seen = layoutwalk::Collect(window);
        const std::vector<LayoutFault> faults = FindLayoutFaults(seen.items, seen.window);
        for (const LayoutFault& f : faults)
            report << name << " (" << seen.window.width << "x" << seen.window.height << " at " << seen.window.x
                   << "," << seen.window.y << "): " << DescribeLayoutFault(f, seen.items) << "\n";
        CheckFitsScreen(window, name);
        const wxRect r = window->GetScreenRect();
        const auto rgb = platform::CaptureScreen({r.x, r.y, r.width, r.height});
        EXPECT_TRUE(testsupport::SaveScreenshot("layout-" + name + "-" + LookName(GetParam()), rgb, r.width, r.height))
            << name;
        // On a screen of its own size, the whole screen too: where the frame lies.
        if (GetParam().screenWidth > 0) {
            const auto screen = platform::CaptureScreen({0, 0, GetParam().screenWidth, GetParam().screenHeight});
            EXPECT_TRUE(testsupport::SaveScreenshot("layout-screen-" + name + "-" + LookName(GetParam()), screen,
                                                    GetParam().screenWidth, GetParam().screenHeight))
                << name;
        }
    }

    // The window's frame as the window manager placed it, inside the work
    // area of its monitor, a window the program places the window margin
    // from each of its edges.
    void CheckFitsScreen(wxTopLevelWindow* window, const std::string& name)
    {
        LayoutRect frame;
        ASSERT_TRUE(platform::FrameRect(window->GetHandle(), frame.x, frame.y, frame.width, frame.height)) << name;
        // The monitor is the one nearest to the frame's centre, so a window that reaches over two
        // monitors is judged by the one that holds its middle. A frame 800 wide at x 100 is looked
        // up at x 500.
        const auto monitor =
            platform::MonitorNearest({frame.x + frame.width / 2, frame.y + frame.height / 2});
        ASSERT_TRUE(monitor) << name;
        const platform::ScreenRect& a = monitor->workArea;
        const LayoutRect area{a.x, a.y, a.width, a.height};
        // The main window lies where the window manager or the user put it.
        const int margin = IsPlacedByProgram(window) ? kWindowMargin : 0;
        if (!FrameFitsArea(frame, area, margin))
            report << name << ": frame " << frame.width << "x" << frame.height << " at " << frame.x << ","
                   << frame.y << " not inside the work area " << area.width << "x" << area.height << " at "
                   << area.x << "," << area.y << " with " << margin << " px to each edge\n";
    }

    // Runs `open`, which pops up a menu, and picks its item `ups` from the
    // bottom with the keys.
    void PickFromMenu(const std::function<void()>& open, int ups)
    {
        // Without this, a menu opened earlier would count as the one awaited, and the keys would
        // be typed before the new menu is there.
        ForgetMenus();
        wxTimer keys;
        // While a popup menu is open the call that showed it does not return, so the keys are
        // typed from a timer. It polls until the event filter has seen a menu open.
        keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!MenuOpen())
                return;
            keys.Stop();
            // In a menu just opened the first Up goes to the last item. One press thus picks the
            // bottom item and two presses the one above it.
            for (int i = 0; i < ups; ++i)
                Keys(WXK_UP);
            Keys(WXK_RETURN);
        });
        keys.Start(50);
        open();
        // Ends the polling when no menu came up, so that no keys are typed later at another
        // window.
        keys.Stop();
    }

    // A GTK popup menu is open: the keys go to it.
    bool MenuOpen() const { return m_events.menusOpened > 0; }
    void ForgetMenus() { m_events.menusOpened = 0; }

    // A file in the program's data folder.
    std::string DataFile(const wxString& name) const { return m_dir.File("data/" + name.utf8_string()); }

    // Ends the main window, runs `between` and starts it again as
    // --restart does.
    void RestartMainWindow(const std::function<void()>& between)
    {
        // The old window saves its settings as it goes. `between` must not run before it is gone,
        // or what it writes to the configuration could be overwritten by that saving.
        frame->SaveAndDestroy();
        ASSERT_TRUE(testsupport::PumpUntil([this] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        between();
        // A restarted program shows its window itself, without the scroll
        // to the current row that the hotkey's show does.
        frame = testsupport::MakeStartedMainWindow(m_dir.Path(), true, kProgramSize);
        // Both pointers have to follow the new window: the tests end with a message about a closed
        // main window if `alive` is null.
        alive = frame;
        ASSERT_TRUE(frame);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(frame));
    }

protected:
    void SetUp() override
    {
        const Look look = GetParam();
        // On this way out no window, configuration or filter exists. Each test therefore looks at
        // `elsewhere` before anything else, and TearDown() returns early.
        if (testsupport::WantsOwnScreen(look.screenWidth, look.screenHeight)) {
            // Run again on a server of that size (RunElsewhere).
            elsewhere = true;
            return;
        }
        // The configuration names two tabs, the history as type 1 and the snippets as type 2, with
        // their files in the temporary folder. The stream is a temporary object, so the file is
        // written and closed when its statement ends, before CreateConfig() reads it.
        path = m_dir.File("kestrivon.cfg");
        const std::string history = m_dir.File("data/history1.db");
        std::ofstream(path) << "[Options]\nConfigOK=1\nShowIconInSystray=0\nExitConfirmation=1\nInterfaceFontScale="
                            << (look.scale == 1.0 ? "1" : "1.5") << "\n[Options/Localization]\nLanguageStr="
                            << look.language << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << history
                            << "\n[Tab/2]\ntype=2\nDBPath=" << m_dir.File("data/snippets.sdb") << "\n";
        {
            // The provider lives in a block of its own, so it is gone before the main window opens
            // the same database.
            MyDataProvider provider;
            // More clips than the list shows at once, so that it scrolls.
            std::vector<wxString> clips = {"Meeting notes for Tuesday",
                                           "https://example.org/a/long/address/of/a/page", "42"};
            // Together with the three clips above this makes 33 rows.
            for (int i = 1; i <= 30; ++i)
                clips.push_back(wxString::Format("Clip number %d", i));
            ASSERT_TRUE(historytest::SeedTextClips(provider, wxString::FromUTF8(history), clips));
            ASSERT_TRUE(provider.WriteOptionsString("tags", ",Important,Work,Private,"));
        }
        // The program's pictures, read from the archive beside it as its
        // start sets up.
        if (!wxFileSystem::HasHandlerForPath("file:///x.zip#zip:a"))
            wxFileSystem::AddHandler(new wxArchiveFSHandler);
        wxInitAllImageHandlers();
        // The address is a global of the whole program. TearDown() puts the old value back for the
        // tests that follow.
        m_archive = g_resourceArchiveUrl;
        g_resourceArchiveUrl =
            wxFileSystem::FileNameToURL(wxFileName(wxFileName(KESTRIVON_BINARY).GetPath() + "/resource.bin"));
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
        // The program's links, as the start sets them.
        UpdateStatisticsAndLinks(*wxConfigBase::Get(), std::time(nullptr), look.language, false);
        // The catalogue is installed before the main window is made, since a window takes its
        // texts as it is built. English is the language of the source texts and needs none.
        if (std::string(look.language) == "de") {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(m_locale, wxLANGUAGE_GERMAN));
        }
        // The toolkit keeps a plain pointer to this member, so TearDown() has to remove it before
        // the fixture goes.
        wxEvtHandler::AddFilter(&m_events);
        frame = testsupport::MakeStartedMainWindow(m_dir.Path(), false, kProgramSize);
        alive = frame;
        ASSERT_TRUE(frame);
        frame->ShowMainWindow();
        // Waits for the window to be active as well as shown, because typed keys go to the active
        // window.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); }));
        ASSERT_TRUE(testsupport::WaitPainted(frame));
    }

    void TearDown() override
    {
        if (elsewhere)
            return;
        // The main window ends first, while the configuration, the language and the picture
        // archive it was made with still exist. Its destruction waits for idle time, so that is
        // driven here until the weak reference turns null.
        if (frame) {
            frame->Destroy();
            EXPECT_TRUE(testsupport::PumpUntil([this] {
                wxTheApp->ProcessIdle();
                return !alive;
            }));
        }
        wxEvtHandler::RemoveFilter(&m_events);
        g_resourceArchiveUrl = m_archive;
        // Set() hands back the configuration that was in use, and nobody else deletes it.
        delete wxConfigBase::Set(nullptr);
        m_locale.reset();
        // The theme is shared by the whole program, too. It is set anew here so that the scale or
        // style a row chose in the options does not reach the next test.
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
    }

public:
    // This test, run by a program of its own on a screen of the look's size:
    // the toolkit keeps the display it started on.
    bool elsewhere = false;
    void RunElsewhere() { testsupport::RunThisTestOnOwnScreen(GetParam().screenWidth, GetParam().screenHeight); }

protected:
    testsupport::TempDir m_dir;
    std::string path;
    std::unique_ptr<wxLocale> m_locale;
    wxString m_archive;
    MenuOpenings m_events;
    // Turns null when the main window is destroyed, whoever destroys it. The pointer `frame`
    // cannot tell that, so the tests ask this one after each row.
    wxWeakRef<MainFrame> alive;
};

// Clicks a button as the mouse does: its command event.
void Press(wxWindow* button)
{
    // The event reaches the button's handler whether or not the button can be seen or clicked. If
    // the handler opens a modal dialog, this returns after that dialog has ended. A null button
    // fails the assertion and leaves only this function.
    ASSERT_TRUE(button);
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// Types keys at the window that has the keyboard, as the user does.
void Keys(int key, int modifiers)
{
    // Real key strokes through the display, not events to a chosen window. Callers therefore set
    // the focus first or wait until the menu that should get them is open.
    wxUIActionSimulator sim;
    sim.KeyDown(key, modifiers);
    sim.KeyUp(key, modifiers);
}

// Every page of the options dialog, one after another.
std::vector<State> OptionPages(wxTopLevelWindow* top)
{
    // Only lists the pages: each state selects its tree item when it is prepared. For any other
    // window the list is empty and nothing is checked.
    auto* dialog = dynamic_cast<COptionsDlg*>(top);
    std::vector<State> states;
    if (!dialog)
        return states;
    OptionsTree* tree = dialog->Tree();
    // Goes down the tree with a parent before its children and numbers the items in that order, so
    // the pictures are called options-1, options-2 and so on. The numbers shift when a page is
    // added in the middle.
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
            // The tree and the item are copied into the lambda because it runs after this function
            // has returned.
            states.push_back({std::to_string(states.size() + 1), [tree, c](wxTopLevelWindow* w) {
                                  tree->SelectItem(c);
                                  testsupport::Settle();
                                  testsupport::WaitPainted(w);
                              }});
            walk(c);
        }
    };
    walk(tree->GetRootItem());
    return states;
}

// The pages of a wizard of the toolkit's kind, from the first on.
std::vector<State> WizardPages(wxTopLevelWindow* top)
{
    auto* wizard = dynamic_cast<wxWizard*>(top);
    std::vector<State> states;
    if (!wizard || !wizard->GetCurrentPage())
        return states;
    int n = 0;
    // Follows the chain from the page shown when the window opened. Each page is asked for its
    // successor now, with the wizard's choices as they stand at the start.
    for (wxWizardPage* page = wizard->GetCurrentPage(); page; page = page->GetNext())
        states.push_back({"page" + std::to_string(++n), [wizard, page](wxTopLevelWindow*) {
                              // The page already in front is left alone; the others are shown
                              // directly, without pressing Next.
                              if (wizard->GetCurrentPage() != page)
                                  wizard->ShowPage(page, true);
                              testsupport::Settle();
                          }});
    return states;
}

// The pages of a window's notebook.
States NotebookPages(std::function<wxBookCtrlBase*(wxTopLevelWindow*)> book)
{
    // The returned function keeps `book` and asks it once the window exists. A null notebook gives
    // an empty list of states.
    return [book](wxTopLevelWindow* top) {
        std::vector<State> states;
        wxBookCtrlBase* b = book(top);
        for (size_t i = 0; b && i < b->GetPageCount(); ++i)
            states.push_back({"page" + std::to_string(i + 1), [b, i](wxTopLevelWindow*) {
                                  b->SetSelection(i);
                                  testsupport::Settle();
                              }});
        return states;
    };
}

// Opens the options dialog, shows the page of `id` and runs `then` on it.
void InOptionsPage(WindowLayoutCheck& t, const char* id, const std::function<void(COptionsDlg&, wxWindow*)>& then)
{
    // The empty name keeps the options dialog itself from being checked, as it is only the way to
    // something else. `then` may leave the dialog open: WithNewWindow() cancels it afterwards,
    // which drops whatever was changed on the page.
    t.WithNewWindow("", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), nullptr, [&](wxTopLevelWindow* w) {
        auto& dialog = dynamic_cast<COptionsDlg&>(*w);
        OptionPageProtocol* page = dialog.Page(id);
        ASSERT_TRUE(page) << id;
        dialog.SelectPage(id);
        testsupport::Settle();
        then(dialog, page->Window());
    });
}

// An update feed naming `version` as the newest release, with the notes of
// it and of the program's own version in English and German.
std::string UpdateFeedNaming(const wxString& version)
{
    // Builds the feed as JSON text by hand. The same text serves both cases of the updates row:
    // with the program's own version there is nothing to offer, with a newer one there is.
    const std::string v = version.utf8_string(), current = AppUpdate::GetCurrentVersion().utf8_string();
    const auto package = [](const char* name) {
        return std::string(R"({"url":"https://example.org/download/)") + name + R"(","size":4096})";
    };
    std::string releases = "[";
    // A newer version gets an entry of its own, ending in a comma, before the entry of the current
    // one. When both are the same this is skipped, so no version is listed twice and the list
    // stays valid JSON.
    if (v != current)
        releases += R"({"version":")" + v +
                    R"(","whats_new":{"en":"Pinned clips stay at the top of the list after a restart.\n)"
                    R"(The search box finds words in clips with pictures too.\nThe clean-up wizard shows how much )"
                    R"(room it will free before it deletes anything.",)"
                    R"("de":"Angeheftete Einträge bleiben nach einem Neustart oben in der Liste.\nDas Suchfeld )"
                    R"(findet Wörter auch in Einträgen mit Bildern.\nDer Aufräum-Assistent zeigt, wie viel Platz )"
                    R"(er freigibt, bevor er etwas löscht."}},)";
    releases += R"({"version":")" + current +
                R"(","whats_new":{"en":"Menus follow a change of the interface scale at once.",)"
                R"("de":"Menüs folgen einer Änderung der Oberflächengröße sofort."}}])";
    // The packages are named twice, at the top level and again under x64, each with files of its
    // own.
    return R"({"version":")" + v + R"(","installer":)" + package("setup.exe") + R"(,"portable":)" +
           package("portable.zip") + R"(,"x64":{"installer":)" + package("setup64.exe") + R"(,"portable":)" +
           package("portable64.zip") + R"(},"releases":)" + releases + "}";
}

// A version newer than the program's.
wxString NewerVersion()
{
    // Raises the first part by one and drops the rest, which gives a higher version whatever the
    // later parts are: 5.75 becomes 6.0.
    std::array<std::uint32_t, 4> parts{};
    EXPECT_TRUE(AppUpdate::ParseVersion(AppUpdate::GetCurrentVersion(), parts));
    return wxString::Format("%u.0", parts[0] + 1);
}

// A window of the program and how the user opens it; `notHere` says why a
// window is not opened by this check.
struct WindowRow
{
    const char* name;
    std::function<void(WindowLayoutCheck&)> run;
    // Rows with a reason here have no function to run, so the test has to skip them before it
    // calls `run`.
    const char* notHere = nullptr;
};

// The table of windows. The rows run in this order on one and the same main window, so each row
// leaves it as the next expects it: those that go to the snippets tab come back to tab 0. The row
// that restarts the program with another toolbar style stands last of those that run.
const std::vector<WindowRow>& Windows()
{
    using T = WindowLayoutCheck;
    static const std::vector<WindowRow> rows = {
        {"main-history", [](T& t) { t.CheckNow(t.frame, "main-history"); }},
        {"main-snippets",
         [](T& t) {
             t.ShowTab(1);
             t.CheckNow(t.frame, "main-snippets");
             t.ShowTab(0);
         }},
        {"options", [](T& t) { t.WithNewWindow("options", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), OptionPages); }},
        {"hotkey-editor",
         [](T& t) {
             // The editor is opened from inside the options dialog's turn. The calls end from the
             // inside out: first the editor is checked and closed, then the options dialog.
             InOptionsPage(t, "Hotkeys", [&](COptionsDlg&, wxWindow* page) {
                 auto* hotkeys = dynamic_cast<COPHotKeys*>(page);
                 ASSERT_TRUE(hotkeys);
                 t.WithNewWindow("hotkey-editor", [&] { Press(hotkeys->HotkeyButton(HotkeyShowMainWindow)); },
                                 Is<EditHotkeyDialog>());
             });
         }},
        {"theme-manager",
         [](T& t) {
             InOptionsPage(t, "Interface", [&](COptionsDlg&, wxWindow* page) {
                 t.WithNewWindow("theme-manager", [&] { Press(testsupport::FindButton(page, _("Manage themes..."))); },
                                 Is<ThemeManager>(), nullptr, [&](wxTopLevelWindow* manager) {
                                     // The third window in a row, checked while the manager and
                                     // the options dialog are still open below it.
                                     t.WithNewWindow(
                                         "theme-editor",
                                         [&] { Press(testsupport::FindButton(manager, _("Create from selected"))); },
                                         Is<ThemeEditor>(), nullptr, [&](wxTopLevelWindow* w) {
                                             // Rows below the view are told by a bar, not only
                                             // by the pointer over them.
                                             auto& editor = dynamic_cast<ThemeEditor&>(*w);
                                             // The colour rows are children of the scrolled list,
                                             // so any picker leads to it. The bar matters only
                                             // where the rows are taller than the view; where all
                                             // of them fit, there is nothing to report.
                                             wxWindow* list = editor.GetPickers().back()->GetParent();
                                             if (list->GetVirtualSize().y > list->GetClientSize().y &&
                                                 !platform::ScrollBarsOf(list->GetHandle()).yDrawn)
                                                 t.report << "theme-editor: the colour rows scroll, but no scroll "
                                                             "bar is drawn\n";
                                         });
                                 });
             });
         }},
        {"labels",
         [](T& t) {
             // Both windows opened from here are given up: the name prompt and the warning end
             // with wxID_CANCEL, so no label is added or deleted.
             t.WithNewWindow("labels", [&] { t.Command(historycmd::ManageLabels); }, Is<ManageTagDlg>(), nullptr,
                             [&](wxTopLevelWindow* labels) {
                                 t.WithNewWindow("label-name", [&] { Press(labels->FindWindow(ManageTagDlg::ID_ADD)); },
                                                 Is<wxTextEntryDialog>());
                                 // Delete All asks first: the warning box with OK and Cancel.
                                 t.WithNewWindow("message-warning", [&] { Press(labels->FindWindow(wxID_CLEAR)); },
                                                 Is<wxGenericMessageDialog>());
                             });
         }},
        {"date-range",
         [](T& t) {
             // The date button's menu; its last item asks for a range.
             wxWindow* button = t.History()->FindWindow(HistorySearchRow::ID_DATE_BUTTON);
             ASSERT_TRUE(button);
             t.ForgetMenus();
             // Declared outside WithNewWindow(), because the menu opens and takes its keys while
             // the Press() in there is still running. Up goes to the last item of the fresh menu
             // and Return takes it.
             wxTimer keys;
             keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                 if (!t.MenuOpen())
                     return;
                 keys.Stop();
                 Keys(WXK_UP);
                 Keys(WXK_RETURN);
             });
             t.WithNewWindow(
                 "date-range",
                 [&] {
                     keys.Start(50);
                     Press(button);
                 },
                 Is<DateRangeDlg>(), nullptr, [&](wxTopLevelWindow* w) {
                     auto& range = dynamic_cast<DateRangeDlg&>(*w);
                     // Each button says what it clears: the one below the rows
                     // was a third "Clear" beside theirs.
                     const wxString both = range.FindWindow(DateRangeDlg::ID_CLEAR_BOTH)->GetLabel();
                     for (const int row : {DateRangeDlg::ID_CLEAR_FROM, DateRangeDlg::ID_CLEAR_TO})
                         if (range.FindWindow(row)->GetLabel() == both)
                             t.report << "date-range: two buttons read \"" << both << "\"\n";
                     // No class is asked for, so the first new top-level window that shows is
                     // taken for the date picker.
                     t.WithNewWindow("date-picker", [&] { Press(range.FromButton()); });
                     // An end before the start is refused with a warning.
                     wxDateTime from = wxDateTime::Today(), to = from - wxDateSpan::Days(3);
                     // An order the dialog has to refuse: the range ends three days before it
                     // starts.
                     range.SetDates(from, to);
                     t.WithNewWindow("message-date", [&] { Press(range.FindWindow(wxID_OK)); },
                                     Is<wxGenericMessageDialog>());
                 });
         }},
        {"statistics",
         [](T& t) {
             // The shortcut is typed and not sent as a command, so the list needs the keyboard
             // first.
             t.History()->GetList()->SetFocus();
             testsupport::Settle();
             t.WithNewWindow("statistics", [&] { Keys(WXK_F12, wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT); },
                             Is<StatisticsDlg>());
         }},
        {"multiple-pasting",
         [](T& t) {
             t.SelectClips(true);
             t.WithNewWindow("multiple-pasting", [&] { t.Command(historycmd::MultiplePasting); }, Is<MultiplePasting>());
         }},
        {"set-password",
         [](T& t) {
             t.WithNewWindow("set-password", [&] { t.Command(historycmd::SetPassword); }, Is<SetPasswordDlg>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 // A wrong current password is refused with the error box.
                                 dynamic_cast<wxTextCtrl*>(w->FindWindow(SetPasswordDlg::ID_CURRENT))->SetValue("wrong");
                                 t.WithNewWindow("message-error", [&] { Press(w->FindWindow(wxID_OK)); },
                                                 Is<wxGenericMessageDialog>());
                             });
         }},
        {"edit-clip",
         [](T& t) {
             t.SelectClips(false);
             t.WithNewWindow("edit-clip", [&] { t.Command(historycmd::Edit); }, Is<EditClipDlg>());
         }},
        {"export-wizard",
         [](T& t) {
             t.SelectClips(true);
             t.WithNewWindow("export-wizard", [&] { t.Command(historycmd::SaveToFile); }, Is<ExportWizard>(),
                             [](wxTopLevelWindow* w) {
                                 // The last page writes the files: the two before it.
                                 std::vector<State> pages = WizardPages(w);
                                 if (pages.size() > 2)
                                     pages.resize(2);
                                 return pages;
                             });
         }},
        {"cleanup-wizard",
         [](T& t) {
             ASSERT_TRUE(t.frame->CatchTab());
             t.WithNewWindow("cleanup-wizard", [&] { t.Command(framecmd::CleanupWizard); }, Is<CleanupWizard>(),
                             NotebookPages([](wxTopLevelWindow* w) -> wxBookCtrlBase* {
                                 return dynamic_cast<CleanupWizard&>(*w).GetNotebook();
                             }));
         }},
        {"snippet-editor",
         [](T& t) {
             t.ShowTab(1);
             // A new text snippet opens its editor once its title is given.
             t.WithNewWindow(
                 "snippet-editor",
                 [&] {
                     // This prompt comes up inside the outer call's `open`, while the outer timer
                     // is already watching. The outer call would take it for the editor if it did
                     // not ask for an SNEdit.
                     t.WithNewWindow("snippet-new-item", [&] { t.Command(sncmd::Add); }, Is<SNNewItem>(), nullptr,
                                     [](wxTopLevelWindow* w) {
                                         auto& item = dynamic_cast<SNNewItem&>(*w);
                                         // Button 2 stands for a text snippet; the folder row
                                         // below uses button 0. Ending the dialog with wxID_SAVE
                                         // also tells WithNewWindow() that there is nothing left
                                         // to cancel.
                                         item.GetTypeButton(2)->SetValue(true);
                                         item.GetTitleField()->ChangeValue("Greeting");
                                         item.EndModal(wxID_SAVE);
                                     });
                 },
                 Is<SNEdit>(), nullptr, [&](wxTopLevelWindow* editor) {
                     t.WithNewWindow("snippet-time-format",
                                     [&] {
                                         wxCommandEvent ev(wxEVT_MENU, snedit::kMacroExTimeCustom);
                                         ev.SetEventObject(editor);
                                         editor->GetEventHandler()->ProcessEvent(ev);
                                     },
                                     Is<ExTimeDlg>());
                 });
             t.ShowTab(0);
         }},
        {"clip-snippet-editor",
         [](T& t) {
             // Create snippet > Clip on a clip of the history list: the
             // new snippet opens in its editor. Then the same snippet
             // opened again from the snippets tab, where it is selected.
             t.ShowTab(0);
             t.SelectClips(false);
             t.WithNewWindow("clip-snippet-editor", [&] { t.Command(historycmd::SnippetClip); }, Is<SNEditClip>());
             auto* snippets = dynamic_cast<SNFrame*>(t.frame->AllTabs().at(1));
             ASSERT_TRUE(snippets);
             // The row relies on the new snippet being selected. Checking its type makes sure that
             // the Edit command below opens this clip snippet and not some other entry of the
             // tree.
             const wxTreeItemId made = snippets->GetSnTree()->GetSelection();
             ASSERT_TRUE(made.IsOk());
             ASSERT_EQ(snippets->GetSnTree()->GetMyItemData(made)->type, SNT_CLIP);
             t.WithNewWindow("clip-snippet-editor-again", [&] { t.Command(sncmd::Edit); }, Is<SNEditClip>());
             t.ShowTab(0);
         }},
        {"snippet-folder-title",
         [](T& t) {
             t.ShowTab(1);
             // The prompt was checked in an earlier row, so it gets no name here. The folder it
             // makes is what the Edit command then acts on.
             t.WithNewWindow("", [&] { t.Command(sncmd::Add); }, Is<SNNewItem>(), nullptr, [](wxTopLevelWindow* w) {
                 auto& item = dynamic_cast<SNNewItem&>(*w);
                 item.GetTypeButton(0)->SetValue(true);
                 item.GetTitleField()->ChangeValue("Letters");
                 item.EndModal(wxID_SAVE);
             });
             t.WithNewWindow("snippet-folder-title", [&] { t.Command(sncmd::Edit); }, Is<wxTextEntryDialog>());
             t.ShowTab(0);
         }},
        {"snippet-sort",
         [](T& t) {
             t.ShowTab(1);
             t.WithNewWindow("snippet-sort", [&] { t.Command(sncmd::Sort); }, Is<SNSortDialog>());
             t.ShowTab(0);
         }},
        {"snippet-restore",
         [](T& t) {
             t.ShowTab(1);
             // A backup made with another password: Restore asks for it.
             auto* tab = t.frame->AllTabs().at(1);
             // The folder the program itself uses for this tab's backups. The restore window looks
             // there, and an entry must be ready for its button to be of use.
             const wxString folder = t.frame->BackupFolderOf(tab->GetConfigPath());
             ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
             const std::string backup = (folder + "/snippets backup 2024-02-01 00-00-00.sdb").utf8_string();
             snippettest::Exec(backup, snippettest::kCommon, "other");
             snippettest::Exec(backup, "INSERT INTO common(name, data) VALUES ('b', 'd');", "other");
             t.WithNewWindow("snippet-restore", [&] { t.Command(sncmd::Restore); }, Is<RestoreBackupWizard>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& wizard = dynamic_cast<RestoreBackupWizard&>(*w);
                                 ASSERT_TRUE(wizard.GetRestoreButton()->IsEnabled());
                                 t.WithNewWindow("backup-password", [&] { Press(wizard.GetRestoreButton()); },
                                                 Is<wxPasswordEntryDialog>());
                             });
             // The snippets tab's restore window is opened again in a later row, which should not
             // find this backup.
             wxRemoveFile(wxString::FromUTF8(backup));
             t.ShowTab(0);
         }},
        {"options-format-prompts",
         [](T& t) {
             // The formats filter's Add menu: a name typed, or several chosen
             // from the standard formats.
             InOptionsPage(t, "ProblemFormats", [&](COptionsDlg&, wxWindow* page) {
                 wxWindow* add = wxWindow::FindWindowByName("AddFilterEntry", page);
                 ASSERT_TRUE(add);
                 // The menu's bottom item asks for a name and the one above it for a choice. A
                 // lambda cannot capture a structured binding in C++17, so `ups` is copied under
                 // its own name.
                 for (const auto& [name, ups] : {std::pair{"options-format-name", 1}, {"options-format-choice", 2}}) {
                     t.WithNewWindow(name, [&, ups = ups] { t.PickFromMenu([&] { Press(add); }, ups); },
                                     [](wxTopLevelWindow* w) {
                                         return dynamic_cast<wxTextEntryDialog*>(w) ||
                                                dynamic_cast<wxMultiChoiceDialog*>(w);
                                     });
                 }
             });
         }},
        {"restore-from-history-tab",
         [](T& t) {
             // With the history tab in front: Options, the snippets tab's
             // database page, Restore from backup.
             t.ShowTab(0);
             t.WithNewWindow("", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& dialog = dynamic_cast<COptionsDlg&>(*w);
                                 wxButton* restore = nullptr;
                                 // Uses the list of pages as a way through the dialog: each one is
                                 // brought to the front and searched for the button. The loop
                                 // stops at the first hit, which leaves that page open for the
                                 // press.
                                 for (const State& page : OptionPages(w)) {
                                     page.prepare(w);
                                     if ((restore = testsupport::FindButton(dialog.CurrentPage(),
                                                                            _("Restore from backup..."))))
                                         break;
                                 }
                                 ASSERT_TRUE(restore);
                                 t.WithNewWindow("restore-from-history-tab", [&] { Press(restore); },
                                                 Is<RestoreBackupWizard>());
                             });
         }},
        {"about", [](T& t) { t.WithNewWindow("about", [&] { t.Command(framecmd::About); }, Is<AboutDlg>()); }},
        {"whats-new", [](T& t) { t.WithNewWindow("whats-new", [&] { t.Command(framecmd::WhatsNew); }, Is<WhatsNewDlg>()); }},
        {"share", [](T& t) { t.WithNewWindow("share", [&] { t.Command(framecmd::Share); }, Is<ShareDlg>()); }},
        {"updates",
         [](T& t) {
             // Help > Check for updates, as the check ends with its result.
             // The product's host is a local server here: it has no feed,
             // then a feed naming this version, then one naming a newer
             // version with its notes.
             testsupport::TlsTestServer server;
             ASSERT_TRUE(server.Ok());
             ASSERT_TRUE(t.frame->Updater());
             AppUpdate::HttpOptions http;
             http.caPem = server.CaPem();
             http.connectTo = server.ConnectTo();
             http.noProxy = true;
             t.frame->Updater()->UseConnection(http);
             const wxString address = AppUpdate::FeedUrl(g_linkUpdateFeed);
             const wxString host = wxString("https://") + AppUpdate::kWebHost;
             ASSERT_TRUE(address.StartsWith(host));
             const std::string target = address.Mid(host.length()).utf8_string();
             const wxString newer = NewerVersion();
             struct Case
             {
                 const char* name;
                 std::string feed; // empty: none
                 wxString status;
                 bool offered;
             };
             const Case cases[] = {
                 {"updates", "", _("Unable to retrieve update information."), false},
                 {"updates-latest", UpdateFeedNaming(AppUpdate::GetCurrentVersion()),
                  _("You are using the latest version of Kestrivon."), false},
                 {"updates-offer", UpdateFeedNaming(newer), wxString::Format(_("Kestrivon %s is available"), newer),
                  true},
             };
             // The order matters. A route stays once it is set, so the case without a feed has to
             // come first; the later ones replace the answer for the same target.
             for (const Case& c : cases) {
                 if (!c.feed.empty())
                     server.Route(target, testsupport::TlsTestServer::Ok200(c.feed));
                 // Given as the window's state, so it runs before the check: the dialog opens
                 // small with its progress bar, and measuring it then would miss the result it
                 // ends with.
                 const auto ended = [&c](wxTopLevelWindow* w) {
                     auto& dialog = dynamic_cast<UpdateDialog&>(*w);
                     // The offer's notes show once the dialog has grown.
                     EXPECT_TRUE(testsupport::PumpUntil(
                         [&] { return !dialog.Progress()->IsShown() && dialog.Notes()->IsShown() == c.offered; }, 30s))
                         << c.name;
                     EXPECT_EQ(dialog.Status()->GetLabel(), c.status) << c.name;
                     EXPECT_EQ(dialog.Offered(), c.offered) << c.name;
                     EXPECT_EQ(dialog.UpdateButton()->IsEnabled(), c.offered) << c.name;
                     EXPECT_EQ(dialog.SkipButton()->IsEnabled(), c.offered) << c.name;
                     EXPECT_TRUE(testsupport::WaitButtonsLookEnabled(&dialog, dialog.LaterButton())) << c.name;
                     testsupport::Settle();
                 };
                 t.WithNewWindow(c.name, [&] { t.Command(framecmd::CheckForUpdates); }, Is<UpdateDialog>(),
                                 [&](wxTopLevelWindow*) { return std::vector<State>{{"", ended}}; });
             }
             // Each case has to cause one request, three in all. Fewer would mean that a status
             // was shown without asking the server.
             EXPECT_EQ(server.Requests().size(), std::size(cases)) << "not every check asked the local server";
             // The server ends with this row, so the updater goes back to its usual connection.
             t.frame->Updater()->UseConnection(AppUpdate::HttpOptions());
         }},
        {"tutorial",
         [](T& t) {
             t.WithNewWindow("tutorial", [&] { t.Command(framecmd::RunTutorial); }, Is<MyWizard>(), WizardPages,
                             [&](wxTopLevelWindow* w) {
                                 // Cancel asks first: the question box with Yes and No.
                                 t.WithNewWindow("message-question", [&] { Press(w->FindWindow(wxID_CANCEL)); },
                                                 Is<wxGenericMessageDialog>());
                             });
         }},
        {"link-offer",
         [](T& t) {
             // A desktop that opens no links.
             testsupport::TempDir bin;
             // A stand-alone script put before the other folders of PATH answers for the desktop's
             // opener and fails with code 3. The stream closes at the end of the statement, so the
             // file is complete before it is run.
             std::ofstream(bin.File("xdg-open")) << "#!/bin/sh\nexit 3\n";
             // Without the execute permission the search through PATH would pass this file over
             // and go on to the real opener.
             std::filesystem::permissions(bin.File("xdg-open"), std::filesystem::perms::owner_all);
             // Copied into a string because setenv may end the life of the text that getenv
             // pointed to. The copy is put back once the window has been checked.
             const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
             ::setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
             t.WithNewWindow("link-offer", [&] { t.Command(framecmd::HomePage); }, Is<LinkOfferDlg>());
             ::setenv("PATH", oldPath.c_str(), 1);
         }},
        {"quit-question",
         [](T& t) { t.WithNewWindow("quit-question", [&] { t.Command(framecmd::Exit); }, Is<wxGenericMessageDialog>()); }},
        {"quit-held-clips",
         [](T& t) {
             // A clip copied while another program holds the history is
             // kept in memory only: File > Exit names it. Cancel goes back.
             testsupport::Child lock({LOCK_PEER, t.DataFile("history1.db"), "", "signal"});
             // The clip must not be copied before the other process really holds the file, or it
             // would be stored at once and the question would have nothing to name.
             ASSERT_TRUE(lock.WaitForStderr("held", 10s)) << lock.StderrSoFar();
             std::ofstream(t.DataFile("held.txt")) << "copied while the history was held";
             testsupport::Child owner({CLIP_PEER, "serve", "UTF8_STRING=" + t.DataFile("held.txt")});
             ASSERT_TRUE(owner.WaitForStderr("ready", 10s));
             t.History()->CatchClipboardData();
             ASSERT_TRUE(testsupport::PumpUntil([&] { return t.History()->Capture().KeptForBusyDatabase() == 1; }));
             t.WithNewWindow("quit-held-clips", [&] { t.Command(framecmd::Exit); }, Is<wxGenericMessageDialog>());
             // The lock ends after the question is checked, and the row waits for the kept clip to
             // be written. Otherwise a later row could still find the program holding one.
             lock.Signal(SIGTERM);
             ASSERT_TRUE(lock.Wait(10s).has_value());
             EXPECT_TRUE(testsupport::PumpUntil([&] { return t.History()->Capture().KeptForBusyDatabase() == 0; }));
         }},
        {"language",
         [](T& t) {
             // The first start asks for the language before anything else.
             wxArrayString names;
             names.Add("English");
             names.Add("Deutsch");
             t.WithNewWindow("language", [&] { AskForLanguage(names, 0); }, Is<wxSingleChoiceDialog>());
         }},
        {"main-after-scale-preview",
         [](T& t) {
             // A scale tried in the options and given up with Cancel.
             t.WithNewWindow("", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& dialog = dynamic_cast<COptionsDlg&>(*w);
                                 dialog.SelectPage("Interface");
                                 auto* scale = dynamic_cast<FluentComboBox*>(
                                     wxWindow::FindWindowByName("InterfaceFontScale", &dialog));
                                 ASSERT_TRUE(scale);
                                 // A scale other than the look's own: 125 % is tried at 100 %, and
                                 // 100 % is tried at 150 %.
                                 const int tried = options::ScaleIndexOfPercent(t.GetParam().scale == 1.0 ? 125 : 100);
                                 scale->SetSelection(tried);
                                 // SetSelection() tells nobody about the change. The event that a
                                 // user's choice would cause is therefore sent by hand, as the
                                 // dialog's preview starts from it.
                                 wxCommandEvent chosen(wxEVT_COMBOBOX, scale->GetId());
                                 chosen.SetEventObject(scale);
                                 chosen.SetInt(tried);
                                 scale->GetEventHandler()->ProcessEvent(chosen);
                                 testsupport::Settle();
                                 Press(dialog.FindWindow(wxID_CANCEL));
                             });
             testsupport::Settle();
             // The main window has to look as it did before the trial, so it is checked against
             // the usual layout rules once more.
             t.CheckNow(t.frame, "main-after-scale-preview");
         }},
        {"main-restarted-old-icons",
         [](T& t) {
             // Restarted with the old coloured icons, large.
             // (the last entry of the Toolbar list).
             t.RestartMainWindow(
                 [] { wxConfigBase::Get()->Write("/Options/ToolbarSettings2", options::ToolbarStyleOfIndex(5)); });
             t.CheckNow(t.frame, "main-restarted-old-icons");
         }},
        {"file-chooser", nullptr, "GTK's own file and folder choosers: GTK lays them out"},
        {"colour-chooser", nullptr, "GTK's own colour chooser (rich-text editor): GTK lays it out"},
        {"menus", nullptr, "menu bar, popup menus, the clip menu and the tray menu are GTK menus"},
        {"preview-and-tooltips", nullptr,
         "the clip preview, the tooltips and the search box's choices draw their own text; their layout rules are "
         "checked in PreviewLayoutTest, ToolTipLayoutTest and ChoicesPopupLayoutTest"},
        {"crash-report", nullptr,
         "the toolkit's crash report preview, only at a start after a crash; it is the toolkit's own window"},
    };
    return rows;
}

} // namespace

TEST_P(WindowLayoutCheck, EveryWindowShowsItsControlsWhole)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    // A failed assertion inside a row ends that row only, and the next one still runs. The loop
    // itself stops when the main window is gone, since all rows need it.
    for (const WindowRow& row : Windows()) {
        if (row.notHere)
            continue;
        SCOPED_TRACE(row.name);
        row.run(*this);
        ASSERT_TRUE(frame && alive) << row.name << " closed the main window";
    }
    EXPECT_EQ(report.str(), "") << LookName(GetParam());
}

namespace {

// A click on a control as the mouse gives it.
void ClickOn(wxWindow* control)
{
    // Aims at the control's centre and clicks through the display with a program of its own. Other
    // than with Press(), a control that is covered or disabled does not get the click.
    const wxPoint at = control->GetScreenPosition() + control->GetSize() / 2;
    const auto r = testsupport::Run(
        {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}, {}, 10s);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

} // namespace

// Every window of the table that the program places, opened with the keys
// and clicks of the user over a main window the window manager put at the
// screen's top left, keeps the window margin from each edge of the work
// area: left and top as well as right and bottom. Its picture (the whole
// screen on a laptop's) is kept as margin-<window>-<look>.png.
TEST_P(WindowLayoutCheck, PlacedWindowsKeepTheMarginOnEverySide)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    // This test has a list of its own. Its windows are opened with an empty name, so CheckNow()
    // does not run for them and `report` stays unused.
    std::ostringstream faults;
    // Makes the function that WithNewWindow() runs on the open window. The name is copied into it,
    // as it is called later; the list of faults is shared by reference.
    const auto keepsMargin = [&](const std::string& name) {
        return [&, name](wxTopLevelWindow* w) {
            EXPECT_TRUE(IsPlacedByProgram(w)) << name;
            LayoutRect frame, room;
            // Tried again for up to five seconds, because the window manager may still move or
            // size the window after it is shown. The rectangles of the last try stay in `frame`
            // and `room` for the message below.
            const bool inside = testsupport::PumpUntil([&] {
                if (!platform::FrameRect(w->GetHandle(), frame.x, frame.y, frame.width, frame.height))
                    return false;
                const auto monitor =
                    platform::MonitorNearest({frame.x + frame.width / 2, frame.y + frame.height / 2});
                if (!monitor)
                    return false;
                // The work area less the window margin on each side. A frame passes when its four
                // edges lie inside or on this room: with a margin of 10, a work area 1366 wide
                // leaves 1346.
                room = RoomIn({monitor->workArea.x, monitor->workArea.y, monitor->workArea.width,
                               monitor->workArea.height});
                return frame.x >= room.x && frame.y >= room.y && frame.x + frame.width <= room.x + room.width &&
                       frame.y + frame.height <= room.y + room.height;
            }, 5s);
            if (!inside)
                faults << name << ": frame " << frame.width << "x" << frame.height << " at " << frame.x << ","
                       << frame.y << " outside " << room.width << "x" << room.height << " at " << room.x << ","
                       << room.y << " (the work area less " << kWindowMargin << " px on each side)\n";
            const wxRect r = GetParam().screenWidth > 0
                                 ? wxRect(0, 0, GetParam().screenWidth, GetParam().screenHeight)
                                 : wxRect(frame.x, frame.y, frame.width, frame.height);
            EXPECT_TRUE(testsupport::SaveScreenshot("margin-" + name + "-" + LookName(GetParam()),
                                                    platform::CaptureScreen({r.x, r.y, r.width, r.height}), r.width,
                                                    r.height));
        };
    };
    wxMenuBar* bar = frame->GetMenuBar();
    // The product's host is a local server without a feed: the small dialog
    // that says so.
    testsupport::TlsTestServer server;
    // The server gets no route, so the check ends with the failure text.
    ASSERT_TRUE(server.Ok());
    AppUpdate::HttpOptions http;
    http.caPem = server.CaPem();
    http.connectTo = server.ConnectTo();
    http.noProxy = true;
    frame->Updater()->UseConnection(http);
    // In these rows the windows are opened by menu choices, typed keys and mouse clicks, so they
    // come up placed as they would for a user. The order is free, as each window is closed again
    // before the next row.
    const std::function<void()> rows[] = {
        [&] {
            WithNewWindow(
                "", [&] { testsupport::ChooseFromMenu(bar, framecmd::CheckForUpdates); },
                Is<UpdateDialog>(), nullptr, [&](wxTopLevelWindow* w) {
                    auto& dialog = dynamic_cast<UpdateDialog&>(*w);
                    // The dialog is judged in its final state, once the check has ended, and not
                    // with its progress bar.
                    EXPECT_TRUE(testsupport::PumpUntil(
                        [&] { return dialog.Status()->GetLabel() == _("Unable to retrieve update information."); }, 30s))
                        << dialog.Status()->GetLabel();
                    testsupport::Settle();
                    keepsMargin("update-dialog-small")(w);
                });
        },
        [&] {
            WithNewWindow("", [&] { testsupport::ChooseFromMenu(bar, framecmd::CleanupWizard); }, Is<CleanupWizard>(),
                          nullptr, [&](wxTopLevelWindow* w) {
                              auto& wizard = dynamic_cast<CleanupWizard&>(*w);
                              keepsMargin("cleanup-wizard")(w);
                              // Its question before a deletion: the clips of the first
                              // application, previewed.
                              FluentNotebook* book = wizard.GetNotebook();
                              wxAuiTabCtrl* strip = nullptr;
                              int index = -1;
                              // The notebook draws its tabs itself, so there is no window to click
                              // on. FindTab() gives the strip and the tab's place in it, and the
                              // tab's rectangle is turned from the strip's coordinates into the
                              // screen's.
                              ASSERT_TRUE(book->FindTab(book->GetPage(CleanupWizard::ByApplication), &strip, &index));
                              const wxRect tab = strip->GetPage(size_t(index)).rect;
                              const wxPoint at = strip->ClientToScreen(tab.GetPosition() + tab.GetSize() / 2);
                              testsupport::Run({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y),
                                                "click", "1"}, {}, 10s);
                              ASSERT_TRUE(testsupport::PumpUntil([&] {
                                  return book->GetSelection() == CleanupWizard::ByApplication && !wizard.IsWorking();
                              }));
                              wxCheckListBox* apps = wizard.GetApplicationList();
                              // The list of applications is filled some time after its page opens,
                              // so the click waits for a first row.
                              ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->GetCount() > 0; }));
                              const wxRect list = apps->GetScreenRect();
                              const int line = apps->GetCharHeight();
                              // Hits the check box of the first row, near the list's top left
                              // corner. With a line height of 20 the click lands 15 to the right
                              // and 14 down.
                              testsupport::Run({"xdotool", "mousemove", std::to_string(list.x + line * 3 / 4),
                                                std::to_string(list.y + line / 2 + 4), "click", "1"}, {}, 10s);
                              ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->IsChecked(0); }));
                              ClickOn(wizard.GetPreviewButton(CleanupWizard::ByApplication));
                              // The delete button is enabled once the preview has found something,
                              // and the question is asked from there.
                              ASSERT_TRUE(testsupport::PumpUntil([&] {
                                  return !wizard.IsWorking() &&
                                         wizard.GetDeleteButton(CleanupWizard::ByApplication)->IsEnabled();
                              })) << "nothing to delete";
                              // The question ends with wxID_CANCEL, so nothing is deleted from the
                              // history.
                              WithNewWindow("", [&] { ClickOn(wizard.GetDeleteButton(CleanupWizard::ByApplication)); },
                                            Is<wxGenericMessageDialog>(), nullptr,
                                            keepsMargin("message-box-cleanup-question"));
                          });
        },
        [&] {
            SelectClips(false);
            WithNewWindow("", [&] { Keys(WXK_F2); }, Is<EditClipDlg>(), nullptr, keepsMargin("clip-editor"));
        },
        [&] {
            // Selecting the clips also gives the list the keyboard, which the shortcut needs.
            SelectClips(false);
            WithNewWindow("", [&] { Keys(WXK_F12, wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT); }, Is<StatisticsDlg>(),
                          nullptr, keepsMargin("statistics"));
        },
        [&] {
            WithNewWindow("", [&] { Keys('X', wxMOD_ALT); }, Is<wxGenericMessageDialog>(), nullptr,
                          keepsMargin("message-box-quit-question"));
        },
        [&] {
            WithNewWindow("", [&] { testsupport::ChooseFromMenu(bar, historycmd::SetPassword); }, Is<SetPasswordDlg>(),
                          nullptr, keepsMargin("set-password"));
        },
    };
    for (const auto& row : rows) {
        // Typed keys and menus need an active main window, and after a dialog closes the window
        // manager may take a while. The inner wait gives each Raise() one second before the next
        // try.
        ASSERT_TRUE(frame->IsActive() || testsupport::PumpUntil([&] {
            frame->Raise();
            return testsupport::PumpUntil([&] { return frame->IsActive(); }, 1s);
        }));
        row();
        ASSERT_TRUE(frame && alive) << "the main window closed";
    }
    // Back to the usual connection before the local server ends with the test.
    frame->Updater()->UseConnection(AppUpdate::HttpOptions());
    EXPECT_EQ(faults.str(), "") << LookName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowLayoutCheck,
                         ::testing::Values(Look{"en", 1.0}, Look{"en", 1.5}, Look{"de", 1.0}, Look{"de", 1.5},
                                           Look{"en", 1.5, 1366, 768}, Look{"de", 1.5, 1366, 768}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             // Names the looks English100 or German150Laptop, for instance. The
                             // test library allows no hyphens here, so LookName() cannot be used.
                             // Comparing with a std::string compares the letters and not the
                             // addresses of two literals.
                             return std::string(info.param.language == std::string("de") ? "German" : "English") +
                                    (info.param.scale == 1.0 ? "100" : "150") +
                                    (info.param.screenWidth > 0 ? "Laptop" : "");
                         });

// ---- Parts that follow the interface scale ---------------------------------
//
// A part of a window measured against what beside it follows the interface
// scale (the window's buttons, the length 16 at that scale, the same part in
// a window opened fresh), opened as the user opens it. The ratio keeps its
// bounds at 100 % and at 150 %, in English and in German.

namespace {

// One measured number with the bounds it has to keep, both included. Besides ratios it carries
// counts and yes-or-no values: bounds of 6 and 6 ask for exactly six, 0 and 0 for a no.
struct PartRatio
{
    std::string part;
    double ratio;
    double low, high;
};
using Parts = std::vector<PartRatio>;

// A length that could not be measured gives 0 in place of a division by zero. As the ratios built
// with it have lower bounds above zero, such a part is reported as a fault.
double Ratio(int a, int b) { return b > 0 ? double(a) / b : 0; }

// An entry of a list on the Interface page chosen and taken with OK.
void ChooseWithOk(WindowLayoutCheck& t, const char* list, int index)
{
    t.WithNewWindow("", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), nullptr, [&](wxTopLevelWindow* w) {
        auto& dialog = dynamic_cast<COptionsDlg&>(*w);
        dialog.SelectPage("Interface");
        auto* combo = dynamic_cast<FluentComboBox*>(wxWindow::FindWindowByName(list, &dialog));
        ASSERT_TRUE(combo) << list;
        // Chosen as a user does it: the entry is set, then the event that SetSelection() does not
        // send is given to the list. OK takes the choice, and the main window gets time to follow
        // it.
        combo->SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, combo->GetId());
        chosen.SetEventObject(combo);
        chosen.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(chosen);
        testsupport::Settle();
        Press(dialog.FindWindow(wxID_OK));
    });
    testsupport::Settle();
}

// The interface scale chosen on the Interface page and taken with OK.
void ScaleWithOk(WindowLayoutCheck& t, int percent)
{
    ChooseWithOk(t, "InterfaceFontScale", options::ScaleIndexOfPercent(percent));
}

// The side of a picture drawn 16 at 100 %, at `percent`.
int SixteenAt(int percent) { return int(std::lround(16 * percent / 100.0)); }

// The smallest and the largest picture of the history tab's menu bar, as
// each menu is prepared when it opens.
std::pair<int, int> MenuBarPictures(WindowLayoutCheck& t)
{
    // Starting values that any picture replaces. If the menus had no picture at all, the smallest
    // would stay at 1048576 and the largest at 0, and both ratios would fall outside their bounds.
    int least = 1 << 20, most = 0;
    std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->GetSubMenu())
                walk(item->GetSubMenu());
            if (!item->GetBitmapBundle().IsOk())
                continue;
            // The size is asked of the GTK item and not of the bitmap the program handed over, so
            // it is what the menu shows. Taking the lesser and the greater of width and height
            // lets a picture that is not square show up too.
            const platform::gtk::PictureSize shown = platform::gtk::MenuItemPictureSize(item->GetMenuItem());
            least = std::min(least, std::min(shown.width, shown.height));
            most = std::max(most, std::max(shown.width, shown.height));
        }
    };
    wxMenuBar* bar = t.History()->Menus().Bar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        ApplyThemeToMenu(bar->GetMenu(i));
        walk(bar->GetMenu(i));
    }
    return {least, most};
}

// The search boxes shown below `window` that draw a picture at their left.
std::vector<FluentSearchBox*> ShownSearchBoxes(wxWindow* window)
{
    // Goes down through all children. The page of a tab that is not in front is not shown on the
    // screen, so its boxes are left out, and so are windows of their own such as open dialogs.
    std::vector<FluentSearchBox*> out;
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShownOnScreen())
            continue;
        if (auto* box = dynamic_cast<FluentSearchBox*>(child); box && box->LeftIconSize().x > 0)
            out.push_back(box);
        for (FluentSearchBox* inner : ShownSearchBoxes(child))
            out.push_back(inner);
    }
    return out;
}

// A scale chosen in an open options dialog, not yet taken.
void PreviewScale(COptionsDlg& dialog, int percent)
{
    // Changes the list the way ChooseWithOk() does but leaves the dialog open, so that its parts
    // can be measured while the scale is only being tried.
    auto* scale = dynamic_cast<FluentComboBox*>(wxWindow::FindWindowByName("InterfaceFontScale", &dialog));
    ASSERT_TRUE(scale);
    const int index = options::ScaleIndexOfPercent(percent);
    scale->SetSelection(index);
    wxCommandEvent chosen(wxEVT_COMBOBOX, scale->GetId());
    chosen.SetEventObject(scale);
    chosen.SetInt(index);
    scale->GetEventHandler()->ProcessEvent(chosen);
    testsupport::Settle();
    testsupport::WaitPainted(&dialog);
}

int LookPercent(const WindowLayoutCheck& t) { return int(std::lround(t.GetParam().scale * 100)); }
// The scale the look does not have: 150 for a look at 100, otherwise 100. Rows switch to it and
// back to see whether parts follow a change while the program runs.
int OtherPercent(const WindowLayoutCheck& t) { return LookPercent(t) == 100 ? 150 : 100; }

// The widths of the Interface page's "Selected row style" list and of the
// dialog, as they are now.
struct InterfaceWidths
{
    int list = 0, dialog = 0;
};
InterfaceWidths MeasureInterfacePage(COptionsDlg& dialog)
{
    // If no list of that name is found its width stays 0, and the ratio built from it falls below
    // its bound.
    InterfaceWidths w;
    if (auto* list = wxWindow::FindWindowByName("TreeSelectionStyle", &dialog))
        w.list = list->GetSize().x;
    w.dialog = dialog.GetSize().x;
    return w;
}

struct PartRow
{
    // A row opens what it needs, measures it and hands the numbers back; the test alone judges
    // them. It has to leave the main window at the look's scale and on the history tab for the
    // next row.
    const char* name;
    std::function<Parts(WindowLayoutCheck&)> measure;
};

// Each check and radio button below `window`: the side of its mark's box
// to the height of its text.
void CheckMarks(wxWindow* window, const std::string& where, Parts& parts)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        // The mark is drawn by GTK and the text by the interface font, so they can part when the
        // scale changes. A box of 18 beside text 20 high gives 0.9 and passes; the same box beside
        // text 30 high gives 0.6 and does not.
        if (wxDynamicCast(child, wxCheckBox) || wxDynamicCast(child, wxRadioButton))
            parts.push_back({where + ": \"" + child->GetLabel().utf8_string() +
                                 "\", side of the mark's box to its text's height",
                             Ratio(platform::CheckMarkSide(child->GetHandle()), child->GetCharHeight()), 0.7, 1.2});
        CheckMarks(child, where, parts);
    }
}

const std::vector<PartRow>& ScaledParts()
{
    using T = WindowLayoutCheck;
    // The rows share one main window and run in this order. Those that take another scale or style
    // with OK put the old one back before they end; the one that restarts the program with more
    // tabs comes last.
    static const std::vector<PartRow> rows = {
        {"export-wizard",
         [](T& t) {
             Parts parts;
             t.SelectClips(true);
             t.WithNewWindow("", [&] { t.Command(historycmd::SaveToFile); }, Is<ExportWizard>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& wizard = dynamic_cast<ExportWizard&>(*w);
                                 // The Next button serves as the measure, since it follows the
                                 // interface scale like the other buttons of the window.
                                 wxWindow* next = wizard.FindWindow(wxID_FORWARD);
                                 ASSERT_TRUE(next);
                                 const std::pair<const char*, wxWizardPage*> pages[] = {
                                     {"type", wizard.GetTypePage()}, {"path", wizard.GetPathPage()}};
                                 for (const auto& [name, page] : pages) {
                                     if (wizard.GetCurrentPage() != page)
                                         wizard.ShowPage(page, true);
                                     testsupport::Settle();
                                     // Takes the page's first child window for its heading, so a
                                     // page that creates another control first would need a change
                                     // here.
                                     wxWindow* heading = page->GetChildren().front();
                                     parts.push_back({std::string("export wizard: ") + name +
                                                          " page heading, text height to the buttons'",
                                                      Ratio(heading->GetCharHeight(), next->GetCharHeight()), 0.9,
                                                      1.6});
                                 }
                             });
             return parts;
         }},
        {"menu-pictures",
         [](T& t) {
             // 16 at 100 % and 24 at 150 %. Bounds of one percent ask for the exact size: a
             // picture of 25 in place of 24 already gives 1.04.
             const int side = SixteenAt(LookPercent(t));
             const auto [least, most] = MenuBarPictures(t);
             return Parts{{"history menu bar: smallest picture to 16 at the scale", Ratio(least, side), 0.99, 1.01},
                          {"history menu bar: largest picture to 16 at the scale", Ratio(most, side), 0.99, 1.01}};
         }},
        {"old-style-menu-pictures",
         [](T& t) {
             // The old coloured styles chosen in Options: the small one's
             // pictures 16 at the scale, the large one's largest 32.
             Parts parts;
             // The style in use is remembered, because the choices below are taken with OK and
             // stored. The last step of the row puts it back.
             const int64_t before = t.frame->Options().Live.ToolbarSettings2;
             for (const int64_t style : {int64_t(1), int64_t(2)}) {
                 ChooseWithOk(t, "ToolbarSettings2", options::ToolbarIndexOfStyle(style));
                 const auto [least, most] = MenuBarPictures(t);
                 const std::string name = "history menu bar, old coloured style " + std::to_string(style);
                 // The size of the style's largest pictures: 16 for the first style, 32 for the
                 // second. At 150 % the second gives 48.
                 const int largest = (style == 1 ? 16 : 32) * LookPercent(t) / 100;
                 // The clip-type pictures are 16 in both.
                 parts.push_back({name + ": smallest picture to 16 at the scale", Ratio(least, SixteenAt(LookPercent(t))),
                                  0.99, style == 1 ? 1.01 : 2.01});
                 parts.push_back({name + ": largest picture to its style's size at the scale", Ratio(most, largest),
                                  0.99, 1.01});
             }
             ChooseWithOk(t, "ToolbarSettings2", options::ToolbarIndexOfStyle(before));
             return parts;
         }},
        {"search-box-pictures",
         [](T& t) {
             // The magnifier of each tab's search box at the look's scale,
             // at the other one taken at Options > OK, and back.
             Parts parts;
             // Measures the search boxes of both tabs against the scale given by the caller and
             // returns to the history tab. Finding no box at all is a failure of its own, since an
             // empty list would pass unnoticed.
             const auto measure = [&](const std::string& when, int percent) {
                 for (size_t tab : {size_t(0), size_t(1)}) {
                     t.ShowTab(tab);
                     testsupport::Settle();
                     const std::vector<FluentSearchBox*> boxes = ShownSearchBoxes(t.frame);
                     EXPECT_FALSE(boxes.empty()) << "tab " << tab;
                     for (FluentSearchBox* box : boxes)
                         parts.push_back({std::string(tab == 0 ? "history" : "snippets") +
                                              " tab: search box picture to 16 at the scale, " + when,
                                          Ratio(box->LeftIconSize().x, SixteenAt(percent)), 0.99, 1.01});
                 }
                 t.ShowTab(0);
             };
             // Three rounds: as started, after a change while the windows are open, and after the
             // way back. The third also shows that the pictures do not keep the size of the
             // second, and it leaves the look's scale in place.
             measure("at the look's scale", LookPercent(t));
             ScaleWithOk(t, OtherPercent(t));
             measure("after a scale change", OtherPercent(t));
             ScaleWithOk(t, LookPercent(t));
             measure("back at the look's scale", LookPercent(t));
             return parts;
         }},
        {"hotkey-pictures-and-check-marks",
         [](T& t) {
             // The keyboard on the hotkey buttons as the page opens, with
             // the other scale chosen in the dialog and back; then the
             // check boxes of the hotkey editor the button opens.
             Parts parts;
             InOptionsPage(t, "Hotkeys", [&](COptionsDlg& dialog, wxWindow* page) {
                 auto* hotkeys = dynamic_cast<COPHotKeys*>(page);
                 ASSERT_TRUE(hotkeys);
                 wxButton* button = hotkeys->HotkeyButton(HotkeyShowMainWindow);
                 ASSERT_TRUE(button);
                 // The same button is measured each time, so a picture made once and not renewed
                 // on a scale change is found out.
                 const auto measure = [&](const std::string& when, int percent) {
                     parts.push_back({"options: hotkey button's keyboard picture to 16 at the scale, " + when,
                                      Ratio(button->GetBitmap().GetWidth(), SixteenAt(percent)), 0.99, 1.01});
                 };
                 measure("as the page opens", LookPercent(t));
                 PreviewScale(dialog, OtherPercent(t));
                 measure("with the other scale chosen", OtherPercent(t));
                 PreviewScale(dialog, LookPercent(t));
                 measure("back at the look's scale", LookPercent(t));
                 // Opened after the dialog is back at the look's scale, so the marks are measured
                 // at that one.
                 t.WithNewWindow("", [&] { Press(button); }, Is<EditHotkeyDialog>(), nullptr,
                                 [&](wxTopLevelWindow* w) { CheckMarks(w, "hotkey editor", parts); });
                 // Cancel gives up the tried scales, so the main window stays as it was.
                 Press(dialog.FindWindow(wxID_CANCEL));
             });
             // Radio buttons beside a check box: the snippets tab's Add.
             t.ShowTab(1);
             t.WithNewWindow("", [&] { t.Command(sncmd::Add); }, Is<SNNewItem>(), nullptr,
                             [&](wxTopLevelWindow* w) { CheckMarks(w, "new snippet", parts); });
             t.ShowTab(0);
             return parts;
         }},
        {"clip-snippet-editor-preview",
         [](T& t) {
             // Create snippet > Clip on a clip of the history list.
             Parts parts;
             t.ShowTab(0);
             t.SelectClips(false);
             t.WithNewWindow("", [&] { t.Command(historycmd::SnippetClip); }, Is<SNEditClip>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& editor = dynamic_cast<SNEditClip&>(*w);
                                 wxWindow* preview = editor.GetPreview()->GetEditor();
                                 ASSERT_TRUE(preview);
                                 parts.push_back({"clip snippet editor: preview, text height to the main window's",
                                                  Ratio(preview->GetCharHeight(), t.frame->GetCharHeight()), 0.95,
                                                  1.3});
                                 // The client height divided by the height of a line, so at least
                                 // four lines have to be visible. A preview 90 high with lines of
                                 // 20 gives 4.5 and passes.
                                 parts.push_back({"clip snippet editor: preview, lines shown",
                                                  Ratio(preview->GetClientSize().y, preview->GetCharHeight()), 4, 100});
                                 if (auto* rich = editor.GetPreview()->GetRichEditor()) {
                                     wxRichTextAttr attr;
                                     // The size as drawn is the text's point size times the
                                     // control's own font scale. 12 pt at a scale of 1 beside an
                                     // interface font of 10 pt gives 1.2. Text without a point
                                     // size is counted as 0 and reported.
                                     rich->GetStyle(0, attr);
                                     // 12 pt (a plain clip) as drawn, to the interface font.
                                     parts.push_back({"clip snippet editor: preview, the clip's text as drawn, size "
                                                      "to the interface font's",
                                                      attr.HasFontPointSize()
                                                          ? attr.GetFontSize() * rich->GetFontScale() /
                                                                GetInterfaceFont().GetFractionalPointSize()
                                                          : 0,
                                                      1, 1.4});
                                 }
                             });
             return parts;
         }},
        {"edit-clip",
         [](T& t) {
             Parts parts;
             t.SelectClips(false);
             t.WithNewWindow("", [&] { t.Command(historycmd::Edit); }, Is<EditClipDlg>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& editor = dynamic_cast<EditClipDlg&>(*w);
                                 wxWindow* save = editor.FindWindow(EditClipDlg::ID_SAVE);
                                 ASSERT_TRUE(save);
                                 // Turns a yes or no into 1 or 0 so that it fits the table of
                                 // bounds: the button has to give 0, the three text controls 1.
                                 const auto fixed = [](wxWindow* c) { return c->GetFont().IsFixedWidth() ? 1 : 0; };
                                 parts.push_back({"clip editor: Save button in the fixed-pitch font", double(fixed(save)), 0, 0});
                                 parts.push_back({"clip editor: Save button, text height to the main window's",
                                                  Ratio(save->GetCharHeight(), t.frame->GetCharHeight()), 0.95,
                                                  1.05});
                                 for (wxTextCtrl* text : {editor.GetTitleField(), editor.GetPlainEditor(),
                                                          editor.GetInfoField()})
                                     parts.push_back({"clip editor: text control " + text->GetName().utf8_string() +
                                                          " in the fixed-pitch font",
                                                      double(fixed(text)), 1, 1});
                             });
             return parts;
         }},
        {"snippet-editor",
         [](T& t) {
             Parts parts;
             t.ShowTab(1);
             t.WithNewWindow(
                 "",
                 [&] {
                     // The title prompt opens and ends inside the outer call's `open`; the editor
                     // comes up after it.
                     t.WithNewWindow("", [&] { t.Command(sncmd::Add); }, Is<SNNewItem>(), nullptr,
                                     [](wxTopLevelWindow* w) {
                                         auto& item = dynamic_cast<SNNewItem&>(*w);
                                         item.GetTypeButton(2)->SetValue(true);
                                         item.GetTitleField()->ChangeValue("Greeting");
                                         item.EndModal(wxID_SAVE);
                                     });
                 },
                 Is<SNEdit>(), nullptr, [&](wxTopLevelWindow* w) {
                     auto& editor = dynamic_cast<SNEdit&>(*w);
                     wxWindow* preview = editor.GetPreview()->GetEditor();
                     ASSERT_TRUE(preview);
                     parts.push_back({"snippet editor: preview, lines shown",
                                      Ratio(preview->GetClientSize().y, preview->GetCharHeight()), 4, 100});
                 });
             t.ShowTab(0);
             return parts;
         }},
        {"theme-editor",
         [](T& t) {
             Parts parts;
             InOptionsPage(t, "Interface", [&](COptionsDlg&, wxWindow* page) {
                 t.WithNewWindow(
                     "", [&] { Press(testsupport::FindButton(page, _("Manage themes..."))); }, Is<ThemeManager>(),
                     nullptr, [&](wxTopLevelWindow* manager) {
                         t.WithNewWindow("",
                                         [&] { Press(testsupport::FindButton(manager, _("Create from selected"))); },
                                         Is<ThemeEditor>(), nullptr, [&](wxTopLevelWindow* w) {
                                             auto& editor = dynamic_cast<ThemeEditor&>(*w);
                                             wxWindow* last = editor.GetPickers().back();
                                             auto* list = dynamic_cast<wxScrolledWindow*>(last->GetParent());
                                             ASSERT_TRUE(list);
                                             // The picker's position depends on how far the list
                                             // is scrolled. Turned into an unscrolled position it
                                             // gives the full height that the rows take.
                                             const int bottom =
                                                 list->CalcUnscrolledPosition(last->GetPosition()).y +
                                                 last->GetSize().y;
                                             // What the list shows or scrolls to.
                                             const bool bar = platform::ScrollBarsOf(list->GetHandle()).y;
                                             // With a scroll bar the user can reach the whole
                                             // virtual height, without one only the part in view.
                                             // If the rows end at 900, a view of 400 without a bar
                                             // gives 0.44 and is a fault, while a bar over a
                                             // virtual height of 920 gives 1.02.
                                             const int reach = bar ? list->GetVirtualSize().y
                                                                   : list->GetClientSize().y;
                                             parts.push_back({"theme editor: colour list, reach to its last row's bottom",
                                                              Ratio(reach, bottom), 1, 100});
                                         });
                     });
             });
             return parts;
         }},
        {"options-interface-after-scale-change",
         [](T& t) {
             // The page in a dialog opened at each scale, and in one dialog
             // switched to the other scale and back.
             InterfaceWidths fresh, back, switched, freshOther;
             t.WithNewWindow("", [&] { t.Command(framecmd::Options); }, Is<COptionsDlg>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& dialog = dynamic_cast<COptionsDlg&>(*w);
                                 dialog.SelectPage("Interface");
                                 testsupport::Settle();
                                 fresh = MeasureInterfacePage(dialog);
                                 PreviewScale(dialog, OtherPercent(t));
                                 switched = MeasureInterfacePage(dialog);
                                 PreviewScale(dialog, LookPercent(t));
                                 back = MeasureInterfacePage(dialog);
                                 Press(dialog.FindWindow(wxID_CANCEL));
                             });
             // The other scale has to be taken with OK here, so that the next options dialog is
             // built at that scale and not switched to it.
             ScaleWithOk(t, OtherPercent(t));
             InOptionsPage(t, "Interface", [&](COptionsDlg& dialog, wxWindow*) {
                 testsupport::Settle();
                 freshOther = MeasureInterfacePage(dialog);
             });
             ScaleWithOk(t, LookPercent(t));
             return Parts{
                 {"options: \"Selected row style\" list back at the scale, width to a fresh dialog's",
                  Ratio(back.list, fresh.list), 0.98, 1.02},
                 {"options: \"Selected row style\" list at the other scale, width to a fresh dialog's",
                  Ratio(switched.list, freshOther.list), 0.98, 1.02},
             };
         }},
        {"restore-window",
         [](T& t) {
             Parts parts;
             t.ShowTab(1);
             t.WithNewWindow("", [&] { t.Command(sncmd::Restore); }, Is<RestoreBackupWizard>(), nullptr,
                             [&](wxTopLevelWindow* w) {
                                 auto& restore = dynamic_cast<RestoreBackupWizard&>(*w);
                                 wxWindow* button = restore.GetRestoreButton();
                                 wxListCtrl* list = restore.GetList();
                                 wxWindow* choose = restore.FindWindow(RestoreBackupWizard::ID_CHOOSE_FILE);
                                 ASSERT_TRUE(choose);
                                 // The height of the restore button's text is the measure for the
                                 // other parts of this window.
                                 const int text = button->GetCharHeight();
                                 parts.push_back({"restore: backup list, text height to the buttons'",
                                                  Ratio(list->GetCharHeight(), text), 0.85, 1.3});
                                 // The toolkit's list draws its column header as a window of its own.
                                 wxWindow* header = nullptr;
                                 // The header is told from the list's other children by its place:
                                 // it begins at the top and takes less than half of the list's
                                 // height. If several children fit, the last one is used.
                                 for (wxWindow* c : list->GetChildren())
                                     if (c->IsShown() && c->GetPosition().y == 0 && c->GetSize().y > 0 &&
                                         c->GetSize().y < list->GetSize().y / 2)
                                         header = c;
                                 ASSERT_TRUE(header);
                                 parts.push_back({"restore: column header, text height to the buttons'",
                                                  Ratio(header->GetCharHeight(), text), 0.85, 1.3});
                                 // Below 1 the header would be lower than its own text and cut it
                                 // off.
                                 parts.push_back({"restore: column header, height to its text's",
                                                  Ratio(header->GetSize().y, header->GetCharHeight()), 1, 3});
                                 parts.push_back({"restore: list width to the buttons' text height",
                                                  Ratio(list->GetSize().x, text), 15, 100});
                                 parts.push_back({"restore: \"...\" button, text height to the buttons'",
                                                  Ratio(choose->GetCharHeight(), text), 0.95, 1.05});
                                 parts.push_back({"restore: \"...\" button, width to its text's",
                                                  Ratio(choose->GetSize().x, choose->GetTextExtent("...").x), 1, 10});
                                 parts.push_back({"restore: \"...\" button, height to its file field's",
                                                  Ratio(choose->GetSize().y, restore.GetFileField()->GetSize().y), 0.95,
                                                  1.05});
                             });
             t.ShowTab(0);
             return parts;
         }},
        {"clip-editor-format-line",
         [](T& t) {
             // Each line of the information shown on a line of its own: as
             // the editor opens, and over the size the editors share when a
             // narrower one was kept (a snippet editor's, the user's own).
             Parts parts;
             t.ShowTab(0);
             t.SelectClips(false);
             // Opens the clip editor, compares its information field and then runs `after`, which
             // can change the window before it closes. The size left behind is what the next
             // editor opens with.
             const auto measure = [&](const std::string& when, const std::function<void(wxTopLevelWindow*)>& after) {
                 SCOPED_TRACE(when);
                 t.SelectClips(false);
                 t.WithNewWindow("", [&] { t.Command(historycmd::Edit); }, Is<EditClipDlg>(), nullptr,
                                 [&](wxTopLevelWindow* w) {
                                     auto& editor = dynamic_cast<EditClipDlg&>(*w);
                                     // The lines as GTK lays them out, where a wrapped line counts
                                     // as two. Four lines of text of which one is wrapped give 5
                                     // to 4, and the ratio has to be exactly 1.
                                     const std::vector<std::string> shown =
                                         platform::ShownTextLines(editor.GetInfoField()->GetHandle());
                                     // The null character as the last argument turns off wxSplit's
                                     // escape character, so a backslash in the text stays an
                                     // ordinary letter.
                                     const wxArrayString lines =
                                         wxSplit(editor.GetInfoField()->GetValue(), '\n', '\0');
                                     parts.push_back({"clip editor: information, lines shown to its lines, " + when,
                                                      Ratio(int(shown.size()), int(lines.size())), 1, 1});
                                     if (after)
                                         after(w);
                                 });
             };
             // The user narrows the editor before closing it.
             measure("as it opens", [](wxTopLevelWindow* w) {
                 // The narrowest width the window allows. The wait makes sure that the window
                 // manager has carried out the new size before the editor closes and keeps it.
                 const int narrow = w->GetMinSize().x;
                 w->SetSize(wxSize(narrow, w->GetSize().y));
                 EXPECT_TRUE(testsupport::PumpUntil([&] { return w->GetSize().x == narrow; }));
                 testsupport::Settle();
             });
             measure("after it was narrowed", nullptr);
             // Create snippet > Clip, closed at its own size.
             t.SelectClips(false);
             // Nothing is done in this editor: opening and closing it is enough for its size to be
             // kept, and the following round shows whether the clip editor suffers from it.
             t.WithNewWindow("", [&] { t.Command(historycmd::SnippetClip); }, Is<SNEditClip>());
             measure("after a clip snippet editor", nullptr);
             return parts;
         }},
        {"notice-icon",
         [](T& t) {
             // A warning shown above the tabs, as the program's log shows
             // one: its icon beside the text at the look's scale, and at
             // the other one once it is taken at Options > OK.
             Parts parts;
             // The notice stays up through both scale changes, so it is the existing bar that has
             // to follow them and not a new one.
             t.frame->ShowLogNotice("A warning beside its icon", false);
             NoticeBar* notice = t.frame->LogNoticeBar();
             EXPECT_TRUE(testsupport::PumpUntil([&] { return notice->IsShownOnScreen(); }));
             const auto measure = [&](const char* when) {
                 parts.push_back({std::string("notice: icon side to the text's height, ") + when,
                                  Ratio(notice->IconSize(), notice->GetCharHeight()), 0.75, 1.3});
             };
             auto* snippets = dynamic_cast<SNFrame*>(t.frame->AllTabs().at(1));
             EXPECT_TRUE(snippets);
             NoticeBar* tabNotice = snippets ? snippets->GetNoticeBar() : nullptr;
             if (tabNotice)
                 tabNotice->ShowMessage("A warning of the snippets tab", wxICON_WARNING);
             // Compares the picture really drawn with the side the bar reckons with. A picture
             // left from the former scale, 16 where 24 is due, gives 0.67.
             const auto drawn = [&](NoticeBar* bar, const std::string& which, const char* when) {
                 parts.push_back({"notice: " + which + " icon drawn to its side, " + when,
                                  Ratio(bar->DrawnIcon().GetWidth(), bar->IconSize()), 0.99, 1.01});
             };
             // The tooltip of the notice as the pointer rests on it.
             const auto tooltip = [&](const char* when) {
                 // The pointer is put on the middle of the notice and left there, as a tooltip
                 // comes up after a delay. If none shows within four seconds the ratio is 0 and is
                 // reported.
                 wxUIActionSimulator().MouseMove(notice->GetScreenRect().GetPosition() + notice->GetSize() / 2);
                 const bool shown = testsupport::PumpUntil(
                     [] { return ToolTipManager::Get().Tip() && ToolTipManager::Get().Tip()->IsShown(); }, 4s);
                 FluentToolTip* tip = shown ? ToolTipManager::Get().Tip() : nullptr;
                 parts.push_back({std::string("notice: tooltip's text height to the notice's, ") + when,
                                  tip ? Ratio(tip->GetCharHeight(), notice->GetCharHeight()) : 0, 1, 1.3});
                 // The pointer leaves the window and the tip is waited out, so that the next round
                 // cannot measure the old one.
                 wxUIActionSimulator().MouseMove(t.frame->GetScreenRect().GetBottomRight() + wxPoint(20, 20));
                 testsupport::PumpUntil([] { return !ToolTipManager::Get().Tip() || !ToolTipManager::Get().Tip()->IsShown(); });
             };
             // Its strip as high as the same notice shown afresh.
             const auto laidOut = [&](NoticeBar* bar, const std::string& which, const char* when) {
                 // The height is read first, then the same message is taken away and shown again,
                 // which lays the bar out from scratch. A bar that kept the height of the former
                 // scale differs from the fresh one.
                 const int now = bar->GetSize().y;
                 const wxString text = bar->GetMessage();
                 bar->Dismiss();
                 bar->ShowMessage(text, wxICON_WARNING);
                 bar->GetParent()->Layout();
                 testsupport::Settle();
                 parts.push_back({"notice: " + which + " height to the same notice shown afresh, " + when,
                                  Ratio(now, bar->GetSize().y), 0.99, 1.01});
             };
             // The order counts: laidOut() shows the notice anew and with that may renew its icon,
             // so the drawn icon is measured before it. The tab has to be in front while its bar
             // is measured, and the main window's tooltip comes last, back on the history tab.
             const auto all = [&](const char* when) {
                 measure(when);
                 drawn(notice, "main window's", when);
                 t.ShowTab(1);
                 testsupport::Settle();
                 if (tabNotice) {
                     drawn(tabNotice, "snippets tab's", when);
                     laidOut(tabNotice, "snippets tab's", when);
                 }
                 t.ShowTab(0);
                 tooltip(when);
             };
             all("at the look's scale");
             ScaleWithOk(t, OtherPercent(t));
             all("after a scale change");
             ScaleWithOk(t, LookPercent(t));
             all("back at the look's scale");
             notice->Dismiss();
             if (tabNotice)
                 tabNotice->Dismiss();
             return parts;
         }},
        {"create-snippet-choose-tab",
         [](T& t) {
             // Six snippet tabs to choose from: the chooser's list shows
             // each of them whole, without scrolling. (Last: the main
             // window keeps the tabs.)
             Parts parts;
             // Tabs 3 to 7 are added to the snippets tab that is already there, which makes the
             // six expected below. They are written while no main window runs, as it reads its
             // tabs at the start.
             t.RestartMainWindow([&] {
                 for (int tab = 3; tab <= 7; ++tab) {
                     const wxString group = wxString::Format("/Tab/%d/", tab);
                     wxConfigBase::Get()->Write(group + "type", 2);
                     const std::string file = t.DataFile(wxString::Format("snippets%d.sdb", tab));
                     wxConfigBase::Get()->Write(group + "DBPath", wxString::FromUTF8(file));
                 }
                 wxConfigBase::Get()->Flush();
             });
             t.ShowTab(0);
             t.SelectClips(false);
             t.WithNewWindow("create-snippet-choose-tab", [&] { t.Command(historycmd::SnippetText); },
                             Is<wxSingleChoiceDialog>(), nullptr, [&](wxTopLevelWindow* w) {
                                 wxListBox* list = nullptr;
                                 // The list box is taken from the dialog's direct children, the
                                 // first one if there are several.
                                 for (wxWindow* child : w->GetChildren())
                                     if (!list)
                                         list = wxDynamicCast(child, wxListBox);
                                 ASSERT_TRUE(list);
                                 parts.push_back({"create snippet: tabs to choose from", double(list->GetCount()), 6, 6});
                                 // The part of the rows' full height that is in view: 1 or more
                                 // means that all six can be seen without scrolling, while 0.8
                                 // would hide the last one at least in part.
                                 parts.push_back({"create snippet: tab list, height shown to its rows' height",
                                                  platform::ShownHeightFraction(list->GetHandle()), 1, 100});
                             });
             return parts;
         }},
    };
    return rows;
}

} // namespace

TEST_P(WindowLayoutCheck, PartsTakeTheInterfaceScale)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    // The numbers are gathered over all rows and judged at the end, so one part out of bounds does
    // not hide the others.
    std::ostringstream measured, faults;
    for (const PartRow& row : ScaledParts()) {
        SCOPED_TRACE(row.name);
        const Parts parts = row.measure(*this);
        // A row that ended early on a failed assertion may bring no numbers at all. Without this
        // check it would pass for a row without faults.
        EXPECT_FALSE(parts.empty()) << row.name << ": nothing measured";
        for (const PartRatio& p : parts) {
            measured << p.part << ": " << p.ratio << "\n";
            if (p.ratio < p.low || p.ratio > p.high)
                faults << p.part << ": " << p.ratio << ", not within " << p.low << " .. " << p.high << "\n";
        }
        ASSERT_TRUE(frame && alive) << row.name << " closed the main window";
    }
    // The ratios are printed even when all of them pass, which shows how near a part is to its
    // bounds.
    std::cout << LookName(GetParam()) << "\n" << measured.str();
    EXPECT_EQ(faults.str(), "") << LookName(GetParam());
}

