// The history tab's commands on a real tab and database: update-UI states
// of the command table, the keys of the list and search boxes, stars and
// labels from the menus and the star box, the format and date buttons, and
// pictures of the tab with its menu bar, toolbar and popups.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "gui/KitShots.h"
#include "history/CHFrame.h"
#include "gui/HistoryTestClips.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryStars.h"
#include "kit/FluentSearchBox.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "support/EventWait.h"
#include "support/HistoryTabFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <chrono>
#include <set>

using namespace std::chrono_literals;
using namespace historycmd;
using testsupport::PumpUntil;

namespace {

// Counts wxWidgets assertions that fail while a test runs. It lives outside the fixture because
// the assert handler is a plain function pointer, so the lambda given to it can capture nothing.
// SetUp zeroes it and TearDown expects it to be zero still.
int g_asserts = 0;

// Closes a popup menu once it is on the screen, after `whileOpen` ran.
class MenuWatcher : public wxTimer
{
public:
    // The watcher does not own the menu, which must outlive it. Create it before calling
    // PopupMenu: that call returns once the menu is closed, so the timer has to be running already
    // and ticks inside the menu's own event loop.
    MenuWatcher(wxMenu* menu, std::function<void()> whileOpen) : m_menu(menu), m_whileOpen(std::move(whileOpen))
    {
        // Polling runs every 20 ms for at most 5 seconds, about 250 ticks. After that the menu is
        // closed even if it was never seen, so a popup that fails to appear ends in a failed check
        // on `shown` and not in a test that hangs.
        m_deadline = wxGetLocalTimeMillis() + 5000;
        Start(20);
    }
    bool shown = false;
    // Ticks before the menu is up just record false and wait for the next one. The timer stops
    // before the callback runs, so a tick that falls due during the settling or the callback
    // cannot run it twice. `shown` keeps its last value for the test to read.
    void Notify() override
    {
        shown = platform::gtk::IsMenuShown(m_menu->m_menu);
        if (shown || wxGetLocalTimeMillis() > m_deadline) {
            Stop();
            if (shown) {
                testsupport::Settle();
                m_whileOpen();
            }
            platform::gtk::PopdownMenu(m_menu->m_menu);
        }
    }

private:
    wxMenu* m_menu;
    std::function<void()> m_whileOpen;
    wxLongLong m_deadline;
};

// The tests call Seed first, then Start, and only then use rows, because Start opens the tab on
// the database that Seed filled. `tab`, `list` and `frame` come from the base fixture.
class HistoryCommands : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        g_asserts = 0;
        // Replacing the handler turns a failed assertion into a count and a line on stderr, where
        // the default handler could stop the run with a dialog.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) {
            ++g_asserts;
            std::fprintf(stderr, "assert %s:%d %s %s\n", file.utf8_str().data(), line, cond.utf8_str().data(),
                         msg.utf8_str().data());
        });
        m_live.MonitorClipBoard = false;
        m_live.PasteAfterShrortcutCH = false;
    }
    void TearDown() override
    {
        // The counting handler stays in place while the base fixture tears down, so assertions
        // raised while the window goes away count too. The default handler returns before the
        // count is checked.
        HistoryTabFixture::TearDown();
        wxSetDefaultAssertHandler();
        EXPECT_EQ(g_asserts, 0) << "failed assertions";
    }

    // Clips oldest first; the list shows the newest at the top.
    void Seed(const std::vector<wxString>& texts, const wxString& labelList)
    {
        // The label list is stored under "tags" with a comma at both ends, as in ",Work,R&D,". An
        // ASSERT here leaves this helper and not the calling test, which then runs on and fails at
        // its own checks.
        SeedTexts(texts);
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
        ASSERT_TRUE(provider.WriteOptionsString("tags", labelList));
    }

    void Start(const wxSize& size = wxSize(460, 420))
    {
        // StartTab is told not to show the window; the tab is activated first and the frame shown
        // afterwards. The wait at the end matters because the window system shows the frame in its
        // own time, and focus and screen pictures need it on the screen.
        StartTab(size, false);
        tab->ActivatePanel(true);
        frame->Show();
        frame->Layout();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }

    // Row n from the top.
    wxTreeItemId Row(int n)
    {
        // Walks from the newest clip towards older ones. With "c", "b", "a" seeded, Row(0) is "a"
        // and Row(2) is "c". An index past the last clip gives an invalid item, so callers must
        // stay within the seeded rows.
        wxTreeItemId it = list->GetNewestItem();
        while (n-- > 0 && it.IsOk())
            it = list->GetOlderItem(it);
        return it;
    }
    void Select(std::initializer_list<int> rows)
    {
        // Replaces the selection, and the first row listed also gets the focus: Select({1, 0})
        // would focus row 1. An empty list clears the selection and leaves the focused item alone.
        list->UnselectAll();
        for (int n : rows)
            list->SelectItem(Row(n));
        if (rows.size())
            list->SetFocusedItem(Row(*rows.begin()));
    }
    struct State
    {
        bool enabled, checked;
    };
    // Asks for a command's state as the toolkit does, with an update event sent through the tab. A
    // command whose handler says nothing about enabling counts as enabled, and one that says
    // nothing about a check mark counts as unchecked. Handling the event can also refresh menus,
    // which the label test uses.
    State Ui(int id)
    {
        wxUpdateUIEvent ev(id);
        ev.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(ev);
        return {ev.GetSetEnabled() ? ev.GetEnabled() : true, ev.GetSetChecked() && ev.GetChecked()};
    }
    // The event is processed before this returns, so a test can check the effect on the next line.
    // The enabled state is not consulted: a command that the menu would show greyed out is still
    // sent.
    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        ev.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(ev);
    }
    struct ClipRow
    {
        int starred;
        wxString tags;
    };
    // Reads the clip through a separate read-only connection, so the answer is what was written to
    // the database and not what the list holds in memory. The row must be valid. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    ClipRow Stored(const wxTreeItemId& row)
    {
        HistoryDatabaseConnection db;
        db.Open(DatabasePath(), wxString(), SQLITE_OPEN_READONLY);
        auto rows = db.ExecuteQuery(
            wxString::Format("SELECT starred, tags FROM log WHERE id = %d", list->GetMyItemId(row)));
        EXPECT_TRUE(rows.NextRow());
        return {rows.GetInt(0), rows.GetString(1)};
    }
    // Finds the command id that gives a label, comparing the plain text, so "R&D" is passed with a
    // single ampersand. Returns 0 for an unknown label; callers check for that before sending the
    // id.
    int LabelId(const wxString& label)
    {
        for (const auto& it : labels::MenuItems(tab->LabelsText()))
            if (it.label == label)
                return it.giveId;
        return 0;
    }

};

