// The snippet tab through its host: the demo tree and its numbering, the
// search with the auto-expand bound, the filter commands, moves and drags
// that change the stored order, drops that are refused, a drag out to an X
// drop target, the new-item dialog, bad store files, restoring a backup
// with the Restore command, pruning after a backup, and screenshots.

#include "KitShots.h"
#include "gui/FocusWindow.h"
#include "gui/FakeTabHost.h"
#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"
#include "gui/MessageBoxWatch.h"

#include "core/options/LiveOptions.h"
#include "platform/Input.h"
#include "core/snippets/SNDataProvider.h"
#include "db/SQLite.h"
#include "shell/TabFactory.h"
#include "core/snippets/SnippetMacros.h"
#include "snippets/ExTimeDlg.h"
#include "snippets/SNFrame.h"
#include "snippets/SNNewItem.h"
#include "snippets/SNTreeCtrl.h"
#include "tools/PasswordFrame.h"
#include "tools/RestoreBackupWizard.h"
#include "core/clips/ClipFormats.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/TestClock.h"
#include "kit/FluentIconButton.h"
#include "kit/MessageBox.h"
#include "kit/NoticeBar.h"
#include "kit/ThemedMenus.h"
#include "platform/Clipboard.h"
#include "platform/GtkTheme.h"
#include "platform/WindowInfo.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dir.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/file.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <fstream>
#include <optional>
#include <utime.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

// Drives one snippet tab at a time, or two side by side, through a fake host and compares what the
// tree shows with what the provider stores and what lies on disk. A test picks a store file, the
// demo one or one written row by row, puts its path into the host, and has a window built around a
// factory-made tab whose StartWork opens that store. Commands then go in as wx events, or as real
// keys and mouse moves where focus, caret or drag matter. Settings, live options and the theme are
// shared by the whole process, so they are set before the tab starts and put back afterwards.
struct Row
{
    // These mirror the columns of table common. A pid of 0 means the top level, any other value is
    // the id of the folder the row lies in, and pos orders the rows of one folder. {2, 1, 1,
    // SNT_TEXT, "Inner", "inner text"} is thus the first text inside folder 1.
    int64_t id, pid, pos;
    int type;
    wxString name, data;
};

// A store file made row by row, so that tests control ids and oddities.
void WriteStore(const wxString& path, const std::vector<Row>& rows)
{
    wxSQLite3::Database db;
    db.Open(path);
    // The id is a real primary key, so SQLite refuses a second row with the same id. The insert
    // below names no description, which therefore takes its default, the empty text.
    db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                     "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                     "default '',data TEXT not null default '',description TEXT not null default '');");
    // One transaction holds all the inserts. Without it SQLite would commit each row by itself,
    // which is far too slow for the store of 100006 rows that one test writes.
    db.ExecuteUpdate("BEGIN");
    wxSQLite3::Statement st =
        db.PrepareStatement("INSERT INTO common (id, pid, pos, type, name, data) VALUES (?, ?, ?, ?, ?, ?)");
    for (const Row& r : rows) {
        st.BindInt64(1, r.id);
        st.BindInt64(2, r.pid);
        st.BindInt64(3, r.pos);
        st.Bind(4, r.type);
        st.Bind(5, r.name);
        st.Bind(6, r.data);
        st.ExecuteUpdate();
        // SQLite takes new bindings only on a statement that has been reset, so this has to come
        // before the next row's values.
        st.Reset();
    }
    db.ExecuteUpdate("COMMIT");
    db.Close();
}

// Three rows under one id, two of them their own parent: filling that once
// grew without bound.
void WriteStoreWithoutKey(const wxString& path)
{
    wxSQLite3::Database db;
    db.Open(path);
    // Here id is a plain column, so SQLite accepts the repeats. Asking for the children of 1 gives
    // b and c, both with id 1 again, so each level down has twice as many items as the one above:
    // 1, 2, 4, 8 and so on.
    db.ExecuteUpdate("CREATE TABLE common(id INTEGER, pid INTEGER, pos INTEGER, type INTEGER, name TEXT, "
                     "data TEXT, description TEXT);"
                     "INSERT INTO common VALUES (1, 0, 1, 0, 'a', '', ''), (1, 1, 1, 0, 'b', '', ''), "
                     "(1, 1, 2, 0, 'c', '', '');");
    db.Close();
}

// Stands in for a foreign window that takes text. Each drop is recorded and accepted, so a test
// can tell both that a drop arrived and what it carried. The window it is set on owns it and
// deletes it.
class TextTarget : public wxTextDropTarget
{
public:
    bool OnDropText(wxCoord, wxCoord, const wxString& text) override
    {
        dropped.push_back(text);
        return true;
    }
    std::vector<wxString> dropped;
};

// Gives each test its own folder, settings and host. A test sets up the store and the host first
// and calls Start after that, because StartWork opens the file the host names at that moment.
class SnippetTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 2);
        // Backups go into the test's own temporary folder, so a backup or a restore finds only the
        // files the test put there.
        m_config->Write("/Options/Backup/SnippetsBackupPath", wxString::FromUTF8(m_dir.File("backups")));
        // The demo rows come with a store named like the default one.
        host.databasePath = wxString::FromUTF8(m_dir.File("data/snippets.sdb"));
        host.active = true;
        // The live options are reached through a pointer to a member of this fixture. TearDown has
        // to clear it before the fixture goes, or the next reader would follow a dangling pointer.
        SetLiveOptions(&host.live);
    }
    void TearDown() override
    {
        // The windows go first, while the options and settings they may still use exist. A test
        // that has destroyed its window itself leaves frame null, so null arrives here too.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        SetLiveOptions(nullptr);
        // Set hands back the settings object that was installed until now, and deleting it frees
        // it. m_config points at the same object and must not be used after this.
        delete wxConfigBase::Set(nullptr);
        // The themed tests switch a theme that outlives the fixture. Going back to light keeps the
        // next test from starting in dark.
        SetCurrentUiTheme(UiTheme(false));
    }

    // A store of `levels` folders, one inside the other, with "deep item"
    // at the bottom, as the tab's store.
    void UseDeepStore(int64_t levels)
    {
        std::vector<Row> rows;
        // Level i has id i and parent i - 1, so level 1 has parent 0 and lies at the top, and
        // level 40 lies in level 39. The text below takes id 100, so levels has to stay under 100
        // or the primary key would refuse the row.
        for (int64_t i = 1; i <= levels; ++i)
            rows.push_back({i, i - 1, 1, SNT_FOLDER, wxString::Format("level %lld", (long long)i), ""});
        rows.push_back({100, levels, 1, SNT_TEXT, "deep item", "x"});
        host.databasePath = wxString::FromUTF8(m_dir.File("deep.sdb"));
        WriteStore(host.databasePath, rows);
    }

    // The group is the settings path the tab belongs to, such as "/Tab/1". The cast gives null if
    // the factory made another kind of tab, which callers check before they go on.
    SNFrame* MakeTab(wxWindow* parent, const wxString& group)
    {
        MyTabFrameBase* made = CreateTabPanel(MyTabFrameBase::MFB_SN, parent, group, wxID_ANY, host);
        return dynamic_cast<SNFrame*>(made);
    }

    // Builds the window, opens the store and fills in frame, tab and tree for the other helpers. A
    // failing ASSERT in here leaves only this helper, not the test that called it. A test may call
    // it again once it has destroyed the earlier window, as the search test does for each of its
    // cases.
    void Start(const wxSize& size = wxSize(420, 460))
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), size);
        frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = MakeTab(frame, "/Tab/1");
        ASSERT_NE(tab, nullptr);
        host.current = tab;
        host.tabs = {tab};
        sizer->Add(tab, 1, wxEXPAND);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        tree = tab->GetSnTree();
        frame->Show();
        frame->Layout();
        ASSERT_TRUE(tab->IsDatabaseOpen());
    }

    // Finds an item by its exact text, in closed folders as well, and gives an invalid item if
    // there is none. The children are stacked first to last and taken from the end, so of the
    // siblings A, B, C the walk visits C with its subtree first. Where a name occurs twice, the
    // lower one is therefore found.
    wxTreeItemId Find(const wxString& name, wxTreeItemId from = wxTreeItemId()) const
    {
        if (!from.IsOk())
            from = tree->GetRootItem();
        std::vector<wxTreeItemId> stack{from};
        while (!stack.empty()) {
            const wxTreeItemId item = stack.back();
            stack.pop_back();
            // The root is passed over because it stands for the store as a whole and is no
            // snippet.
            if (item != tree->GetRootItem() && tree->GetItemText(item) == name)
                return item;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
                stack.push_back(c);
        }
        return {};
    }

    // Names the direct children in the order the tree holds them, whether the folder is open or
    // closed. Deeper levels are left out.
    std::vector<wxString> Children(const wxTreeItemId& parent) const
    {
        std::vector<wxString> names;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
            names.push_back(tree->GetItemText(c));
        return names;
    }

    // The stored children of a folder in their stored order.
    std::vector<wxString> StoredChildren(int64_t folder) const
    {
        // The provider's id list gives the order and each name is then read by its id, without a
        // look at the tree. Comparing the result with Children shows that a move reached the store
        // and not just the display.
        std::vector<wxString> names;
        for (int64_t id : tab->GetProvider()->GetChildIds(folder).ids)
            names.push_back(tab->GetProvider()->GetSnippetFieldText(id, "name"));
        return names;
    }

    // The item must be valid and carry data, as nothing is checked here. The root carries data as
    // well, with id 0.
    int64_t IdOf(const wxTreeItemId& item) const { return tree->GetMyItemData(item)->id; }

    // Setting the text alone would only start the wait for a pause in typing. ApplySearch runs the
    // search at once, so the result can be checked on the next line without pumping events.
    void Search(const wxString& text)
    {
        tab->GetSearchEditor()->SetValue(text);
        tab->ApplySearch();
    }

    // A real drag with the mouse from one point to another (screen).
    void Drag(wxPoint start, wxPoint end)
    {
        wxUIActionSimulator sim;
        // The start point is a screen position, and a window just shown may not be in its place
        // yet. The pointer is moved again on each round until the tree really lies under it, since
        // a press anywhere else would start no drag.
        ASSERT_TRUE(PumpUntil([&] {
            sim.MouseMove(start);
            testsupport::Settle();
            return tree->GetScreenRect().Contains(start);
        }));
        // The tab hides the preview when a drag starts, so a count above this one is the sign of a
        // start. It has to be read before the mouse button goes down.
        const int hides = host.previewHides;
        // The first condition tells that the drag has begun, the second that it has ended, which
        // is when the drop target lets go of its dragged item.
        EXPECT_TRUE(testsupport::DragWithMouse(
            start, end, [&] { return host.previewHides > hides; },
            [&] { return !tree->GetSnDropTarget()->draggedItem.IsOk(); }));
    }

    // The point lies 60 pixels from the row's left edge, on the label, and halfway down the row,
    // moved by dy. The item has to be in view, because a hidden one has no bounding rectangle. The
    // result is in screen coordinates, as the mouse simulator wants them.
    wxPoint RowCentre(const wxTreeItemId& item, int dy = 0) const
    {
        wxRect r;
        EXPECT_TRUE(tree->GetBoundingRect(item, r));
        return tree->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2 + dy));
    }

    // Declared first and so destroyed last: the folder with the store files outlasts the other
    // members.
    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    FakeTabHost host;
    TestClock clock; // outlives the tab that is handed it
    wxFrame* frame = nullptr;
    SNFrame* tab = nullptr;
    SNTreeCtrl* tree = nullptr;
};

TEST_F(SnippetTab, TheFactoryMakesASnippetTabThatOpensTheDemoTree)
{
    Start();
    EXPECT_EQ(tab->GetKind(), MyTabFrameBase::MFB_SN);
    EXPECT_EQ(&tab->Host(), &host);
    EXPECT_EQ(tab->GetDatabasePath(), host.databasePath);
    // The demo store has three top-level items, and "Emails" is the last of them. Many later tests
    // rely on these names and their order.
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"How to use", "How to delete demo text", "Emails"}));
    const wxTreeItemId emails = Find("Emails");
    EXPECT_EQ(Children(emails), (std::vector<wxString>{"Information", "Thanks...", "Contact us", "If you need help...",
                                                       "Acknowledge receipt", "Delay"}));
    EXPECT_EQ(Children(Find("Information")), (std::vector<wxString>{"Website", "Email", "Name"}));
    EXPECT_TRUE(tab->IsBackupTimerRunning());
    EXPECT_FALSE(tab->IsFilterActive());
    EXPECT_FALSE(tab->GetClearButton()->IsEnabled());
}

TEST_F(SnippetTab, ItemsAroundTheSelectionAreNumbered)
{
    Start();
    const wxTreeItemId emails = Find("Emails");
    tree->SelectItem(Find("How to use"));
    // With "How to use" selected, the numbers run over the top level: 1, 2 and 3 for its three
    // items.
    ASSERT_EQ(tree->NumberedItems().size(), 3u) << "the selected item and its siblings";
    EXPECT_EQ(tree->GetItemDrawInfo(Find("How to use")).label, "1");
    EXPECT_EQ(tree->GetItemDrawInfo(emails).label, "3");
    // The index counts from zero while the labels count from one, so index 2 is the item labelled
    // "3".
    EXPECT_EQ(tree->GetItemForShortcutX(2), emails);

    tree->SelectItem(emails);
    tree->Expand(emails);
    // Once the selected folder is open, the numbers move inside it. Its six children get 1 to 6,
    // and the folder's own level loses its labels, as the check on "How to use" shows.
    ASSERT_EQ(tree->NumberedItems().size(), 6u) << "an open selected folder numbers its children";
    EXPECT_EQ(tree->GetItemDrawInfo(Find("Information")).label, "1");
    EXPECT_EQ(tree->GetItemDrawInfo(Find("Delay")).label, "6");
    EXPECT_TRUE(tree->GetItemDrawInfo(Find("How to use")).label.empty());
    EXPECT_EQ(tree->GetItemDrawInfo(emails).kind, 6) << "folder icon";
    EXPECT_EQ(tree->GetItemDrawInfo(Find("Delay")).kind, 1) << "text icon";

    // Never more numbers than the list has characters.
    host.live.ShortcutList = "AB";
    tree->ResetNumberIcon();
    // "Delay" is one of six siblings, but the list "AB" has just two characters, so two of the six
    // are numbered.
    tree->SelectItem(Find("Delay"));
    EXPECT_EQ(tree->NumberedItems().size(), 2u);

    // A numbered item that goes takes every number with it.
    tree->Delete(Find("Information"));
    EXPECT_TRUE(tree->NumberedItems().empty());

    host.live.UseShortcutsSN = false;
    tree->SelectItem(Find("Contact us"));
    EXPECT_TRUE(tree->NumberedItems().empty());
    EXPECT_FALSE(tree->GetItemDrawInfo(Find("Contact us")).shortcutLabelsOn);
}