TEST_F(HistoryCommands, UpdateUiStatesThroughTheTab)
{
    Seed({"one", "two", "three"}, ",Work,");
    m_live.AdvancedSearch = true;
    Start();
    // The count is one above the number of seeded clips, so three texts give 4.
    ASSERT_EQ(list->GetCount(), 4u);
    // The result is dropped; the call's own expectation checks that the top row has a record in
    // the database.
    Stored(Row(0));
    // The middle row is starred.
    Select({1});
    // Stars row 1 alone. The table below depends on row 0 staying unstarred and row 1 starred.
    Command(AddStar);

    struct Case
    {
        const char* what;
        std::vector<int> selected;
        int id;
        bool enabled, checked;
    };
    // Adding a star needs at least one unstarred row in the selection, removing one needs at least
    // one starred row. That is why the mixed selection {0, 1} enables both, while {0} and {1}
    // enable one each. The cases just query states, so their order does not matter.
    const Case cases[] = {
        {"Manage labels with the database open", {}, ManageLabels, true, false},
        {"view items with the database open", {}, ViewFirst + 1, true, false},
        {"advanced search checked from the option", {}, AdvancedSearch, true, true},
        {"shortcuts checked from the option", {}, Shortcuts, true, true},
        {"lock needs an encrypted history", {}, LockDatabase, false, false},
        {"create snippet needs a writable snippets tab", {0}, SnippetText, false, false},
        {"add star with nothing selected", {}, AddStar, false, false},
        {"remove star with nothing selected", {}, RemoveStar, false, false},
        {"add star on an unstarred row", {0}, AddStar, true, false},
        {"remove star on an unstarred row", {0}, RemoveStar, false, false},
        {"add star on a starred row", {1}, AddStar, false, false},
        {"remove star on a starred row", {1}, RemoveStar, true, false},
        {"add star on mixed rows", {0, 1}, AddStar, true, false},
        {"remove star on mixed rows", {0, 1}, RemoveStar, true, false},
        {"paste with a row in the list", {0}, Paste, true, false},
        {"delete with a row in the list", {0}, Delete, true, false},
        {"open URL of a clip without a source address", {0}, OpenUrl, false, false},
        {"multiple pasting needs two rows", {0}, MultiplePasting, false, false},
        {"multiple pasting with two rows", {0, 1}, MultiplePasting, true, false},
    };
    for (const Case& c : cases) {
        // Done by hand because Select takes an initializer list, which cannot be made from the
        // vector. Unlike Select, this does not set the focused item.
        list->UnselectAll();
        for (int n : c.selected)
            list->SelectItem(Row(n));
        const State s = Ui(c.id);
        EXPECT_EQ(s.enabled, c.enabled) << c.what;
        EXPECT_EQ(s.checked, c.checked) << c.what;
    }

    // Options follow their toggles.
    Command(Shortcuts);
    // The table has just seen both options checked, so a single command must switch each off, in
    // the live options as well as in the menu state.
    EXPECT_FALSE(m_live.UseShortcutsCH);
    EXPECT_FALSE(Ui(Shortcuts).checked);
    Command(AdvancedSearch);
    EXPECT_FALSE(m_live.AdvancedSearch);
    EXPECT_FALSE(tab->GetSearchRow()->FormatButton()->IsShownOnScreen());
    // 11001 is consumed without effect.
    Command(Nothing);
}

TEST_F(HistoryCommands, MenusKeepDescriptiveKeyTextsOutOfTheAccelerators)
{
    // "R&D" is here for its ampersand, which a menu would otherwise take as the mark of a mnemonic
    // and not display.
    Seed({"one"}, ",Work,R&D,");
    Start();
    wxMenuBar* bar = tab->Menus().Bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(frame->GetMenuBar(), bar) << "activating the tab installs its menu bar";
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(bar->GetMenuLabel(3), "&Labels");
    // Real shortcuts stay accelerators; key descriptions do not become any.
    std::unique_ptr<wxAcceleratorEntry> f2(bar->FindItem(Edit)->GetAccel());
    ASSERT_TRUE(f2);
    EXPECT_EQ(f2->GetKeyCode(), WXK_F2);
    // GetAccel returns a new entry that the caller must delete, or null if the item has none,
    // hence the unique_ptr. An accelerator acts across the whole frame, so one for Enter would
    // take the key from the search box too.
    std::unique_ptr<wxAcceleratorEntry> paste(bar->FindItem(Paste)->GetAccel());
    EXPECT_FALSE(paste) << bar->FindItem(Paste)->GetItemLabel();
    EXPECT_TRUE(bar->FindItem(Paste)->GetItemLabelText().Contains("Enter"));
    // Labels in the Labels and View menus, with their digits; "&" shows.
    const wxMenuItem* rd = bar->FindItem(labels::kGiveFirst + 1);
    // Ids for giving a label count from 0 over the label list: in ",Work,R&D," the offset 1 is
    // R&D. The ids for removing one are offset differently, as the next test shows.
    ASSERT_TRUE(rd);
    EXPECT_EQ(labels::LabelFromMenuText(rd->GetItemLabel()), "R&D");
    std::unique_ptr<wxAcceleratorEntry> alt5(rd->GetAccel());
    ASSERT_TRUE(alt5);
    EXPECT_EQ(alt5->GetKeyCode(), '5');
    EXPECT_TRUE(bar->FindItem(labels::kViewFirst + 1));
    EXPECT_TRUE(tab->Menus().StarMenu()->FindItem(labels::kGiveFirst + 1));
    // The toolbar sits on the frame, shown while the tab is current.
    ASSERT_TRUE(tab->GetToolBar());
    EXPECT_TRUE(tab->GetToolBar()->IsShown());
    for (int id : {Paste, Copy, TypeIn, MoveUp, MoveDown, Delete})
        EXPECT_TRUE(tab->GetToolBar()->FindById(id)) << id;
}