TEST_F(SnippetTab, SearchShowsMatchesAndOpensSmallResults)
{
    // Folder "Box" with n matches: a result of n + 1 items (folder counted).
    auto seed = [&](int matches) {
        // Box and "other" take ids 1 and 2, the matches count up from 100, and "title needle" has
        // 99, so no two rows share an id. The word stands in the data of the matches but in the
        // name of the last row, so both fields are searched.
        std::vector<Row> rows{{1, 0, 1, SNT_FOLDER, "Box", ""}, {2, 0, 2, SNT_TEXT, "other", "nothing here"}};
        for (int i = 0; i < matches; ++i)
            rows.push_back({100 + i, 1, i + 1, SNT_TEXT, wxString::Format("item %d", i), "has the needle"});
        rows.push_back({99, 0, 3, SNT_TEXT, "title needle", "x"});
        return rows;
    };
    struct Case
    {
        int matches;
        bool expanded;
    };
    // The two cases sit on either side of the bound. With 22 matches the tree holds 24 items and
    // Box is opened; with 23 it holds 25 and Box stays closed.
    for (const Case& k : {Case{22, true}, Case{23, false}}) {
        SCOPED_TRACE(k.matches);
        // Each case needs a file of its own, s22.sdb or s23.sdb, because creating the table a
        // second time in the same file would fail.
        host.databasePath = wxString::FromUTF8(m_dir.File(wxString::Format("s%d.sdb", k.matches).utf8_string()));
        WriteStore(host.databasePath, seed(k.matches));
        Start();
        Search("needle");
        // GetCount includes the root, which is taken off here.
        const size_t items = tree->GetCount() - 1;
        EXPECT_EQ(items, size_t(k.matches + 2)) << "the folder, its matches and the top-level title match";
        EXPECT_FALSE(Find("other").IsOk());
        EXPECT_EQ(tree->IsExpanded(Find("Box")), k.expanded);
        if (k.expanded) {
            EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "item 0") << "the first snippet, depth first";
        }
        EXPECT_TRUE(tab->IsFilterActive());
        EXPECT_TRUE(tab->GetClearButton()->IsEnabled());
        // The next case builds a new window. Clearing the pointer after the last one keeps
        // TearDown from destroying the same window twice.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

TEST_F(SnippetTab, EmptyingTheSearchRefillsAtOnceAndF9CollapsesEverything)
{
    Start();
    // Setting the text by code counts as typing, so the search becomes pending and runs later from
    // the event loop.
    tab->GetSearchEditor()->SetValue("Thank");
    EXPECT_TRUE(tab->IsSearchPending()) << "the search waits for a pause in typing";
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsSearchPending(); }));
    EXPECT_EQ(Children(Find("Thanks...")), (std::vector<wxString>{"Interest", "Assistance", "Feedback"}));
    EXPECT_FALSE(Find("Website").IsOk());

    // No events are pumped between this line and the checks, so they pass only if the refill
    // happens within SetValue itself.
    tab->GetSearchEditor()->SetValue(wxString());
    EXPECT_FALSE(tab->IsSearchPending());
    EXPECT_TRUE(Find("Website").IsOk()) << "the whole tree, without waiting";
    EXPECT_FALSE(tab->GetClearButton()->IsEnabled());

    // F9 without a filter: all folders closed, the first top-level item selected.
    tree->Expand(Find("Emails"));
    // The command that clears a filter has no filter to clear here, so it takes its other branch
    // and collapses the tree.
    wxCommandEvent reset(wxEVT_MENU, sncmd::ResetFilter);
    tab->GetEventHandler()->ProcessEvent(reset);
    EXPECT_FALSE(tree->IsExpanded(Find("Emails")));
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "How to use");
}

TEST_F(SnippetTab, TypingOnAfterTheSearchRanKeepsTheCaret)
{
    Start();
    wxTextCtrl* box = tab->GetSearchEditor();
    // Simulated keys go to whichever window has the keyboard, so the box must have it before the
    // first letter.
    ASSERT_TRUE(testsupport::FocusInWindow(frame, box));
    wxUIActionSimulator sim;
    sim.Text("thnk");
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "thnk"; }));
    ASSERT_TRUE(PumpUntil([&] { return tab->IsFilterActive() && !tab->IsSearchPending(); }));
    // The user moves the caret back and types the missing letter.
    sim.Char(WXK_LEFT);
    sim.Char(WXK_LEFT);
    // Two steps back from the end of "thnk" leave the caret at 2, between "th" and "nk". An "a"
    // typed there gives "thank" and moves the caret to 3.
    ASSERT_TRUE(PumpUntil([&] { return box->GetInsertionPoint() == 2; }));
    sim.Char('a');
    // Waiting for a change of length, and not for the expected text, lets a letter in the wrong
    // place show up in the comparison below with its real value instead of as a timeout.
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue().length() != 4; }));
    EXPECT_EQ(box->GetValue(), "thank");
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsSearchPending(); }));
    // The second search has run by now. If it had moved the caret or selected the text, this
    // letter would land at an end or replace the word; with the caret still at 3 it gives "tha",
    // "s", "nk".
    sim.Char('s');
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue().length() != 5; }));
    EXPECT_EQ(box->GetValue(), "thasnk");
}

TEST_F(SnippetTab, CtrlF9KeepsTheFocusedItemWhenTheFilterGoes)
{
    Start();
    Search("Feedback");
    const wxTreeItemId hit = Find("Feedback");
    ASSERT_TRUE(hit.IsOk());
    tree->SelectItem(hit);
    wxCommandEvent clear(wxEVT_MENU, sncmd::ClearFilter);
    tab->GetEventHandler()->ProcessEvent(clear);
    EXPECT_FALSE(tab->IsFilterActive());
    EXPECT_TRUE(Find("Website").IsOk());
    // Looked up by text, since the item held in hit belongs to the filtered tree and not to the
    // full one.
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "Feedback") << "selected again in the full tree";
}

TEST_F(SnippetTab, UpdateUiLabelsTheFilterItemsOfTheContextMenu)
{
    Start();
    // Sends the same event a menu sends before it shows an item, and reads back the text the
    // handler put into it. The part after the tab character is the shortcut.
    auto label = [&](int id) {
        wxUpdateUIEvent event(id);
        tab->GetEventHandler()->ProcessEvent(event);
        return event.GetText();
    };
    EXPECT_EQ(label(sncmd::ResetFilter), "&Collapse all\tF9");
    Search("Delay");
    EXPECT_EQ(label(sncmd::ResetFilter), "&Clear filter\tF9");
    EXPECT_EQ(label(sncmd::ClearFilter), "&Clear filter and show current\tCtrl+F9");
}

TEST_F(SnippetTab, DeleteSelectsTheNeighbourSoTheCommandsStayOn)
{
    Start();
    // The question whether to delete is answered with OK right away. A real box would wait for a
    // click that no one makes.
    tab->SetMessageBox([](const wxString&, const wxString&, long) { return int(wxOK); });
    auto remove = [&](const wxString& name) {
        tree->SelectItem(Find(name));
        tree->SetFocusedItem(Find(name));
        wxCommandEvent del(wxEVT_MENU, sncmd::Delete);
        tab->GetEventHandler()->ProcessEvent(del);
        EXPECT_FALSE(Find(name).IsOk());
        const wxTreeItemId selected = tree->GetSelection();
        return selected.IsOk() ? tree->GetItemText(selected) : wxString("(none)");
    };
    tree->Expand(Find("Emails"));
    tree->Expand(Find("Information"));
    struct Case
    {
        const char* deleted;
        const char* selected;
    };
    // The cases run on one tree, so their order matters. "How to delete demo text" has a next
    // sibling, which gets selected. "Name" is last in "Information" and gives way to the one
    // before it, "Website" to the one after it, and "Email", by then alone, to its folder.
    // "Emails" is last at the top level, so the selection goes up to "How to use".
    for (const Case& c : {Case{"How to delete demo text", "Emails"}, Case{"Name", "Email"},
                          Case{"Website", "Email"}, Case{"Email", "Information"}, Case{"Emails", "How to use"}}) {
        SCOPED_TRACE(c.deleted);
        EXPECT_EQ(remove(c.deleted), c.selected);
        EXPECT_EQ(tree->GetFocusedItem(), tree->GetSelection());
        // An update event starts out enabled or not as the handler decides, so this asks whether
        // Delete could be used again on the new selection.
        wxUpdateUIEvent state(sncmd::Delete);
        tab->GetEventHandler()->ProcessEvent(state);
        EXPECT_TRUE(state.GetEnabled()) << "the toolbar's commands stay enabled";
    }
}

TEST_F(SnippetTab, DeepItemsScrollIntoViewSideways)
{
    // Forty folders, one inside the other, and a text at the bottom.
    UseDeepStore(40);
    Start();
    ASSERT_TRUE(testsupport::FocusInWindow(frame, tree));
    tree->SelectItem(Find("level 1"));
    tree->SetFocusedItem(Find("level 1"));
    // The user opens the folders with the keyboard, one level at a time.
    wxUIActionSimulator sim;
    // Right opens the focused folder and Down steps to its only child, so round i ends on level i
    // + 1 and round 40 on the text. Waiting for the focus each time keeps the next pair of keys
    // from reaching the wrong level.
    for (int i = 1; i <= 40; ++i) {
        sim.Char(WXK_RIGHT);
        sim.Char(WXK_DOWN);
        const wxString wanted = i < 40 ? wxString::Format("level %d", i + 1) : wxString("deep item");
        ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetFocusedItem()) == wanted; })) << wanted;
    }
    wxRect label;
    // The last argument asks for the rectangle of the label alone. That of the whole row would say
    // nothing about where the text starts.
    ASSERT_TRUE(tree->GetBoundingRect(Find("deep item"), label, true));
    const int width = tree->GetClientSize().x;
    EXPECT_GE(label.x, 0);
    EXPECT_LT(label.x + 60, width) << "the label's start is in view";
    EXPECT_GT(tree->GetHorizontalOffset(), 0);
    // A range larger than the thumb means there is more width than fits, which is when a bar can
    // be moved.
    EXPECT_GT(tree->GetScrollRange(wxHORIZONTAL), tree->GetScrollThumb(wxHORIZONTAL)) << "a horizontal scroll bar";
    // Back to the top: the rows in view are narrow again.
    sim.Char(WXK_HOME);
    ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetFocusedItem()) == "level 1"; }));
    ASSERT_TRUE(PumpUntil([&] { return tree->GetHorizontalOffset() == 0; }));
}