TEST_F(HistoryCommands, StarsAndLabelsFromMenusAndTheStarBox)
{
    Seed({"c", "b", "a"}, ",Work,R&D,Private,");
    Start();
    ASSERT_EQ(list->GetCount(), 4u);
    const int work = LabelId("Work"), rd = LabelId("R&D");
    ASSERT_TRUE(work && rd);

    // Giving a label stars the clips and stores a single ampersand.
    Select({0, 1});
    // Labels are appended in the order given, so R&D followed by Work is stored as ",R&D,Work,".
    Command(rd);
    Command(work);
    for (int n : {0, 1}) {
        EXPECT_EQ(Stored(Row(n)).starred, 1);
        EXPECT_EQ(Stored(Row(n)).tags, ",R&D,Work,");
        // The list keeps its own copy of the star for drawing, so it is checked apart from the
        // database.
        EXPECT_TRUE(list->GetMyItemData(Row(n))->starred);
    }
    // Giving it again moves it to the end.
    Select({0});
    // The label is taken out and appended again: ",R&D,Work," becomes ",Work,R&D,", with no
    // duplicate.
    Command(rd);
    EXPECT_EQ(Stored(Row(0)).tags, ",Work,R&D,");
    // One row: its labels are checked in the Labels menu.
    Ui(AddStar);
    // The update event sent just before was for its side effect: it also refreshes the check marks
    // of the label items, which are read here. Without it the marks would be those of an earlier
    // selection.
    EXPECT_TRUE(tab->Menus().Bar()->FindItem(work)->IsChecked());
    EXPECT_FALSE(tab->Menus().Bar()->FindItem(LabelId("Private"))->IsChecked());

    // Remove label lists only what the selection carries, by field index.
    Select({0, 1});
    ASSERT_TRUE(Ui(RemoveStar).enabled);
    // The remove ids follow the comma-separated fields of the label list. ",Work,R&D,Private,"
    // splits into an empty field 0, Work 1, R&D 2 and Private 3, so the offset here is one higher
    // than for giving the same label. The items are there because the RemoveStar state was asked
    // for first.
    wxMenuItem* removeRd = tab->Menus().Bar()->FindItem(labels::kRemoveFirst + 2);
    ASSERT_TRUE(removeRd);
    EXPECT_FALSE(tab->Menus().Bar()->FindItem(labels::kRemoveFirst + 3)) << "Private is on no selected clip";
    Command(labels::kRemoveFirst + 2);
    EXPECT_EQ(Stored(Row(0)).tags, ",Work,");
    EXPECT_EQ(Stored(Row(1)).tags, ",Work,");
    EXPECT_EQ(Stored(Row(1)).starred, 1) << "removing labels keeps the star";
    // Remove star drops every label.
    Select({1});
    Command(RemoveStar);
    EXPECT_EQ(Stored(Row(1)).starred, 0);
    // A lone comma is how a clip without labels is stored once its labels were removed.
    EXPECT_EQ(Stored(Row(1)).tags, ",");
    EXPECT_FALSE(list->GetMyItemData(Row(1))->starred);

    // The star box of an unstarred row outside the selection stars it alone;
    // the popup that follows is dismissed.
    int popups = 0;
    std::set<wxString> checkedInPopup;
    // The hook stands in for the real popup, which would wait for a user. It gets the finished
    // menu, and the id it returns is taken as the choice; wxID_NONE means the menu was dismissed.
    tab->SetChooseFromPopup([&](wxMenu& menu, const wxPoint&) {
        ++popups;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->IsCheckable() && item->IsChecked())
                checkedInPopup.insert(labels::LabelFromMenuText(item->GetItemLabel()));
        return int(wxID_NONE);
    });
    // The selected row 0 differs from the clicked row 2, and row 1 is neither, so the checks below
    // show that just the clicked row changed.
    Select({0});
    tab->Stars().ShowStarMenu(Row(2));
    EXPECT_EQ(Stored(Row(2)).starred, 1);
    EXPECT_EQ(Stored(Row(1)).starred, 0);
    EXPECT_EQ(popups, 1);

    // Three rows, two carrying Work: Work unchecked; choosing it gives it to all.
    Select({0, 1, 2});
    // Row 0 still has Work from the steps above and row 1 has no labels. With Work given to row 2,
    // two of the three selected rows carry it, and a label is checked when all of them do.
    ASSERT_TRUE(tab->Stars().SetStarred({list->GetMyItemId(Row(2))}, 1, "Work"));
    checkedInPopup.clear();
    tab->SetChooseFromPopup([&](wxMenu& menu, const wxPoint&) {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->IsCheckable() && item->IsChecked())
                checkedInPopup.insert(labels::LabelFromMenuText(item->GetItemLabel()));
        // A second loop, so that the check marks of items after Private are collected before the
        // choice returns.
        for (wxMenuItem* item : menu.GetMenuItems())
            if (labels::LabelFromMenuText(item->GetItemLabel()) == "Private")
                return item->GetId();
        // The cast gives both returns the type int, which a lambda without a declared return type
        // needs. If Private were not in the menu, the popup would count as dismissed and the
        // checks on the tags would fail.
        return int(wxID_NONE);
    });
    tab->Stars().ShowStarMenu(Row(0));
    EXPECT_TRUE(checkedInPopup.empty());
    // Row 1 had lost its star earlier, so this also shows that it ends up starred along with its
    // new label. Private is last in the tags because labels are appended: row 0 now has
    // ",Work,Private,".
    for (int n : {0, 1, 2}) {
        EXPECT_EQ(Stored(Row(n)).starred, 1) << n;
        EXPECT_TRUE(Stored(Row(n)).tags.EndsWith(",Private,")) << n;
    }
    // Now every clip carries Private: checked, and choosing it removes it.
    tab->SetChooseFromPopup([&](wxMenu& menu, const wxPoint&) {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (labels::LabelFromMenuText(item->GetItemLabel()) == "Private") {
                EXPECT_TRUE(item->IsChecked());
                return item->GetId();
            }
        return int(wxID_NONE);
    });
    tab->Stars().ShowStarMenu(Row(0));
    for (int n : {0, 1, 2})
        EXPECT_FALSE(Stored(Row(n)).tags.Contains(",Private,")) << n;
    EXPECT_EQ(Stored(Row(0)).tags, ",Work,") << "other labels stay";
}