TEST_F(SnippetTab, MoveDownChangesTheStoredOrder)
{
    Start();
    tree->SelectItem(Find("How to use"));
    tree->SetFocusedItem(Find("How to use"));
    wxCommandEvent down(wxEVT_MENU, sncmd::MoveDown);
    tab->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"How to delete demo text", "How to use", "Emails"}));
    // Folder 0 is the top level. The tree alone could show the new order while the store kept the
    // old one, so both are compared.
    EXPECT_EQ(StoredChildren(0), Children(tree->GetRootItem()));
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "How to use");
}

TEST_F(SnippetTab, DraggingAnItemInsideTheTreeChangesTheStoredOrder)
{
    Start();
    // Rows have their final rectangles only after the window has been laid out and painted, and
    // the drag aims at those rectangles.
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    // "How to use" dropped on the collapsed folder "Emails": placed after it.
    Drag(RowCentre(Find("How to use")), RowCentre(Find("Emails")));
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"How to delete demo text", "Emails", "How to use"}));
    EXPECT_EQ(StoredChildren(0), Children(tree->GetRootItem()));
    EXPECT_FALSE(tree->GetSnDropTarget()->draggedItem.IsOk()) << "the drag is over";
}

TEST_F(SnippetTab, DropsThatAreNotThisTreesOwnDragAreRefused)
{
    Start();
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    KestrivonSNTreeDropTarget* target = tree->GetSnDropTarget();
    // The drop target asks through this hook whether a key is held. A fixed answer makes the
    // result independent of the real keyboard.
    target->keyHeld = [](wxKeyCode) { return false; };
    wxRect emails;
    ASSERT_TRUE(tree->GetBoundingRect(Find("Emails"), emails));
    const wxPoint at(emails.x + 40, emails.y + emails.height / 2);

    // A drag from anywhere else (another program, another tab) has no place here.
    EXPECT_EQ(target->OnDragOver(at.x, at.y, wxDragMove), wxDragNone);
    // OnDragOver only shows the pointer, while OnData does the work, so the drop itself must
    // refuse as well.
    EXPECT_EQ(target->OnData(at.x, at.y, wxDragMove), wxDragNone);

    // Our own drag of the first item over "Emails" is a move.
    target->draggedItem = Find("How to use");
    EXPECT_EQ(target->OnDragOver(at.x, at.y, wxDragMove), wxDragMove);
    EXPECT_TRUE(tree->IsDropHighlighted(Find("Emails")));
    target->OnLeave();
    EXPECT_FALSE(tree->IsDropHighlighted(Find("Emails")));
    // ... but not onto its own place.
    wxRect first;
    ASSERT_TRUE(tree->GetBoundingRect(Find("How to use"), first));
    EXPECT_EQ(target->OnDragOver(first.x + 40, first.y + first.height / 2, wxDragMove), wxDragNone);
    // While a search result is shown nothing is rearranged.
    Search("Delay");
    // The item is looked up again because the search has filled the tree anew.
    target->draggedItem = Find("Delay");
    EXPECT_EQ(target->OnDragOver(at.x, at.y, wxDragMove), wxDragNone);
    // Ends the drag made up by hand, so that the tree does not go away with one still open.
    target->draggedItem = wxTreeItemId();
}

TEST_F(SnippetTab, ADragFromAnotherTabIsRefusedAndChangesNeitherStore)
{
    frame = new wxFrame(nullptr, wxID_ANY, "Two tabs", wxPoint(40, 40), wxSize(760, 420));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    frame->SetSizer(sizer);
    SNFrame* left = MakeTab(frame, "/Tab/1");
    host.databasePath = wxString::FromUTF8(m_dir.File("other.sdb"));
    WriteStore(host.databasePath, {{1, 0, 1, SNT_TEXT, "one", "1"}, {2, 0, 2, SNT_TEXT, "two", "2"}});
    m_config->Write("/Tab/2/type", 2);
    SNFrame* right = nullptr;
    {
        const wxString leftPath = wxString::FromUTF8(m_dir.File("data/snippets.sdb"));
        // Both tabs ask the same host for their store, and it knows just one path at a time. The
        // path is therefore switched right before each StartWork: the demo store for the left tab,
        // other.sdb for the right one.
        host.databasePath = leftPath;
        left->StartWork();
        host.databasePath = wxString::FromUTF8(m_dir.File("other.sdb"));
        right = MakeTab(frame, "/Tab/2");
        right->StartWork();
    }
    sizer->Add(left, 1, wxEXPAND);
    sizer->Add(right, 1, wxEXPAND | wxLEFT, 20);
    host.tabs = {left, right};
    frame->Show();
    frame->Layout();
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    // The helpers work on tab and tree, so from here on Find, RowCentre and Children mean the left
    // tab.
    tab = left;
    tree = left->GetSnTree();
    const wxPoint from = RowCentre(Find("How to use"));
    SNTreeCtrl* other = right->GetSnTree();
    wxRect two;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = other->GetFirstChild(other->GetRootItem(), cookie);
    // The second row of the right tree is the place to drop on, a spot where the tree would accept
    // an item of its own.
    ASSERT_TRUE(other->GetBoundingRect(other->GetNextSibling(first), two));
    const int hides = host.previewHides;
    Drag(from, other->ClientToScreen(wxPoint(two.x + 40, two.y + two.height / 2)));
    // Without this check the test would also pass if the mouse had started no drag at all, since
    // then too neither store changes.
    EXPECT_GT(host.previewHides, hides) << "a drag started (it hides the preview)";
    EXPECT_EQ(right->GetProvider()->GetChildIds(0).ids, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(other->GetCount(), 3u) << "root and the two items, nothing added";
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"How to use", "How to delete demo text", "Emails"}));
    tab = nullptr;
}

TEST_F(SnippetTab, ADragOutDeliversTheSnippetTextToAnXDropTarget)
{
    frame = new wxFrame(nullptr, wxID_ANY, "Drag out", wxPoint(40, 40), wxSize(640, 360));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    frame->SetSizer(sizer);
    tab = MakeTab(frame, "/Tab/1");
    tab->StartWork();
    tree = tab->GetSnTree();
    auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 200));
    panel->SetBackgroundColour(*wxWHITE);
    auto* drop = new TextTarget;
    panel->SetDropTarget(drop);
    sizer->Add(tab, 1, wxEXPAND);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT, 20);
    frame->Show();
    frame->Layout();
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    // Read from the store before the drag, so the delivered text is compared with the snippet's
    // data and not with its title.
    const wxString text = tab->GetProvider()->GetSnippetFieldText(IdOf(Find("How to delete demo text")), "data");
    Drag(RowCentre(Find("How to delete demo text")), panel->ClientToScreen(wxPoint(100, 100)));
    // The drop travels through the X server and the event loop, so it may arrive after the mouse
    // button is up. ASSERT is needed because the next line reads the first entry.
    ASSERT_TRUE(PumpUntil([&] { return !drop->dropped.empty(); }, 5s));
    EXPECT_EQ(drop->dropped[0], text);
    EXPECT_TRUE(Find("How to delete demo text").IsOk()) << "the snippet stays";
    EXPECT_EQ(StoredChildren(0).size(), 3u);
}

TEST_F(SnippetTab, TheNewItemDialogAddsToTheRightFolder)
{
    Start();
    struct Case
    {
        const char* name;
        const char* focused; // nullptr: nothing focused
        bool child;
        int type;
        int64_t parent;
        const char* title;
    };
    // In the demo store "Emails" has id 3 and "Information", the folder of "Website", has id 4.
    // With "Emails" focused, the child box decides between parent 3, inside it, and parent 0,
    // beside it. A text can hold nothing, so an item added at "Website" goes into folder 4.
    const Case cases[] = {
        {"a text into the focused folder", "Emails", true, SNT_TEXT, 3, "new text"},
        {"a folder beside the focused folder", "Emails", false, SNT_FOLDER, 0, "  spaced  "},
        {"a rich text beside a text", "Website", false, SNT_RTF, 4, "rich"},
        {"nothing focused", nullptr, false, SNT_TEXT, 0, "top"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.focused) {
            tree->SelectItem(Find(k.focused));
            tree->SetFocusedItem(Find(k.focused));
        } else {
            tree->UnselectAll();
            tree->ClearFocusedItem();
        }
        // Counted anew for each case, because the cases add to the same store and two of them add
        // to the top level.
        const int64_t before = tab->GetProvider()->GetCountChildForId(k.parent);
        bool childOffered = false;
        // Takes the place of the modal loop: the dialog is filled in by code and answers with
        // Save. Whether the child box was enabled has to be noted here, as the dialog is gone once
        // the command returns.
        tab->SetRunNewItemDialog([&](SNNewItem& dialog) {
            childOffered = dialog.GetChildBox()->IsEnabled();
            dialog.GetTitleField()->SetValue(k.title);
            dialog.GetTypeButton(k.type)->SetValue(true);
            dialog.GetChildBox()->SetValue(k.child);
            return int(wxID_SAVE);
        });
        wxCommandEvent add(wxEVT_MENU, sncmd::Add);
        tab->GetEventHandler()->ProcessEvent(add);
        // Being offered as a child depends on the focused item being a folder, and "Emails" is the
        // only folder among the cases.
        EXPECT_EQ(childOffered, k.focused && wxString(k.focused) == "Emails");
        const std::vector<wxString> stored = StoredChildren(k.parent);
        ASSERT_EQ(int64_t(stored.size()), before + 1);
        EXPECT_EQ(stored.back(), k.title) << "at the end of its folder, the title as typed";
        const wxTreeItemId selected = tree->GetSelection();
        ASSERT_TRUE(selected.IsOk());
        EXPECT_EQ(tree->GetItemText(selected), k.title);
        EXPECT_EQ(tree->GetMyItemData(selected)->type, k.type);
        EXPECT_EQ(tree->GetMyItemData(tree->GetItemParent(selected))->id, k.parent);
    }

    // Cancel adds nothing.
    const size_t count = tree->GetCount();
    tab->SetRunNewItemDialog([](SNNewItem&) { return int(wxID_CANCEL); });
    wxCommandEvent add(wxEVT_MENU, sncmd::Add);
    tab->GetEventHandler()->ProcessEvent(add);
    EXPECT_EQ(tree->GetCount(), count);
}

TEST_F(SnippetTab, TheNewItemDialogTakesFiftyCharactersOfTheClipboardAndRefusesBlankTitles)
{
    Start();
    const wxString eighty(80, 'x');
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes over the data object, which must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(eighty));
    wxTheClipboard->Close();
    SNNewItem dialog(tab);
    EXPECT_EQ(dialog.GetTitleField()->GetValue(), eighty.Left(50));
    EXPECT_EQ(dialog.GetType(), SNT_TEXT);
    EXPECT_TRUE(dialog.GetConfirmButton()->IsEnabled());
    EXPECT_TRUE(dialog.wxDialog::GetTitle().EndsWith(" : Snippet")) << "the caption; GetTitle is the snippet's";
    dialog.GetTitleField()->SetValue("   ");
    EXPECT_FALSE(dialog.GetConfirmButton()->IsEnabled());
    // Blanks around a letter are enough to enable the button, and they stay in the title: the
    // check ignores them, the stored text does not.
    dialog.GetTitleField()->SetValue(" a ");
    EXPECT_TRUE(dialog.GetConfirmButton()->IsEnabled());
    EXPECT_EQ(dialog.GetTitle(), " a ");
    // Emptied again so that a later new-item dialog does not find these letters as its title.
    wxTheClipboard->Clear();
}

// With another program's text on the clipboard, Ctrl+N opens the new-item
// dialog with its first 50 characters as the title: GTK hands the field
// that text only after the dialog is built.
TEST_F(SnippetTab, CtrlNTitlesTheNewItemWithFiftyCharactersOfAnotherProgramsText)
{
    auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_config);
    ASSERT_TRUE(main);
    // Handing the main window to the fixture lets TearDown destroy it like any other.
    frame = main;
    ASSERT_EQ(main->AllTabs().size(), 1u);
    tab = dynamic_cast<SNFrame*>(main->AllTabs().front());
    ASSERT_TRUE(tab);
    tree = tab->GetSnTree();
    main->Show();
    main->Raise();
    wxString eighty;
    // Eight blocks of ten characters, each ending in its own digit, make 80. The first 50 end in
    // "abcdefghi4", so a cut at a wrong place is visible, which a row of equal letters would hide
    // in the middle.
    for (int i = 0; i < 8; ++i)
        eighty += "abcdefghi" + wxString::Format("%d", i);
    const std::string file = m_dir.File("xclip-in");
    std::ofstream(file, std::ios::binary) << eighty.utf8_string();
    // The option -quiet keeps xclip in the foreground, so the process that owns the clipboard is
    // the child itself and its pid can be compared below.
    testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", file});
    const pid_t pid = owner.Pid();
    // The child needs a moment to take the clipboard. Pressing the key earlier would open the
    // dialog with whatever was there before.
    ASSERT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }))
        << "xclip did not take the clipboard";

    ASSERT_TRUE(testsupport::FocusInWindow(main, tree));
    wxString shown;
    bool ran = false;
    tab->SetRunNewItemDialog([&](SNNewItem& dialog) {
        ran = true;
        // The dialog is shown and the loop kept running because the text has to be asked for and
        // delivered by the other process. Reading the field right away would find it empty.
        dialog.Show();
        wxTextCtrl* field = dialog.GetTitleField();
        EXPECT_TRUE(PumpUntil([&] { return !field->GetValue().empty(); })) << "the clipboard's text never arrived";
        shown = field->GetValue();
        dialog.Hide();
        return int(wxID_SAVE);
    });
    wxUIActionSimulator sim;
    sim.Char('n', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return ran; })) << "Ctrl+N opened no dialog";
    EXPECT_EQ(shown, eighty.Left(50));
    const wxTreeItemId selected = tree->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    EXPECT_EQ(tree->GetItemText(selected), eighty.Left(50)) << "the stored title";
}

TEST_F(SnippetTab, ABadStoreOpensWithWhatCanBeShown)
{
    // A cycle, a missing parent, an unknown type and a chain far deeper than
    // the tree descends.
    std::vector<Row> rows{{1, 0, 1, SNT_TEXT, "first", "a"},
                          {2, 3, 1, SNT_FOLDER, "cycle a", ""},
                          {3, 2, 1, SNT_FOLDER, "cycle b", ""},
                          {4, 777, 1, SNT_TEXT, "orphan", ""},
                          {5, 0, 2, 9, "unknown type", ""},
                          {6, 0, 3, SNT_FOLDER, "deep", ""}};
    // The chain starts in folder 6 and each folder lies in the one before it: 1000 in 6, 1001 in
    // 1000, and so on to 100999.
    for (int64_t i = 0; i < 100000; ++i)
        rows.push_back({1000 + i, i == 0 ? 6 : 1000 + i - 1, 1, SNT_FOLDER, "level", ""});
    host.databasePath = wxString::FromUTF8(m_dir.File("bad.sdb"));
    WriteStore(host.databasePath, rows);
    testsupport::LogCapture log;
    Start();
    // The two cycle rows name each other as parent and the orphan names 777, which no row has, so
    // none of them can be reached from the top level. The row of type 9 is reached but dropped.
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"first", "deep"}));
    EXPECT_FALSE(Find("orphan").IsOk());
    EXPECT_LE(tree->GetCount(), size_t(SNDataProvider::kMaxFolderDepth + 10));
    // What the store could not show is told in the tab, not only in the log.
    EXPECT_TRUE(tab->GetNoticeBar()->IsShown());
    EXPECT_TRUE(tab->GetNoticeBar()->GetMessage().Contains("nested deeper than")) << tab->GetNoticeBar()->GetMessage();
    // A search walks the chain only as deep as the tree shows it.
    Search("level");
    // Every folder of the chain has the word in its name, yet folders alone are no result, so just
    // the root is left in the count.
    EXPECT_EQ(tree->GetCount(), 1u) << "folders are shown only around matching items";
    Search("first");
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"first"}));
}