// Keys go to the list or a search box as the toolkit would deliver them;
// queued commands are recorded before the tab handles them.
TEST_F(HistoryCommands, KeyRulesThroughTheListAndSearchBoxes)
{
    Seed({"c", "b", "a"}, ",Work,");
    Start();
    std::vector<int> queued;
    // Recorded only: Delete and the moves would change the rows the later
    // cases use.
    tab->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { queued.push_back(e.GetId()); }, Nothing, FilterDate);
    tab->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { queued.push_back(e.GetId()); }, HistorySearchRow::ID_RESET_FILTER,
              HistorySearchRow::ID_CLEAR_FILTER);
    wxTextCtrl* search = tab->GetSearchRow()->Editor();

    enum Where { InList, InSearch };
    struct Case
    {
        const char* what;
        Where where;
        int key;
        int mods;
        int queues; // 0: none
    };
    // Since commands are recorded and not carried out, the tab stays as Start left it: the Ctrl+F1
    // case expects More each time it is run because the mode is still Less.
    const Case cases[] = {
        {"Right pastes", InList, WXK_RIGHT, 0, Paste},
        {"Left copies", InList, WXK_LEFT, 0, Copy},
        {"Ctrl+C copies (C is no shortcut)", InList, 'C', wxMOD_CONTROL, Copy},
        {"Ctrl+Insert copies", InList, WXK_INSERT, wxMOD_CONTROL, Copy},
        {"Ctrl+Shift+C copies plain", InList, 'C', wxMOD_CONTROL | wxMOD_SHIFT, CopyPlain},
        {"Ctrl+Shift+V pastes plain", InList, 'V', wxMOD_CONTROL | wxMOD_SHIFT, PastePlain},
        {"Shift+Enter pastes plain", InList, WXK_RETURN, wxMOD_SHIFT, PastePlain},
        {"Ctrl+Delete deletes", InList, WXK_DELETE, wxMOD_CONTROL, Delete},
        {"Ctrl+Up in the search box moves up", InSearch, WXK_UP, wxMOD_CONTROL, MoveUp},
        {"Ctrl+Down moves down", InList, WXK_DOWN, wxMOD_CONTROL, MoveDown},
        {"Ctrl+F1 switches from Less to More", InSearch, WXK_F1, wxMOD_CONTROL, ClipCountMore},
        {"F9 resets the filter", InSearch, WXK_F9, 0, HistorySearchRow::ID_RESET_FILTER},
        {"Ctrl+F9 clears the filter", InList, WXK_F9, wxMOD_CONTROL, HistorySearchRow::ID_CLEAR_FILTER},
        {"Alt+Right is not ours", InList, WXK_RIGHT, wxMOD_ALT, 0},
        {"Space in the list queues nothing", InList, WXK_SPACE, 0, 0},
    };
    for (const Case& c : cases) {
        queued.clear();
        wxWindow* target = c.where == InList ? static_cast<wxWindow*>(list) : search;
        // The event is built by hand and handed to the target window, so the case depends neither
        // on the keyboard focus nor on the keyboard layout.
        wxKeyEvent ev(wxEVT_KEY_DOWN);
        ev.m_keyCode = c.key;
        ev.m_controlDown = (c.mods & wxMOD_CONTROL) != 0;
        ev.m_shiftDown = (c.mods & wxMOD_SHIFT) != 0;
        ev.m_altDown = (c.mods & wxMOD_ALT) != 0;
        ev.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(ev);
        if (c.queues) {
            // The key handler posts its command to the event queue, so the loop has to run before
            // it shows up. Comparing the whole vector also catches a second command from the same
            // key.
            EXPECT_TRUE(PumpUntil([&] { return !queued.empty(); }, 2s)) << c.what;
            EXPECT_EQ(queued, std::vector<int>{c.queues}) << c.what;
        } else {
            // There is nothing to wait for when no command is expected, so the events already
            // queued are handled and the record must still be empty.
            testsupport::PumpPending();
            EXPECT_TRUE(queued.empty()) << c.what;
        }
    }

    // Ctrl+2 selects the second numbered row alone.
    Select({0});
    // This key changes the selection directly and queues no command, so the result can be checked
    // at once. Row 0 is selected beforehand to show that the old selection is dropped. Shortcut
    // positions count from 0, so the key '2' is position 1.
    wxKeyEvent two(wxEVT_KEY_DOWN);
    two.m_keyCode = '2';
    two.m_controlDown = true;
    two.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(two);
    EXPECT_EQ(list->GetSelectedCount(), 1u);
    EXPECT_TRUE(list->IsSelected(list->GetItemForShortcutX(1)));
    // Ctrl+Shift+A selects every row.
    wxKeyEvent all(wxEVT_KEY_DOWN);
    all.m_keyCode = 'A';
    all.m_controlDown = all.m_shiftDown = true;
    all.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(all);
    EXPECT_EQ(list->GetSelectedCount(), 3u);
    // Letters typed in the list: CHFrameSearchTest, with real keys.
    // Up in the search box gives the list the focus.
    list->SetFocus();
    search->SetFocus();
    // Focus changes reach the window through the event loop. Without this wait the Up key could be
    // sent before the search box has the focus, and the last check could pass on the list's
    // earlier focus.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == search; }));
    wxKeyEvent up(wxEVT_KEY_DOWN);
    up.m_keyCode = WXK_UP;
    up.SetEventObject(search);
    search->GetEventHandler()->ProcessEvent(up);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list; }));
}