// A row stored as no item stops its folder; the tab says which row in
// words, never with the internal check and its source file.
TEST_F(SnippetTab, ARowStoredAsNoItemIsToldInWords)
{
    host.databasePath = wxString::FromUTF8(m_dir.File("invalid.sdb"));
    WriteStore(host.databasePath, {{1, 0, 1, SNT_TEXT, "first", "a"},
                                   {2, 0, 2, SNT_INVALID, "bad", ""},
                                   {3, 0, 3, SNT_TEXT, "after", "c"}});
    testsupport::LogCapture log;
    Start();
    // The rows are read in the order of pos, so "after" comes behind the bad row and is not shown
    // either.
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"first"}));
    ASSERT_TRUE(tab->GetNoticeBar()->IsShown());
    const wxString notice = tab->GetNoticeBar()->GetMessage();
    EXPECT_TRUE(notice.Contains("Snippet 2 is stored as no valid item")) << notice;
    EXPECT_FALSE(notice.Contains(".cpp") || notice.Contains("???")) << notice;
    EXPECT_FALSE(log.Has("Invalid Item")) << log.All();
}

TEST_F(SnippetTab, AFileWhoseIdsAreNoKeyIsRefusedWithItsNameInTheTab)
{
    host.databasePath = wxString::FromUTF8(m_dir.File("nokey.sdb"));
    WriteStoreWithoutKey(host.databasePath);
    // The size is noted before the tab sees the file, and the file is closed again so that the
    // test holds it open no longer than that.
    wxFile original(host.databasePath);
    const wxFileOffset size = original.Length();
    original.Close();
    // The window is built by hand because Start asserts that the database is open, and this file
    // must not open.
    frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(420, 460));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    tab = MakeTab(frame, "/Tab/1");
    ASSERT_NE(tab, nullptr);
    host.current = tab;
    frame->GetSizer()->Add(tab, 1, wxEXPAND);
    tab->ApplyInterfaceSettings(false);
    tab->StartWork();
    frame->Show();
    frame->Layout();

    EXPECT_FALSE(tab->IsDatabaseOpen());
    EXPECT_EQ(tab->GetSnTree()->GetCount(), 0u);
    const NoticeBar* notice = tab->GetNoticeBar();
    ASSERT_TRUE(notice->IsShown());
    EXPECT_TRUE(notice->GetMessage().Contains(host.databasePath)) << notice->GetMessage();
    EXPECT_FALSE(tab->GetLockPane()->IsShown()) << "no password can open it";
    // The window goes before the size is compared, so that anything written on closing would be
    // noticed too.
    testsupport::DestroyAndWait(frame);
    frame = nullptr;
    EXPECT_EQ(wxFile(host.databasePath).Length(), size) << "left as it was";
}

TEST_F(SnippetTab, RestoreReplacesTheStoreWithABackupAndShowsItsSnippets)
{
    Start();
    const wxString folder = wxString::FromUTF8(m_dir.File("backups"));
    ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
    const wxString backup = folder + "/snippets backup 2024-01-01 00-00-00.sdb";
    WriteStore(backup, {{1, 0, 1, SNT_FOLDER, "Kept folder", ""},
                        {2, 1, 1, SNT_TEXT, "Inner", "inner text"},
                        {3, 0, 2, SNT_TEXT, "Restored", "restored text"}});

    int runs = 0;
    std::vector<wxString> messages;
    // Runs the real wizard without its modal loop. Questions get Yes and notices OK, the restore
    // is awaited because it goes on in the background, and the wizard's return code tells the tab
    // how it ended.
    tab->SetRunRestoreWizard([&](RestoreBackupWizard& wizard) {
        ++runs;
        wizard.SetMessageBox([&](const wxString& m, long style) {
            messages.push_back(m);
            return (style & wxYES_NO) ? wxYES : wxOK;
        });
        wizard.SetAskPassword([] { return std::optional<wxString>(); });
        wizard.Show();
        EXPECT_TRUE(PumpUntil([&] { return wizard.IsShownOnScreen(); }));
        EXPECT_EQ(wizard.GetPaths(), std::vector<wxString>{backup}) << "the tab's backup folder is listed";
        wizard.OnRestore();
        EXPECT_TRUE(PumpUntil([&] { return !wizard.IsRestoring(); }));
        return wizard.GetReturnCode();
    });

    // Read-only: the command is off and does nothing.
    tab->SetReadOnly(true);
    {
        wxUpdateUIEvent event(sncmd::Restore);
        tab->GetEventHandler()->ProcessEvent(event);
        EXPECT_FALSE(event.GetEnabled());
    }
    wxCommandEvent restore(wxEVT_MENU, sncmd::Restore);
    // The command is sent straight to the handler, past the disabled menu item, so the handler
    // itself must refuse while the tab is read-only.
    tab->GetEventHandler()->ProcessEvent(restore);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(Find("How to use").IsOk());

    tab->SetReadOnly(false);
    {
        wxUpdateUIEvent event(sncmd::Restore);
        tab->GetEventHandler()->ProcessEvent(event);
        EXPECT_TRUE(event.GetEnabled());
    }
    tab->GetEventHandler()->ProcessEvent(restore);
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(tab->IsDatabaseOpen()) << (messages.empty() ? wxString() : messages.back());
    // Taken from the tab again, so that the checks below look at the tree it has after the
    // restore.
    tree = tab->GetSnTree();
    EXPECT_EQ(Children(tree->GetRootItem()), (std::vector<wxString>{"Kept folder", "Restored"}));
    EXPECT_FALSE(Find("How to use").IsOk()) << "the demo snippets are gone from the tree";
    EXPECT_EQ(StoredChildren(1), std::vector<wxString>{"Inner"});
    // The file on disk holds the backup's rows, and the demo rows are in the
    // safety copy beside the backup.
    {
        wxSQLite3::Database db;
        db.Open(host.databasePath);
        // Opened by a second connection, this shows what is really in the file: the three rows of
        // the backup.
        EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM common;"), 3);
    }
    wxArrayString files;
    // The pattern picks out the copy made before the restore and leaves out the backup that was
    // restored.
    wxDir::GetAllFiles(folder, &files, "snippets backup before restore *.sdb", wxDIR_FILES);
    ASSERT_EQ(files.size(), 1u);
    {
        wxSQLite3::Database db;
        db.Open(files[0]);
        EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM common WHERE name = 'How to use';"), 1);
    }
}

TEST_F(SnippetTab, ABackupPrunesTheOldestToTheTabsOrTheGlobalCount)
{
    Start();
    const std::string folder = m_dir.File("backups");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(folder), 0700, wxPATH_MKDIR_FULL));
    // Old backups whose names sort the other way round from their times,
    // another store's backup, a foreign file and the user's own file of a
    // backup-like name, which no pruning takes.
    const std::vector<std::pair<std::string, time_t>> old{{"snippets backup 2029-01-01 00-00-00.sdb", 1000},
                                                          {"snippets backup 2028-01-01 00-00-00.sdb", 2000},
                                                          {"snippets backup before restore 2026-01-01 00-00-00.sdb", 3000},
                                                          {"snippets backup mine.sdb", 5},
                                                          {"snippets backup 2027-01-01 00-00-00.sdb", 4000},
                                                          {"other backup 2020-01-01 00-00-00.sdb", 10},
                                                          {"notes.txt", 10}};
    for (const auto& [name, when] : old) {
        const std::string path = folder + "/" + name;
        WriteStore(wxString::FromUTF8(path), {{1, 0, 1, SNT_TEXT, "x", "y"}});
        utimbuf times{when, when};
        // The time is set after the file has been written, as writing would set it to now.
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    // Goes through the list above and not the folder, so the names come in the order of that list
    // and can be compared directly.
    auto present = [&] {
        std::vector<wxString> names;
        for (const auto& [name, when] : old)
            if (wxFileName::FileExists(wxString::FromUTF8(folder + "/" + name)))
                names.push_back(wxString::FromUTF8(name));
        return names;
    };
    // Counts by name pattern, which also takes in "snippets backup mine.sdb". The expected numbers
    // are therefore one higher than the count kept.
    auto ownBackups = [&] {
        wxArrayString files;
        wxDir::GetAllFiles(wxString::FromUTF8(folder), &files, "snippets backup *.sdb", wxDIR_FILES);
        return files.size();
    };

    // The tab's own count wins over the global one.
    m_config->Write("/Options/Backup/StoreXBackups", 4);
    m_config->Write("/Tab/1/StoreXBackups", 3);
    clock.SetWallSeconds(1700000000);
    tab->SetClock(clock);
    ASSERT_TRUE(tab->MakeBackup(false));
    // The backup is written in the background, and the files are counted only after that work is
    // done.
    tab->GetProvider()->FinishSaves();
    // With the new one there are five backups that pruning may take. Keeping three removes those
    // with times 1000 and 2000, the files named 2029 and 2028. The three left and the user's own
    // file make four.
    EXPECT_EQ(ownBackups(), 4u);
    EXPECT_EQ(present(), (std::vector<wxString>{"snippets backup before restore 2026-01-01 00-00-00.sdb",
                                                "snippets backup mine.sdb",
                                                "snippets backup 2027-01-01 00-00-00.sdb",
                                                "other backup 2020-01-01 00-00-00.sdb", "notes.txt"}))
        << "the oldest by time go, whatever their names say";

    // Without a count of its own the tab keeps the global one; below one, one.
    m_config->DeleteEntry("/Tab/1/StoreXBackups");
    m_config->Write("/Options/Backup/StoreXBackups", 2);
    // The clock moves on by 100 seconds, so this backup gets a time of its own and does not share
    // one with the backup before it.
    clock.SetWallSeconds(1700000100);
    ASSERT_TRUE(tab->MakeBackup(false));
    tab->GetProvider()->FinishSaves();
    EXPECT_EQ(ownBackups(), 3u) << "the two made by the tab, and the user's";
    EXPECT_EQ(present(), (std::vector<wxString>{"snippets backup mine.sdb", "other backup 2020-01-01 00-00-00.sdb",
                                                "notes.txt"}));

    m_config->Write("/Tab/1/StoreXBackups", 0);
    clock.SetWallSeconds(1700000200);
    ASSERT_TRUE(tab->MakeBackup(false));
    tab->GetProvider()->FinishSaves();
    // A count of 0 is raised to 1, so the newest backup stays beside the user's file.
    EXPECT_EQ(ownBackups(), 2u);
    EXPECT_EQ(present(), (std::vector<wxString>{"snippets backup mine.sdb", "other backup 2020-01-01 00-00-00.sdb",
                                                "notes.txt"}));
}

// The tab's Backup command ends with the offer to open the folder; Enter
// takes its default, Cancel, so the folder opens only when asked for.
TEST_F(SnippetTab, TheBackupCommandOffersTheFolderWithCancelAsDefault)
{
    Start();
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(m_dir.File("backups")), 0700, wxPATH_MKDIR_FULL));
    // Zero means that the box has not been answered yet, as none of its answers has that value.
    int answer = 0;
    wxString text;
    // Lets the real box appear, so that its default button is put to the test, and keeps the text
    // and the answer for the checks.
    tab->SetMessageBox([&](const wxString& t, const wxString& caption, long style) {
        text = t;
        answer = ShowMessageBox(t, caption, style, tab);
        return answer;
    });
    // Set up before the command, because the box runs a loop of its own and the Enter key has to
    // be typed from within it.
    kittest::BoxWatch watch("snippet-backup-done-light", kittest::TypeKey{WXK_RETURN});
    wxCommandEvent pick(wxEVT_MENU, sncmd::Backup);
    tab->GetEventHandler()->ProcessEvent(pick);
    // Told once the store's writer has written it.
    EXPECT_TRUE(PumpUntil([&] { return answer != 0; }));
    EXPECT_TRUE(text.StartsWith("The database backup was completed successfully.")) << text;
    EXPECT_TRUE(watch.seen.hadKeyboard);
    EXPECT_EQ(answer, wxCANCEL) << "Enter took OK and opened the folder";
}

// ---- Screenshots ---------------------------------------------------------------

class SnippetTabShots : public SnippetTab, public ::testing::WithParamInterface<bool>
{
protected:
    void StartThemed()
    {
        // The theme comes before Start, which already takes the window's background colour from
        // it.
        SetCurrentUiTheme(UiTheme(GetParam()));
        Start(wxSize(460, 520));
        ApplyThemeToWindowFrame(frame);
        tab->CreateToolBar();
        tab->ActivatePanel(true);
        frame->Layout();
        frame->Raise();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void Shoot(const char* name, wxWindow* window)
    {
        ASSERT_TRUE(testsupport::WaitPainted(window));
        kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(window));
        ASSERT_TRUE(shot.Ok());
        if (window == frame || window == tab) {
            // The tree is drawn in the theme's control background. After a
            // scroll, GTK's overlay scroll bar lies over that corner until
            // it has faded out.
            const platform::ScreenRect r = kittest::ScreenRectOf(tree);
            // Shots are read in screen coordinates. The capture is taken by reference, so each
            // call looks at the newest picture that the wait below has made.
            const auto corner = [&] { return shot.At(r.x + r.width - 6, r.y + r.height - 6); };
            // The result of the wait is not used: if the colour never comes, the comparison below
            // fails and names both colours.
            PumpUntil([&] {
                shot = kittest::Capture(kittest::ScreenRectOf(window));
                return shot.Ok() && corner() == GetUiTheme().ControlBackground;
            });
            ASSERT_TRUE(shot.Ok());
            EXPECT_EQ(corner(), GetUiTheme().ControlBackground);
        }
        shot.Save(std::string(name) + (GetParam() ? "-dark" : "-light"));
    }
};

TEST_P(SnippetTabShots, FoldersNumberingMenusAndToolbar)
{
    host.databasePath = wxString::FromUTF8(m_dir.File("data/snippets.sdb"));
    StartThemed();
    ASSERT_NE(tab->GetToolBar(), nullptr);
    EXPECT_TRUE(tab->GetToolBar()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), tab->GetMenuBar());
    const wxTreeItemId emails = Find("Emails");
    tree->Expand(emails);
    tree->Expand(Find("Information"));
    // The folder is selected after it was opened, so the picture shows its children with numbers
    // and not the top level.
    tree->SelectItem(emails);
    Shoot("snippet-tab", frame);
}

TEST_P(SnippetTabShots, TheNoticeOfChangesSetAside)
{
    host.databasePath = wxString::FromUTF8(m_dir.File("data/snippets.sdb"));
    StartThemed();
    // The file has to exist with the demo rows before the other connection can change row 1 in it.
    ASSERT_TRUE(tab->GetProvider()->SaveDatabase());
    // Another program writes the file while the tab has a change unsaved.
    {
        wxSQLite3::Database other;
        other.Open(host.databasePath);
        other.ExecuteUpdate("UPDATE common SET name = 'theirs' WHERE id = 1");
        other.Close();
    }
    SNDataPtr item = tab->GetProvider()->GetSnippetData(1);
    item->name = "mine";
    ASSERT_TRUE(tab->GetProvider()->SaveSnippetData(item));
    // Called directly in place of waiting for the timer. The save then meets a file that has
    // changed since the tab last wrote it, which leads to the notice.
    tab->GetProvider()->OnTimerSaveDB();
    tab->GetProvider()->FinishSaves();
    const NoticeBar* notice = tab->GetNoticeBar();
    ASSERT_TRUE(notice->IsShown());
    frame->Layout();
    Shoot("snippet-tab-notice", frame);
    EXPECT_LE(notice->TextBottom(), notice->GetClientSize().y) << "every line shown";
    const platform::ScreenRect r = kittest::ScreenRectOf(const_cast<NoticeBar*>(notice));
    EXPECT_EQ(kittest::Capture(r).At(r.x + r.width - 4, r.y + 4), GetUiTheme().SecondarySurfaceBackground);
    // Read, a click puts it away.
    wxUIActionSimulator sim;
    // A spot just inside the notice's top left corner. The pointer has to have arrived before the
    // click, or the click would go to the window it was over.
    sim.MouseMove(notice->GetScreenRect().GetPosition() + wxPoint(40, 10));
    ASSERT_TRUE(testsupport::Settle());
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return !notice->IsShown(); }));
}

TEST_P(SnippetTabShots, DeepFoldersScrolledSideways)
{
    UseDeepStore(30);
    StartThemed();
    const wxTreeItemId deep = Find("deep item");
    tree->SelectItem(deep);
    tree->SetFocusedItem(deep);
    // Selecting by code does not depend on the folders being opened by hand; this opens them and
    // scrolls the item into view, sideways as well.
    tree->EnsureVisible(deep);
    ASSERT_GT(tree->GetHorizontalOffset(), 0);
    Shoot("snippet-tab-deep", frame);
}