// Runs its test twice, with the parameter false for the light theme and true for the dark one.
class HistoryCommandShots : public HistoryCommands, public ::testing::WithParamInterface<bool>
{
protected:
    // Part of the picture names, so that the two runs do not overwrite each other's files.
    std::string Theme() const { return GetParam() ? "dark" : "light"; }
};

TEST_P(HistoryCommandShots, TabWithMenuBarToolbarAndPopups)
{
    // The theme is set before Start so that the controls are created with it. The menu bar is
    // themed separately after Start, as the frame has none until the tab is activated.
    SetCurrentUiTheme(UiTheme(GetParam()));
    ApplyThemeToToolkit();
    Seed({"https://example.org/page", "meeting notes: tuesday", "a plain text clip"}, ",Work,R&D,");
    m_live.AdvancedSearch = true;
    Start(wxSize(480, 440));
    ApplyThemeToMenuBar(frame);
    // Pictures are taken from the screen, so a window in front of the frame would end up in them.
    frame->Raise();
    Select({0});
    // Update events are normally sent when the program is idle. Sending them now makes the picture
    // show the states that belong to the selected row.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    tab->GetToolBar()->UpdateWindowUI();
    ASSERT_TRUE(testsupport::WaitPainted(frame));

    const kittest::Shot whole = kittest::Capture(kittest::ScreenRectOf(frame));
    ASSERT_TRUE(whole.Ok());
    whole.Save("history-commands-" + Theme());
    EXPECT_TRUE(tab->GetToolBar()->GetToolEnabled(TypeIn)) << "type-in of the focused text row";

    // Each popup is shown as the tab shows it, pictured, then closed.
    auto shoot = [&](const std::string& name) {
        // The hook runs after `shoot` has returned, so the name is captured by value; a reference
        // would dangle.
        tab->SetChooseFromPopup([this, name](wxMenu& menu, const wxPoint& at) {
            ApplyThemeToMenu(&menu);
            kittest::Shot shot;
            const wxPoint screen = tab->ClientToScreen(at);
            // The position arrives in the tab's coordinates and the capture needs screen
            // coordinates. The picture starts 4 pixels up and left of the menu's corner, so that
            // its border is included.
            MenuWatcher watch(&menu, [&] { shot = kittest::Capture({screen.x - 4, screen.y - 4, 320, 300}); });
            // Returns once the watcher has closed the menu, so `shot` is already filled in on the
            // lines below. A capture that failed is not saved, but it does not fail the test.
            tab->PopupMenu(&menu, at);
            EXPECT_TRUE(watch.shown) << name;
            if (shot.Ok())
                shot.Save(name + "-" + Theme());
            return int(wxID_NONE);
        });
    };
    shoot("history-context-menu");
    wxTreeEvent menuEvent(wxEVT_TREE_ITEM_MENU, list->GetId());
    menuEvent.SetEventObject(list);
    menuEvent.SetItem(Row(0));
    menuEvent.SetPoint(wxPoint(40, 10));
    list->GetEventHandler()->ProcessEvent(menuEvent);
    // A wxMenu can hang in one place at a time, so the Labels menu must return to position 3 after
    // the context menu has used it.
    EXPECT_EQ(tab->Menus().Bar()->GetMenu(3), tab->Menus().LabelMenu()) << "the Labels menu is back on the bar";

    shoot("history-format-popup");
    wxCommandEvent format(wxEVT_BUTTON, HistorySearchRow::ID_FORMAT_BUTTON);
    // The event goes straight to the button's handler, with no mouse click needed. The popup opens
    // and closes before this call returns.
    tab->GetSearchRow()->FormatButton()->GetEventHandler()->ProcessEvent(format);
    shoot("history-date-popup");
    wxCommandEvent date(wxEVT_BUTTON, HistorySearchRow::ID_DATE_BUTTON);
    tab->GetSearchRow()->DateButton()->GetEventHandler()->ProcessEvent(date);
    EXPECT_EQ(tab->Search().DatePreset(), 0) << "a dismissed popup changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryCommandShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