TEST_P(SnippetTabShots, ARefusedFile)
{
    // The theme and the window are set up here line by line because StartThemed goes through
    // Start, which demands an open database.
    SetCurrentUiTheme(UiTheme(GetParam()));
    host.databasePath = wxString::FromUTF8(m_dir.File("nokey.sdb"));
    WriteStoreWithoutKey(host.databasePath);
    frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(460, 520));
    frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    tab = MakeTab(frame, "/Tab/1");
    ASSERT_NE(tab, nullptr);
    host.current = tab;
    frame->GetSizer()->Add(tab, 1, wxEXPAND);
    tab->ApplyInterfaceSettings(false);
    tab->StartWork();
    tree = tab->GetSnTree();
    ApplyThemeToWindowFrame(frame);
    tab->CreateToolBar();
    tab->ActivatePanel(true);
    frame->Show();
    frame->Layout();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    ASSERT_FALSE(tab->IsDatabaseOpen());
    // Shown before the window had its size: wrapped again to the width it got.
    const NoticeBar* notice = tab->GetNoticeBar();
    // The text is wrapped again in idle time, which a waiting test does not reach by itself, so
    // idle handling is run on each round. At the narrow first width there would be many more lines
    // than six.
    ASSERT_TRUE(PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return notice->Lines().size() <= 6;
    })) << notice->Lines().size() << " lines";
    Shoot("snippet-tab-refused", frame);
    EXPECT_LE(tab->GetNoticeBar()->TextBottom(), tab->GetNoticeBar()->GetClientSize().y) << "every line shown";
}

TEST_P(SnippetTabShots, SearchResultsAndOddNames)
{
    // The first four names, apart from the folder's, contain "match" and stay in the result; the
    // folder is shown around them, and "not shown" falls away. The name with 10000 letters is far
    // wider than any window.
    std::vector<Row> rows{{1, 0, 1, SNT_FOLDER, "Mixed scripts", ""},
                          {2, 1, 1, SNT_TEXT, wxString::FromUTF8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d match "
                                                                 "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"),
                           ""},
                          {3, 1, 2, SNT_TEXT, wxString::FromUTF8("Cafe\xcc\x81 match with combining marks"), ""},
                          {4, 1, 3, SNT_TEXT, "match " + wxString(10000, 'W'), ""},
                          {5, 0, 2, SNT_TEXT, "not shown", ""}};
    host.databasePath = wxString::FromUTF8(m_dir.File("odd.sdb"));
    WriteStore(host.databasePath, rows);
    // A pointer left over the list by an earlier test would hover a row.
    ASSERT_TRUE(platform::input::MovePointer(wxGetDisplaySize().x - 1, wxGetDisplaySize().y - 1));
    StartThemed();
    Search("match");
    ASSERT_TRUE(tree->IsExpanded(Find("Mixed scripts")));
    Shoot("snippet-tab-search", frame);
    // The long name is cut with its row's padding left free: the last
    // pixels of the row show the background, not text.
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tree));
    wxRect row;
    const wxTreeItemId longItem = Find("match " + wxString(10000, 'W'));
    // A selected row is painted in another colour, so the background comparison below holds only
    // for an unselected one.
    ASSERT_FALSE(tree->IsSelected(longItem));
    ASSERT_TRUE(tree->GetBoundingRect(longItem, row));
    const wxPoint right = tree->ClientToScreen(wxPoint(tree->GetClientSize().x - 2, row.y + row.height / 2));
    EXPECT_EQ(shot.At(right.x, right.y), GetUiTheme().ControlBackground);
}

TEST_P(SnippetTabShots, NewItemDialog)
{
    StartThemed();
    SNNewItem dialog(tab);
    // Set by hand because the dialog starts with the clipboard's text, and the picture should not
    // depend on it.
    dialog.GetTitleField()->SetValue("Greeting");
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    ASSERT_TRUE(testsupport::WaitPainted(&dialog));
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(&dialog));
    ASSERT_TRUE(shot.Ok());
    shot.Save(std::string("snippet-new-item") + (GetParam() ? "-dark" : "-light"));
    dialog.Hide();
}

TEST_P(SnippetTabShots, ContextMenu)
{
    StartThemed();
    tree->SelectItem(Find("How to use"));
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    wxRect row;
    ASSERT_TRUE(tree->GetBoundingRect(Find("How to use"), row));
    bool shot = false;
    tab->SetPopupContextMenu([&](wxMenu& menu, const wxPoint& at) {
        // The menu's own loop runs; a timer inside it takes the picture once
        // the menu is up and has painted over the row below it, and closes it.
        const wxPoint origin = tab->ClientToScreen(at);
        const wxPoint probe(origin.x + 6, origin.y + 6);
        // The colour of the spot before the menu opens. A menu can count as shown before its first
        // paint, so the change of this pixel is the proof that there is something to photograph.
        const ThemeColour below = kittest::Capture({probe.x, probe.y, 1, 1}).At(probe.x, probe.y);
        // After five seconds the menu is closed even if it never painted. Otherwise PopupMenu
        // below would not return and the test would hang.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const bool painted = platform::gtk::IsMenuShown(menu.m_menu) &&
                                 kittest::Capture({probe.x, probe.y, 1, 1}).At(probe.x, probe.y) != below;
            if (!painted && std::chrono::steady_clock::now() < deadline)
                return;
            // Stopped first, since Settle handles events and could otherwise run this handler a
            // second time inside itself.
            timer.Stop();
            if (painted) {
                testsupport::Settle();
                const kittest::Shot s = kittest::Capture({origin.x, origin.y, 420, 300});
                if (s.Ok()) {
                    s.Save(std::string("snippet-context-menu") + (GetParam() ? "-dark" : "-light"));
                    shot = true;
                }
            }
            platform::gtk::PopdownMenu(menu.m_menu);
        });
        timer.Start(20);
        // Does not return until the menu is closed, which the timer's handler does.
        tab->PopupMenu(&menu, at);
        timer.Stop();
    });
    wxTreeEvent event(wxEVT_TREE_ITEM_MENU, tree->GetId());
    event.SetEventObject(tree);
    event.SetItem(Find("How to use"));
    event.SetPoint(wxPoint(row.x + 40, row.y + row.height / 2));
    tab->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(shot);
    const wxMenuItem* reset = tab->GetContextMenu()->FindItem(sncmd::ResetFilter);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->GetItemLabel(), "&Collapse all\tF9") << "relabelled by its update-UI rule";
}

TEST_P(SnippetTabShots, ExTimeDialog)
{
    StartThemed();
    ExTimeDlg dialog(tab);
    // Taken once and given to both the dialog's clock and the expected text, so the two cannot
    // differ by a second that passes in between.
    const std::time_t fixed = std::time(nullptr);
    clock.SetWallSeconds(fixed);
    dialog.SetClock(clock);
    EXPECT_EQ(dialog.FormatText()->GetValue(), "%c");
    EXPECT_FALSE(dialog.ResultLabel()->GetLabelText().empty());
    const wxString asC = FormatExTime("%c", wxString(), fixed);
    dialog.FormatText()->SetValue(wxString());
    EXPECT_EQ(dialog.ResultLabel()->GetLabelText(), asC) << "an empty format shows the %c form";
    dialog.FormatText()->SetValue("%Q");
    EXPECT_EQ(dialog.ResultLabel()->GetLabelText(), kInvalidExTime);
    dialog.FormatText()->SetValue("%H:%M & more");
    // GetLabelText gives the label without mnemonic marks, so the "&" is found here only if the
    // dialog escaped it when setting the label.
    EXPECT_EQ(dialog.ResultLabel()->GetLabelText(), FormatExTime("%H:%M & more", wxString(), fixed));
    EXPECT_EQ(ExTimeDlg::MacroFor(dialog.FormatText()->GetValue()), "{{EXTIME %H:%M & more }}");
    EXPECT_TRUE(dialog.HelpText()->GetValue().Contains(wxString::FromUTF8("(01 \u2013 31)")));
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    ASSERT_TRUE(testsupport::WaitPainted(&dialog));
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(&dialog));
    ASSERT_TRUE(shot.Ok());
    shot.Save(std::string("snippet-extime") + (GetParam() ? "-dark" : "-light"));
    dialog.Hide();
}

// Bool runs each picture test twice, with false for light and true for dark. The names match the
// endings "-light" and "-dark" of the saved pictures.
INSTANTIATE_TEST_SUITE_P(Themes, SnippetTabShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
