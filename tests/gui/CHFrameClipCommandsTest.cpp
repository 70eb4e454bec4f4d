// The history tab's clip commands on a real tab and database: delete, move,
// save to files, the web addresses handed to the browser, create snippet,
// statistics and the multiple-pasting dialog, with pictures of the dialogs;
// and the faults of the tab's menus and filter buttons found in use.

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/clips/ClipboardAccess.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "core/program/Languages.h"
#include "core/snippets/SNDataProvider.h"
#include "shell/TabFactory.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "gui/KitShots.h"
#include "gui/MessageBoxWatch.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "history/MultiplePasting.h"
#include "history/StatisticsDlg.h"
#include "kit/FluentIconButton.h"
#include "kit/NoticeBar.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/Clipboard.h"
#include "platform/GtkTheme.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/TestClock.h"
#include "support/FakeDesktop.h"
#include "support/HistoryTabFixture.h"
#include "support/Process.h"
#include "support/FifoRescue.h"
#include "support/NearlyFullDisk.h"
#include "tools/EditClipDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sqlite3.h>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/filename.h>
#include <wx/filedlg.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/regex.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace historycmd;
using testsupport::PumpUntil;

namespace {

// Fixture for the tests below. A test seeds clips first, may change the store with Sql, then calls
// Start to show a real tab on that database. After that it drives the tab through Select and
// Command and compares what the list shows (ListRows) with what the file holds (StoredRows,
// Stored), which are read through separate connections.
class ClipCommands : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        // Set before Start makes the tab. The tests count rows exactly, so clips must come only
        // from the seeds and from what a test does itself.
        m_live.MonitorClipBoard = false;
        m_live.ShowTooltipInMainWindow = false;
    }
    void TearDown() override
    {
        // Clip editors are top-level windows of their own and are closed before the base fixture
        // takes the tab down. Destroy on a top-level window normally only queues its deletion, so
        // the window list can be walked meanwhile; the pump after it handles what is pending.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<EditClipDlg*>(w))
                editor->Destroy();
        testsupport::PumpPending();
        HistoryTabFixture::TearDown();
    }

    // Call it after seeding and after setting realMessages, which is read only here. A failed
    // ASSERT in this method returns from Start alone and not from the calling test, so the hooks
    // below would then not be set.
    void Start(const wxSize& size = wxSize(460, 420))
    {
        StartTab(size, false);
        tab->ActivatePanel(true);
        frame->Show();
        frame->Layout();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        // Plain messages and save errors land in the same vector, so a count of `messages` covers
        // both kinds. With realMessages the program opens its own box, and the test must have
        // something ready to answer it.
        if (!realMessages) {
            tab->SetShowMessage([this](const wxString& m) { messages.push_back(m); });
            tab->SetShowSaveError([this](const wxString& m) { messages.push_back(m); });
        }
        // The opener records addresses instead of starting a browser. It is a member of the
        // fixture, so it still exists while TearDown runs.
        tab->SetLinkOpener(&links);
    }
    // Writes through a connection of its own, and the tab is not told. Called before Start, the
    // change is there when the list is filled; called later, the list keeps its old rows until
    // something reloads it.
    void Sql(const wxString& sql)
    {
        HistoryDatabaseConnection db;
        db.Open(DatabasePath(), wxString());
        db.ExecuteUpdate(sql);
    }
    wxTreeItemId Row(size_t n) { return list->GetItemAtRow(n); }
    wxString Title(size_t n) { return list->GetItemText(Row(n)); }
    // Replaces the selection. The numbers are list positions from the top, not clip ids, and the
    // first one given also gets the focus: {0, 2} selects two rows and focuses row 0. An empty
    // list only clears the selection.
    void Select(std::initializer_list<size_t> rows)
    {
        list->UnselectAll();
        for (size_t n : rows)
            list->SelectItem(Row(n));
        if (rows.size())
            list->SetFocusedItem(Row(*rows.begin()));
    }
    // Sends the menu event straight to the tab, so the handler has run when ProcessEvent returns.
    // Work it left to a thread is then waited for, up to 20 s; without that wait a test could
    // query the store or read a file too early.
    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        ev.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(ev);
        // A delete writes the store, a save its file, on a thread of its own.
        EXPECT_TRUE(PumpUntil(
            [&] { return !tab->ClipCommands().IsDeleteRunning() && !tab->ClipCommands().IsSaveRunning(); }, 20s));
    }
    // The list's rows, top to bottom, as (id, title).
    std::vector<std::pair<int, wxString>> ListRows()
    {
        // Ids and titles come from the list control and not from the store, so one comparison with
        // StoredRows checks ids, titles and order together.
        std::vector<std::pair<int, wxString>> out;
        for (size_t i = 0; i < list->GetRowCount(); ++i)
            out.emplace_back(list->GetMyItemId(Row(i)), Title(i));
        return out;
    }
    // The stored clips in the list's order.
    std::vector<std::pair<int, wxString>> StoredRows(int limit = -1)
    {
        // The inner query picks the newest clips by id, the outer one puts them in the list's
        // direction. With ids 1 to 130 and a limit of 40 the result is 130 down to 91 when the
        // newest is on top, else 91 up to 130. The default of -1 means no limit to SQLite.
        HistoryDatabaseConnection db;
        db.Open(DatabasePath(), wxString(), SQLITE_OPEN_READONLY);
        // The newest `limit` clips, in the order the list shows them.
        auto rs = db.ExecuteQuery(wxString::Format(
            "SELECT id, title FROM (SELECT id, title FROM log ORDER BY id DESC LIMIT %d) ORDER BY id %s", limit,
            list->NewestAtTop() ? "DESC" : "ASC"));
        std::vector<std::pair<int, wxString>> out;
        while (rs.NextRow())
            out.emplace_back(rs.GetInt(0), rs.GetString(1));
        return out;
    }
    // Runs a query that yields one number, on a fresh read-only connection, so it sees what has
    // been committed and not what the tab merely shows.
    int Stored(const wxString& sql)
    {
        HistoryDatabaseConnection db;
        db.Open(DatabasePath(), wxString(), SQLITE_OPEN_READONLY);
        return db.ExecuteScalar(sql);
    }

    testsupport::FakeLinks links;
    std::vector<wxString> messages;
    // Has to be set before Start, which decides there whether to install the message hooks.
    bool realMessages = false; // the program's own message boxes
};

TEST_F(ClipCommands, DeleteKeepsStarredClipsAndTheListMatchesTheStore)
{
    SeedTexts({"a", "b", "c", "d", "e", "f"});
    Sql("UPDATE log SET starred = 1 WHERE title = 'e'");
    Start();
    ASSERT_EQ(list->GetRowCount(), 6u);
    // The list's direction is a setting, so positions are worked out for both. Newest first the
    // rows are f e d c b a and "e" is row 1; oldest first it is row 4.
    const size_t rowE = list->NewestAtTop() ? 1 : 4;
    ASSERT_EQ(Title(rowE), "e");

    // An open editor of a deleted clip goes with it.
    Select({rowE == 1 ? size_t(2) : size_t(3)});
    // This is clip "d" in either direction: row 2 of f e d c b a, or row 3 of a b c d e f. It lies
    // next to "e" and has no star, so the three-row delete further down removes it while its
    // editor is open.
    const int editedId = list->GetMyItemId(Row(rowE == 1 ? 2 : 3));
    tab->OpenClipEditor();
    ASSERT_TRUE(EditClipDlg::FindOpen(tab, editedId));

    // Only the starred row: a message, nothing deleted.
    Select({rowE});
    Command(Delete);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "You cannot delete starred clips. Remove their stars first.");
    EXPECT_EQ(Stored("SELECT count(*) FROM log"), 6);

    // Two unstarred rows and the starred one: the starred one stays, quietly.
    Select({rowE - 1, rowE, rowE + 1});
    // The rows are d, e and f in one order or the other. Two of them go, which leaves 4 of the 6
    // clips, and the message count stays at the 1 from the step before because a mixed selection
    // gives no message.
    Command(Delete);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Stored("SELECT count(*) FROM log"), 4);
    EXPECT_EQ(Stored("SELECT count(*) FROM log WHERE title = 'e'"), 1);
    EXPECT_EQ(ListRows(), StoredRows());
    EXPECT_TRUE(PumpUntil([&] {
        wxTheApp->ProcessIdle(); // windows are deleted at idle time
        return !EditClipDlg::FindOpen(tab, editedId);
    }));
    EXPECT_TRUE(list->GetFocusedItem().IsOk()) << "a row keeps the focus";
}

// The box a user gets for a starred clip: captioned, with its icon.
TEST_F(ClipCommands, DeletingOnlyStarredClipsSaysWhyInACaptionedBox)
{
    SeedTexts({"a", "b"});
    Sql("UPDATE log SET starred = 1 WHERE title = 'a'");
    realMessages = true;
    Start();
    const size_t rowA = list->NewestAtTop() ? 1 : 0;
    ASSERT_EQ(Title(rowA), "a");
    Select({rowA});
    // No picture: here it came out half drawn; the kit's message box test
    // takes the same box's picture.
    kittest::BoxWatch watch("", wxID_OK);
    // The watch is made before the command because the box is modal: it runs inside this call and
    // has to be answered from there with OK.
    Command(Delete);
    EXPECT_EQ(watch.seen.title, "Message");
    EXPECT_TRUE(watch.seen.icon);
    EXPECT_EQ(Stored("SELECT count(*) FROM log"), 2);
}

TEST_F(ClipCommands, DeleteUnderARowLimitTopsTheListUpAndDeletingAllRefills)
{
    std::vector<wxString> texts;
    for (int i = 1; i <= 130; ++i)
        texts.push_back(wxString::Format("clip %d", i));
    SeedTexts(texts);
    Start();
    const size_t shown = list->GetRowCount();
    ASSERT_GT(shown, 10u);
    // The test needs more clips than the list loads, or nothing older would be left to move up
    // into the freed rows. The limit itself is not assumed, only that it lies between 10 and 130.
    ASSERT_LT(shown, 130u) << "a row limit is in force";
    Select({0, 1, 2});
    Command(Delete);
    EXPECT_EQ(list->GetRowCount(), shown) << "older clips take the deleted rows' places";
    // Three of 130 clips are gone, yet the list is as long as before, and it has to equal the
    // newest `shown` clips of the remaining 127, with no gap and no duplicate.
    EXPECT_EQ(ListRows(), StoredRows(int(shown)));

    // Every row shown: the list is filled again from the store.
    list->UnselectAll();
    for (size_t i = 0; i < list->GetRowCount(); ++i)
        list->SelectItem(Row(i));
    Command(Delete);
    // 127 clips were left and every loaded one is deleted. If 100 rows were shown, 27 clips
    // remain; StoredRows with a limit of 100 then returns just those 27, so the comparison also
    // holds when the refilled list is shorter.
    EXPECT_EQ(Stored("SELECT count(*) FROM log"), int(127 - shown));
    EXPECT_EQ(ListRows(), StoredRows(int(shown)));
}

TEST_F(ClipCommands, MoveKeepsTheBlockTheStarsAndTheEditorsAndRollsBackAFailure)
{
    SeedTexts({"a", "b", "c", "d", "e"});
    Sql("UPDATE log SET starred = 1, tags = ',Work,' WHERE title = 'd'");
    Start();
    const std::vector<wxString> before = {Title(0), Title(1), Title(2), Title(3), Title(4)};
    // Noted before the move, because the id stays with the row while the clip moves on. It is used
    // later to show that the editor has let go of it.
    const int idOfRow1 = list->GetMyItemId(Row(1));
    // The editor of the clip in row 1 follows it to its new id.
    Select({1});
    tab->OpenClipEditor();
    EditClipDlg* editor = EditClipDlg::FindOpen(tab, idOfRow1);
    ASSERT_TRUE(editor);

    // Moving rows 1 and 2 down by one makes the clip of row 3 jump over the block: 0 1 2 3 4
    // becomes 0 3 1 2 4.
    Select({1, 2});
    ASSERT_TRUE(tab->ClipCommands().MoveSelection(true));
    EXPECT_EQ(Title(0), before[0]);
    EXPECT_EQ(Title(1), before[3]);
    EXPECT_EQ(Title(2), before[1]);
    EXPECT_EQ(Title(3), before[2]);
    // The list is ordered by id, so a move exchanges the contents of the rows and leaves the ids
    // in place. Whatever refers to a clip by id, such as an open editor, therefore has to be given
    // the new one.
    EXPECT_EQ(list->GetMyItemId(Row(1)), idOfRow1) << "a row keeps its id";
    // The selection travels with the block, from rows 1 and 2 to rows 2 and 3, so the same move
    // can be repeated at once.
    EXPECT_TRUE(list->IsSelected(Row(2)) && list->IsSelected(Row(3)));
    EXPECT_EQ(list->GetSelectedCount(), 2u);
    EXPECT_EQ(ListRows(), StoredRows());
    // The star and the label went with their clip.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list->GetMyItemData(Row(i))->starred != 0, Title(i) == "d") << i;
    EXPECT_EQ(Stored("SELECT count(*) FROM log WHERE title = 'd' AND starred = 1 AND tags = ',Work,'"), 1);
    // The edited clip went from row 1 to row 2, so row 2's id is the one the editor must now
    // report, and looking for an editor under the old id must find none.
    const int newId = list->GetMyItemId(Row(2));
    EXPECT_EQ(editor->GetClipId(), newId);
    EXPECT_EQ(EditClipDlg::FindOpen(tab, newId), editor);
    EXPECT_FALSE(EditClipDlg::FindOpen(tab, idOfRow1));
    // An editor still holding the old id would write its title onto the clip that now sits in row
    // 1. The query after it checks that the title is on the new id.
    EXPECT_TRUE(editor->SaveTitle()) << "the editor saves the clip it shows";
    EXPECT_EQ(Stored(wxString::Format("SELECT count(*) FROM log WHERE id = %d AND title = '%s'", newId,
                                      before[1])),
              1);

    // A swap that fails undoes the whole move; the list shows the store.
    const auto now = ListRows();
    Select({2, 3});
    // Makes a swap within the two-row move fail. A partial move must not survive: the list and the
    // store both have to equal the rows noted just before.
    tab->SetFailMoveAtSwap(1);
    EXPECT_FALSE(tab->ClipCommands().MoveSelection(false));
    EXPECT_EQ(ListRows(), now);
    EXPECT_EQ(ListRows(), StoredRows());
    // Turns the forced failure off again, so that the refusals below come from the edges of the
    // list and not from the hook.
    tab->SetFailMoveAtSwap(-1);

    // The last row does not move down, the first not up.
    Select({4});
    EXPECT_FALSE(tab->ClipCommands().MoveSelection(true));
    Select({0, 2});
    // Row 2 would have room to move up, but row 0 has not, and the selection moves as a whole or
    // not at all.
    EXPECT_FALSE(tab->ClipCommands().MoveSelection(false));
    EXPECT_EQ(ListRows(), now);
}

TEST_F(ClipCommands, SaveToFileProposesSafeNamesAndAsksBeforeReplacing)
{
    SeedTexts({"a/b:c.", "../../escape", "..", "plain"});
    Start();
    const wxString folder = wxString::FromUTF8(m_dir.File("out"));
    ASSERT_TRUE(wxMkdir(folder));

    // "a/b:c." was seeded first and is the oldest clip: the last of four rows when the newest is
    // on top, else the first.
    const size_t rowA = list->NewestAtTop() ? 3 : 0;
    Select({rowA});
    const int id = list->GetMyItemId(Row(rowA));
    wxString proposed, wildcard;
    // Stands in for the save dialog. It notes what was proposed but answers with one.txt each
    // time, so the second save meets the file of the first.
    tab->SetChooseSavePath([&](const wxString& name, const wxString& types) {
        proposed = name;
        wildcard = types;
        return folder + "/one.txt";
    });
    Command(SaveToFile);
    // The name is the clip's id, a dot and the title, where "/" and ":" have become "_" and the
    // dot at the end is dropped. For id 1 that gives "1.a_b_c.txt".
    EXPECT_EQ(proposed, wxString::Format("%d.a_b_c.txt", id));
    EXPECT_TRUE(wildcard.StartsWith("Text files (*.txt)|*.txt|"));
    wxString content;
    ASSERT_TRUE(wxFFile(folder + "/one.txt").ReadAll(&content));
    // The file holds the clip's own text, slash and colon included, followed by two line ends;
    // only the file name is cleaned up.
    EXPECT_EQ(content, "a/b:c.\r\n\r\n");

    // Saving over it asks first; No leaves the file as it was.
    std::vector<wxString> questions;
    // Answers No and keeps the question, so the test can tell that it was asked exactly once.
    tab->SetConfirm([&](const wxString& q) {
        questions.push_back(q);
        return false;
    });
    // Takes "plain", the clip at the other end of the list. Its text differs from what is in the
    // file, so an overwrite in spite of the No would show in the content.
    Select({list->NewestAtTop() ? size_t(0) : size_t(3)});
    Command(SaveToFile);
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_TRUE(wxFFile(folder + "/one.txt").ReadAll(&content));
    EXPECT_EQ(content, "a/b:c.\r\n\r\n");

    // A clip deleted meanwhile is skipped without a word.
    Sql(wxString::Format("DELETE FROM log WHERE id = %d", id));
    // The clip was deleted through another connection, so the list still has its row. The save
    // path chooser must not be asked for it, which is why `proposed` is cleared first and has to
    // stay empty.
    Select({rowA});
    proposed.clear();
    Command(SaveToFile);
    EXPECT_TRUE(proposed.empty());
}

// Save to file onto a pipe or a device: refused at once with the reason in
// the window; the pipe is not taken over.
TEST_F(ClipCommands, SaveToFileRefusesTargetsThatAreNotRegularFiles)
{
    SeedTexts({"secret text"});
    Start();
    const std::string fifo = m_dir.File("pipe.txt");
    // Opening a pipe for writing normally waits until someone reads from it. A save that simply
    // opened the target would therefore freeze the window.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        messages.clear();
        Select({0});
        tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(target); });
        // Replacing is agreed to, so a refusal can only come from the kind of the target and not
        // from a No.
        tab->SetConfirm([](const wxString&) { return true; });
        // Keeps the test from hanging should the save open the pipe after all: it steps in after 5
        // seconds, and Finish tells whether it had to.
        testsupport::FifoRescue rescue(fifo, std::chrono::seconds(5));
        Command(SaveToFile);
        EXPECT_FALSE(rescue.Finish()) << target << ": the window waited for a reader";
        ASSERT_EQ(messages.size(), 1u) << target;
        EXPECT_TRUE(messages[0].Contains("not a regular file")) << messages[0];
    }
    struct stat st{};
    // Looks at the path again after the saves: a save that writes a new file and renames it over
    // the target would have left a regular file here.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A save that fails is told in the error box, captioned as the same
// failure is in the export wizard: a disk without room, a folder in the
// file's place.
TEST_F(ClipCommands, FailedSaveToFileIsToldInTheErrorBox)
{
    // The 60000 bytes of text are far more than the 8192 the disk below is made with, so the write
    // must fail part of the way.
    SeedTexts({std::string(60000, 'n')});
    realMessages = true;
    Start();
    testsupport::NearlyFullDisk disk(8192, {{"clip.txt", "old"}});
    const std::string folder = m_dir.File("a folder.txt");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& target : {disk.File("clip.txt"), folder}) {
        SCOPED_TRACE(target);
        Select({0});
        tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(target); });
        // Both targets exist already, so the question about replacing is answered with Yes to get
        // as far as the error.
        tab->SetConfirm([](const wxString&) { return true; });
        kittest::BoxWatch watch("", wxID_OK);
        Command(SaveToFile);
        // The box's details are read only once the watch has finished with it.
        ASSERT_TRUE(PumpUntil([&] { return !watch.IsRunning(); }));
        EXPECT_TRUE(watch.seen.message.StartsWith("The clip could not be saved to")) << watch.seen.message;
        EXPECT_EQ(watch.seen.title, "Save clip");
        EXPECT_EQ(watch.seen.iconStyle, wxICON_ERROR);
    }
}

// Save to file asks where with the program's own save dialog: titled in
// the interface language, opening in the folder a clip was saved to last,
// else in the user's documents folder (else the home folder), never in the
// folder the program happens to run in.
TEST_F(ClipCommands, SaveDialogSpeaksTheLanguageAndOpensInTheFolderUsedLast)
{
    SeedTexts({"first"});
    Start();
    // Holds the German locale for this test; its destructor puts the previous one back. The folder
    // with the translations is added first, because the installation looks them up there.
    std::unique_ptr<wxLocale> german;
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    // The folder expected while no clip has been saved yet, chosen by the same rule as the
    // program's: the documents folder if it exists, else the home folder.
    const wxString fresh = wxDirExists(documents) ? documents : wxGetHomeDir();
    const std::string used = m_dir.File("saved here");
    ASSERT_TRUE(std::filesystem::create_directory(used));
    struct Case
    {
        const char* what;
        std::string savedBefore; // a clip saved here first, through a chooser
        wxString opensIn;
    };
    // The order counts. The first case needs a tab that has saved nothing, and the second makes
    // the save that the dialog is to remember.
    const Case cases[] = {
        {"nothing saved yet", "", fresh},
        {"a clip saved before", used + "/earlier.txt", wxString::FromUTF8(used)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.savedBefore.empty()) {
            Select({0});
            // With a chooser set, the save goes straight to this path and no dialog is made.
            // Passing nullptr further down brings the program's own dialog back.
            tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(c.savedBefore); });
            Command(SaveToFile);
            ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(c.savedBefore); }));
        }
        tab->SetChooseSavePath(nullptr);
        Select({0});
        // The dialog the program makes, read and answered with Cancel.
        wxString title, directory;
        // Receives the dialog instead of letting it run, so nothing waits for a user. Cancel ends
        // the command without saving, and the remembered folder stays as it was.
        tab->SetRunDialog([&](wxDialog& dialog) {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog)) {
                title = chooser->GetMessage(); // a file dialog's title
                directory = chooser->GetDirectory();
            }
            return wxID_CANCEL;
        });
        Command(SaveToFile);
        tab->SetRunDialog(nullptr);
        EXPECT_EQ(title, wxString::FromUTF8("Clip speichern"));
        EXPECT_EQ(directory, c.opensIn);
    }
}

// After a save that failed, the next save dialog opens where a clip was
// last saved, not in the folder that failed (/proc, a folder since gone).
TEST_F(ClipCommands, SaveDialogOpensWhereASaveLastWorked)
{
    SeedTexts({"first"});
    Start();
    const std::string good = m_dir.File("good");
    ASSERT_TRUE(std::filesystem::create_directory(good));
    Select({0});
    // A save to `path`, then the folder the program's own dialog opens in.
    const auto saveThenOpen = [&](const std::string& path) {
        tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(path); });
        Command(SaveToFile);
        // The hook refers to `path` and the next one to the local `directory`, so each is taken
        // out again before this function returns.
        tab->SetChooseSavePath(nullptr);
        wxString directory;
        tab->SetRunDialog([&](wxDialog& dialog) {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
                directory = chooser->GetDirectory();
            return wxID_CANCEL;
        });
        Command(SaveToFile);
        tab->SetRunDialog(nullptr);
        return directory;
    };
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    const wxString fresh = wxDirExists(documents) ? documents : wxGetHomeDir();
    // The steps build on one another. The first failure must leave the starting folder in force,
    // the second step sets `good`, and the two failures after it must not replace that.
    const struct
    {
        const char* what;
        std::string path;
        bool fails;
        wxString opensIn;
    } saves[] = {
        {"a save into /proc before any worked", "/proc/first.txt", true, fresh},
        {"a save that worked", good + "/one.txt", false, wxString::FromUTF8(good)},
        {"a save into /proc", "/proc/again.txt", true, wxString::FromUTF8(good)},
        {"a save into a folder since gone", m_dir.File("gone") + "/again.txt", true, wxString::FromUTF8(good)},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_EQ(saveThenOpen(c.path), c.opensIn);
        // Command runs twice in each step, but the second run is cancelled and says nothing, so
        // one message at most is expected.
        EXPECT_EQ(messages.size(), c.fails ? 1u : 0u) << "the failure is told in the window";
    }
}

// Save to file over a file on a disk without room for the new clip: the
// old file stays whole and the message says so.
TEST_F(ClipCommands, SaveToFileOnAFullDiskKeepsTheFileItWouldReplace)
{
    SeedTexts({std::string(60000, 'n')});
    Start();
    // Emptying the old file first would not make enough room: its 16384 bytes and the 8192 left
    // give about 24 KB for a text of 60000. A save that wrote in place would lose the old content
    // and still fail.
    const std::string old(16384, 'o');
    testsupport::NearlyFullDisk disk(8192, {{"clip.txt", old}});
    Select({0});
    tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(disk.File("clip.txt")); });
    std::vector<wxString> questions;
    tab->SetConfirm([&](const wxString& q) {
        questions.push_back(q);
        return true;
    });
    Command(SaveToFile);
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains(wxString::FromUTF8(std::strerror(disk.Error())) +
                                     "; the existing file was left as it was."))
        << messages[0];
    std::ifstream in(disk.File("clip.txt"), std::ios::binary);
    const std::string after(std::istreambuf_iterator<char>(in), {});
    // Compared inside EXPECT_TRUE, so a failure prints the size only and not two long texts.
    EXPECT_TRUE(after == old) << "the file it was to replace is damaged or gone: " << after.size() << " bytes";
}

TEST_F(ClipCommands, OnlyWebAddressesReachTheBrowser)
{
    SeedTexts({"see https://example.org/x now", "a+b c", "no address"});
    Start();
    struct Case
    {
        // The address is the one stored with the clip, not one found in its text. Of these kinds
        // only https and ftp may be passed on; local files, plain paths, scripts and shares must
        // open nothing.
        const char* url;
        bool opens;
    } const cases[] = {
        {"https://example.org/from", true}, {"ftp://files.example.org/a", true}, {"file:///etc/passwd", false},
        {"/home/user/a.txt", false},        {"javascript:alert(1)", false},     {"smb://host/share", false},
    };
    const int id = list->GetMyItemId(Row(0));
    for (const Case& c : cases) {
        links.opened.clear();
        Sql(wxString::Format("UPDATE log SET url = '%s' WHERE id = %d", c.url, id));
        // The address was changed through another connection, so the list is filled again before
        // the command is sent.
        tab->ReloadList(nullptr);
        Select({0});
        Command(OpenUrl);
        EXPECT_EQ(links.opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }

    // A clip with an address in its text opens that address; any other text replaces
    // {SelectedText}, percent-encoded. "a+b c" becomes "a%2Bb%20c": the plus must be encoded too,
    // since a search page would read it as a space.
    m_live.SearchString = "https://search.example.org/?q={SelectedText}";
    links.opened.clear();
    for (size_t i = 0; i < 3; ++i) {
        Select({i});
        Command(OpenInBrowser);
    }
    std::vector<std::string> expected = {"https://example.org/x", "https://search.example.org/?q=a%2Bb%20c",
                                         "https://search.example.org/?q=no%20address"};
    // The expected list is written oldest clip first, while the loop goes by rows. With the newest
    // on top the first and last change places and the middle one stays.
    if (list->NewestAtTop())
        std::swap(expected[0], expected[2]);
    EXPECT_EQ(links.opened, expected);
}

// A snippets tab as the history tab sees it: its kind, its store and its
// search.
class FakeSnippetTab : public MyTabFrameBase, public SnippetTabActions
{
public:
    // The least an owner of a snippet store has to answer. It reports no open editors and does
    // nothing when asked to reload.
    struct Owner : SnippetStoreOwner
    {
        wxString GetConfigGroup() const override { return "/Tab/2"; }
        bool HasOpenEditors() const override { return false; }
        void ReloadDatabase() override {}
    };
    FakeSnippetTab(wxWindow* parent, const wxString& path) : MyTabFrameBase(parent, "/Tab/2")
    {
        // Marks this panel as a snippets tab, which is how it is told apart among the host's tabs.
        ftype = MFB_SN;
        store.Open(path, wxString());
    }
    ~FakeSnippetTab() override { store.Close(); }
    bool IsDatabaseWritable() override { return store.IsOpen(); }
    MyDataProviderBase* GetDataProvider() override { return &store; }
    SnippetTabActions* Snippets() override { return this; }
    SNDataProvider* GetProvider() const override { return &store; }
    void SetNotifyOnUpdate(bool) override {}
    bool MakeBackup(bool, wxString*) override { return false; }
    void RestoreFromBackup() override {}
    // Only counted, so the test can see that the tab was told to refresh after a snippet was
    // written.
    void ApplySearch() override { ++searches; }
    Owner owner;
    // Declared after `owner`, whose address it is given, so it is built after it and destroyed
    // before it. It is mutable because GetProvider is const but hands out a pointer through which
    // the store can be changed.
    mutable SNDataProvider store{&owner, false};
    int searches = 0;
};

// Gives the history tab its view of the other tabs. The pointers are not owned here; the panels
// belong to their parent window.
class TabsHost : public NullTabHost
{
public:
    std::vector<MyTabFrameBase*> AllTabs() const override { return tabs; }
    std::vector<MyTabFrameBase*> tabs;
};

TEST_F(ClipCommands, CreateSnippetWritesIntoTheSnippetStore)
{
    SeedTexts({"first", "second"});
    Start();
    TabsHost host;
    auto* snippets = new FakeSnippetTab(frame, wxString::FromUTF8(m_dir.File("s.sdb")));
    host.tabs = {tab, snippets};
    // The host is a local of this test, so it is taken away from the tab again at the end, before
    // it goes out of scope.
    tab->SetHost(&host);
    Select({0});
    Command(SnippetText);
    EXPECT_EQ(snippets->store.GetCountChildForId(0), 1);
    EXPECT_EQ(snippets->searches, 1) << "the snippets tab fills its tree again";
    Select({0, 1});
    Command(SnippetClip);
    // Two clips were selected, yet the top level (parent 0) grows only by one, from 1 to 2: the
    // clips go together into one new folder.
    EXPECT_EQ(snippets->store.GetCountChildForId(0), 2);
    tab->SetHost(nullptr);
}

// The real snippet tab beside the history tab.
class SnippetsHost : public TabsHost
{
public:
    // Answers only for the snippets kind, with the path the test has set; any other kind gets the
    // base class's answer.
    wxString DatabasePathOf(const wxString& group, long kind) const override
    {
        return kind == MyTabFrameBase::MFB_SN ? snippetsPath : TabsHost::DatabasePathOf(group, kind);
    }
    wxString snippetsPath;
};

TEST_F(ClipCommands, CreateSnippetSelectsTheNewItemAndOpensItsEditor)
{
    SeedTexts({"first", "second"});
    Start();
    m_config->Write("/Tab/2/type", 2);
    SnippetsHost host;
    // Set before the tab is created and started, so the path is ready when the tab asks its host
    // for it.
    host.snippetsPath = wxString::FromUTF8(m_dir.File("made.sdb"));
    auto* snippets = dynamic_cast<SNFrame*>(CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/2", wxID_ANY, host));
    ASSERT_NE(snippets, nullptr);
    snippets->StartWork();
    host.tabs = {tab, snippets};
    tab->SetHost(&host);
    SNTreeCtrl* tree = snippets->GetSnTree();

    Select({0});
    Command(SnippetText);
    ASSERT_EQ(snippets->GetProvider()->GetCountChildForId(0), 1);
    const int64_t item = snippets->GetProvider()->GetChildIds(0).ids.front();
    EXPECT_EQ(tree->GetSelection(), tree->FindItemById(item));
    EXPECT_NE(snippets->FindEditor(item), nullptr) << "its editor is open";

    Select({0, 1});
    Command(SnippetClip);
    // The new entry is taken as the last child of the top level. The check after it makes sure
    // that this is not the snippet from the first step, which would let the folder checks pass or
    // fail for the wrong reason.
    const int64_t folder = snippets->GetProvider()->GetChildIds(0).ids.back();
    ASSERT_NE(folder, item);
    EXPECT_EQ(tree->GetSelection(), tree->FindItemById(folder)) << "the new folder";
    EXPECT_EQ(snippets->GetProvider()->GetCountChildForId(folder), 2);
    // An editor opens for a single new snippet but not for a folder.
    EXPECT_EQ(snippets->FindEditor(folder), nullptr);
    tab->SetHost(nullptr);
    // Goes before its host does; its editors go with it.
    snippets->Destroy();
}

// Runs each of its tests once in the light and once in the dark theme; the parameter is true for
// dark, and the theme's name becomes part of the picture's file name.
class CommandShots : public ClipCommands, public ::testing::WithParamInterface<bool>
{
protected:
    std::string Theme() const { return GetParam() ? "dark" : "light"; }
    void SetUp() override
    {
        ClipCommands::SetUp();
        // The theme is set before a test calls Start, so the windows are built with it from the
        // beginning.
        SetCurrentUiTheme(UiTheme(GetParam()));
        ApplyThemeToToolkit();
    }
    // Shows the dialog without its own loop, pictures it as it opened, runs
    // `after` on it, answers.
    int ShootAndAnswer(wxDialog& dialog, const std::string& name, int answer,
                       const std::function<void()>& after = {})
    {
        // Show returns at once where ShowModal would run a loop, so this function can wait, take
        // the picture and answer by itself. The return value takes the place of what the modal
        // loop would have returned.
        dialog.Show();
        EXPECT_TRUE(testsupport::WaitPainted(&dialog)) << name;
        const wxColour c = dialog.GetBackgroundColour();
        const ThemeColour themed(c.Red(), c.Green(), c.Blue());
        const wxPoint inside = dialog.ClientToScreen(wxPoint(3, 3));
        // The themed background reaches the screen after the first paint.
        // In front of the tab's frame (a modal dialog would be; shown
        // without its loop, the window manager may keep it behind).
        const auto id = platform::WindowIdOfNativeHandle(dialog.GetHandle());
        // Reads one screen pixel, 3 in and 3 down from the dialog's corner, until it has the
        // theme's background colour. A window lying in front would give another colour, so the
        // dialog is raised for as long as it is not the foreground window.
        EXPECT_TRUE(PumpUntil([&] {
            if (platform::TopLevelWindow(platform::ForegroundWindow()) != id)
                dialog.Raise();
            return kittest::Capture({inside.x, inside.y, 1, 1}).At(inside.x, inside.y) == themed;
        })) << name << ": themed background in front";
        testsupport::Settle();
        const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(&dialog));
        EXPECT_TRUE(shot.Ok()) << name;
        if (shot.Ok())
            shot.Save(name + "-" + Theme());
        if (GetParam()) {
            // The three channels together must stay under 384, an average below 128: a grey of 40
            // gives 120 and passes, a light grey of 240 gives 720 and does not.
            EXPECT_LT(c.Red() + c.Green() + c.Blue(), 3 * 128) << name << ": dark theme";
        }
        // Runs after the picture, so what it changes in the dialog does not show there.
        if (after)
            after();
        dialog.Hide();
        return answer;
    }
};

TEST_P(CommandShots, StatisticsWindow)
{
    SeedTexts({"one", "two", "three"});
    Start();
    Select({0, 1});
    wxString text;
    tab->SetRunDialog([&](wxDialog& dialog) {
        if (auto* s = dynamic_cast<StatisticsDlg*>(&dialog))
            text = s->GetText()->GetValue();
        return ShootAndAnswer(dialog, "history-statistics", wxID_OK);
    });
    tab->ClipCommands().ShowStatistics();
    // Four counts: three clips stored, three passing the filter, three loaded into the list and
    // the two rows selected above.
    EXPECT_TRUE(text.StartsWith("Number of clips in the database -  3\nFor current filter -  3\n"
                                "In the list -  3\nSelected -  2\n\n"))
        << text;
    EXPECT_TRUE(text.Contains("CF_UNICODETEXT")) << text;
}

TEST_P(CommandShots, MultiplePastingDialogKeepsItsChoices)
{
    SeedTexts({"one", "two", "three"});
    Start();
    Select({0, 1});
    // Written before the command, so the dialog finds a custom separator among its settings when
    // it opens.
    m_config->Write("/Options/MultiplePastingDLG/SeparatorType", 3L);
    m_config->Write("/Options/MultiplePastingDLG/Separator", "--");
    // Starts as true, so the check at the end also fails if the dialog was never opened.
    bool imagesWhilePlain = true;
    tab->SetRunDialog([&](wxDialog& dialog) {
        // A cast to a reference throws when another dialog arrives, so a wrong dialog cannot pass
        // unnoticed.
        auto& d = dynamic_cast<::MultiplePasting&>(dialog);
        return ShootAndAnswer(d, "history-multiple-pasting", wxID_CANCEL, [&] {
            EXPECT_TRUE(d.SeparatorBox()->IsEnabled()) << "Other was stored";
            EXPECT_EQ(d.SeparatorBox()->GetValue(), "--");
            imagesWhilePlain = d.ImagesBox()->IsEnabled();
            d.OriginalsRadio()->SetValue(true);
            // Setting a radio button from code sends no event, so the event a click would cause is
            // sent by hand. The dialog's handler enables the pictures box in answer to it.
            wxCommandEvent radio(wxEVT_RADIOBUTTON, ::MultiplePasting::ID_ORIGINALS);
            radio.SetEventObject(d.OriginalsRadio());
            d.OriginalsRadio()->GetEventHandler()->ProcessEvent(radio);
            EXPECT_TRUE(d.ImagesBox()->IsEnabled());
            d.SeparatorBox()->ChangeValue("a\nb");
        });
    });
    Command(historycmd::MultiplePasting);
    EXPECT_FALSE(imagesWhilePlain) << "pictures are never joined into text";
    // Cancel keeps the choices.
    EXPECT_FALSE(m_config->ReadBool("/Options/MultiplePastingDLG/AsPlainText", true));
    // The separator contains a line break, which has to survive being written to the settings and
    // read back. The default differs from the expected value, so a missing entry fails too.
    EXPECT_EQ(m_config->Read("/Options/MultiplePastingDLG/Separator", ""), "a\nb");
}

TEST_P(CommandShots, CopyRefusedNotice)
{
    SeedTexts({"one", "two"});
    Sql("UPDATE log SET data = x'789c0300000000' WHERE title = 'two'");
    Start();
    // Found by id and not by position, since the row depends on the list's direction.
    const wxTreeItemId row = list->FindItemById(Stored("SELECT id FROM log WHERE title = 'two'"));
    ASSERT_TRUE(row.IsOk());
    list->UnselectAll();
    list->SelectItem(row);
    list->SetFocusedItem(row);
    Command(Copy);
    NoticeBar* notice = tab->GetNoticeBar();
    ASSERT_TRUE(notice->IsShown());
    EXPECT_TRUE(testsupport::WaitPainted(notice));
    testsupport::Settle();
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(frame));
    ASSERT_TRUE(shot.Ok());
    shot.Save("history-copy-refused-" + Theme());
    // The whole message is on the bar, not cut at its edge.
    wxString shown;
    for (const wxString& line : notice->Lines())
        shown << (shown.empty() ? "" : " ") << line;
    // The bar breaks its message into lines. Joined again with single spaces they must give the
    // full message; a line cut short or left out would show here.
    EXPECT_EQ(shown, notice->GetMessage());
}

// The message of a save that found no room, in the program's own box.
TEST_P(CommandShots, SaveToFileFullDiskMessage)
{
    SeedTexts({std::string(60000, 'n')});
    realMessages = true;
    Start();
    testsupport::NearlyFullDisk disk(8192, {{"clip.txt", "old"}});
    Select({0});
    tab->SetChooseSavePath([&](const wxString&, const wxString&) { return wxString::FromUTF8(disk.File("clip.txt")); });
    tab->SetConfirm([](const wxString&) { return true; });
    kittest::BoxWatch watch("history-save-full-disk-" + Theme(), wxID_OK);
    Command(SaveToFile);
    ASSERT_TRUE(PumpUntil([&] { return !watch.IsRunning(); }));
    EXPECT_TRUE(watch.seen.icon);
    // Any text the box could not draw in full would be named here.
    EXPECT_EQ(watch.seen.cutText, "") << "drawn narrower than it is";
}

INSTANTIATE_TEST_SUITE_P(Themes, CommandShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// ---- Faults of the tab found in use ---------------------------------------

TEST_F(ClipCommands, AdvancedSearchToggleIsWrittenToTheSettings)
{
    SeedTexts({"one"});
    m_live.AdvancedSearch = false;
    Start();
    Command(AdvancedSearch);
    // Each read passes the opposite of the expected value as the default, so a setting that was
    // never written fails the check.
    EXPECT_TRUE(m_config->ReadBool("/Options/AdvancedSearch", false));
    Command(AdvancedSearch);
    EXPECT_FALSE(m_config->ReadBool("/Options/AdvancedSearch", true));
}

TEST_F(ClipCommands, ResetInTheStarredViewShowsAllClips)
{
    SeedTexts({"one", "two", "three"});
    Sql("UPDATE log SET starred = 1, tags = ',Work,' WHERE title = 'two'");
    {
        // The braces close this connection before Start opens the tab. The label is entered in the
        // store's own list, in the same comma-framed form as in the clip's tags, so that a view
        // for it exists.
        MyDataProvider p;
        ASSERT_TRUE(p.Open(DatabasePath(), wxString()));
        ASSERT_TRUE(p.WriteOptionsString("tags", ",Work,"));
    }
    Start();
    // The starred view and the first label's view. Each holds only "two", so a single row shows
    // that the view took effect. The reset leads back to all three, from where the second round
    // starts.
    for (int view : {ViewFirst + 1, labels::kViewFirst}) {
        SCOPED_TRACE(view);
        Command(view);
        ASSERT_TRUE(PumpUntil([&] { return list->GetRowCount() == 1; }));
        // F9 goes through the reset button, which must be enabled.
        auto* reset = dynamic_cast<wxWindow*>(tab->FindWindow(HistorySearchRow::ID_RESET_FILTER));
        ASSERT_TRUE(reset);
        EXPECT_TRUE(reset->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, HistorySearchRow::ID_RESET_FILTER);
        click.SetEventObject(reset);
        reset->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(PumpUntil([&] { return list->GetRowCount() == 3; }));
        EXPECT_TRUE(tab->Menus().ViewMenu()->FindItem(ViewFirst)->IsChecked());
    }
}

TEST_F(ClipCommands, StarMenuFollowsASmartCapture)
{
    m_live.AutoShowSmartCaptureMenu = true;
    SeedTexts({"before"});
    Start();
    int shown = 0;
    int64_t clipWhileShown = 0;
    // Takes the place of the popup and picks "add star" at once. The clip id is read in here
    // because the tab holds it only while the menu is up.
    tab->SetChooseFromPopup([&](wxMenu& menu, const wxPoint&) {
        if (&menu == tab->Menus().StarMenu()) {
            ++shown;
            clipWhileShown = tab->SmartCaptureClipId();
        }
        return int(AddStar);
    });
    TestClock clock(90000);
    tab->SetClock(clock);
    const uint32_t now = clock.TickMs();
    // xclip itself (not through a shell), so that ending the child ends it.
    const std::string file = m_dir.File("smart.txt");
    std::ofstream(file) << "smart text";
    // With -quiet xclip stays in the foreground and serves the clipboard until it is ended, so the
    // child process is the owner for the whole test.
    testsupport::Child xclip({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
    // Waits until the clipboard has an owner outside this process; before that, the capture would
    // find no data or the test's own.
    ASSERT_TRUE(PumpUntil([&] { return platform::clipboard::OwnerWindow() != 0 &&
                                       platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) != getpid(); }));
    // Armed 10 ms before the time on the clock that the tab was given. The test never moves that
    // clock on, so a slow machine cannot make the capture come too late.
    tab->ArmSmartCapture(now - 10);
    // Called by hand, since SetUp has switched the monitoring of the clipboard off.
    tab->CatchClipboardData();
    ASSERT_TRUE(PumpUntil([&] { return shown == 1; })) << "the star menu was never shown";
    EXPECT_GT(clipWhileShown, 0);
    EXPECT_EQ(Stored(wxString::Format("SELECT starred FROM log WHERE id = %lld", (long long)clipWhileShown)), 1);
    EXPECT_EQ(tab->SmartCaptureClipId(), 0);
}

// Keys are written one way ("Ctrl+C", "Shift+Enter") in the menus and the
// toolbar's tips the user reads.
TEST_F(ClipCommands, KeysAreWrittenOneWayInMenusAndTips)
{
    SeedTexts({"one"});
    Start();
    // Matches a modifier followed by a plus with spaces around it: "Ctrl + C" is found, "Ctrl+C"
    // is not.
    const wxRegEx spaced("(Ctrl|Shift|Alt|Super|Win) \\+ ");
    ASSERT_TRUE(spaced.IsValid());
    std::vector<wxString> found;
    // A std::function and not a plain lambda, because it calls itself for each submenu.
    std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (spaced.Matches(item->GetItemLabel()))
                found.push_back(item->GetItemLabel());
            if (item->GetSubMenu())
                walk(item->GetSubMenu());
        }
    };
    wxMenuBar* bar = tab->Menus().Bar();
    ASSERT_TRUE(bar);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        walk(bar->GetMenu(i));
    walk(tab->Menus().ContextMenu());
    wxToolBar* tools = tab->GetToolBar();
    ASSERT_TRUE(tools);
    // With no tools the loop below would check nothing and still pass.
    ASSERT_GT(tools->GetToolsCount(), 0u);
    for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
        const wxString tip = tools->GetToolByPos(int(i))->GetShortHelp();
        if (spaced.Matches(tip))
            found.push_back(tip);
    }
    // What follows << is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(found.empty()) << found.front();
}

// The context menu and the Clip menu show Edit and Delete by one rule: read
// from the context menu while it is on the screen.
TEST_F(ClipCommands, ContextMenuAndClipMenuAgreeOnEditAndDelete)
{
    SeedTexts({"one", "two", "three"});
    Sql("UPDATE log SET starred = 1");
    Start();
    wxMenuBar* bar = tab->Menus().Bar();
    ASSERT_TRUE(bar);
    struct Seen
    {
        bool edit = true, remove = true, shown = false;
    };
    // Opens the real context menu through the list's event and returns what it showed. The popup
    // blocks until it is closed, so a timer started beforehand looks at it from inside and closes
    // it.
    auto openContextMenu = [&] {
        // The previous popup is gone for good before the next one opens.
        testsupport::Settle();
        Seen seen;
        tab->SetChooseFromPopup([&](wxMenu& menu, const wxPoint& at) {
            wxTimer watch;
            const wxLongLong deadline = wxGetLocalTimeMillis() + 5000;
            // Runs every 20 ms. While the menu is not on the screen and 5 seconds have not passed,
            // it just waits; after that it closes the popup even if it was never seen, and `shown`
            // stays false for the caller to catch.
            watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (platform::gtk::IsMenuShown(menu.m_menu)) {
                    seen.shown = true;
                    seen.edit = menu.FindItem(Edit)->IsEnabled();
                    seen.remove = menu.FindItem(Delete)->IsEnabled();
                } else if (wxGetLocalTimeMillis() < deadline) {
                    return;
                }
                watch.Stop();
                platform::gtk::PopdownMenu(menu.m_menu);
            });
            watch.Start(20);
            return tab->GetPopupMenuSelectionFromUser(menu, at);
        });
        wxTreeEvent ev(wxEVT_TREE_ITEM_MENU, list->GetId());
        ev.SetEventObject(list);
        ev.SetItem(Row(0));
        ev.SetPoint(wxPoint(30, 8));
        list->GetEventHandler()->ProcessEvent(ev);
        return seen;
    };
    // The main window hands the menu bar's update-UI events to the tab.
    auto inBar = [&](int id) {
        wxUpdateUIEvent ev(id);
        ev.SetEventObject(bar);
        tab->GetEventHandler()->ProcessEventLocally(ev);
        // A handler that sets no state leaves the item as it is, which counts as enabled here.
        return ev.GetSetEnabled() ? ev.GetEnabled() : true;
    };
    for (const std::vector<size_t>& selection : {std::vector<size_t>{0, 1}, std::vector<size_t>{0}}) {
        list->UnselectAll();
        for (size_t n : selection)
            list->SelectItem(Row(n));
        list->SetFocusedItem(Row(0));
        const Seen seen = openContextMenu();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.edit, inBar(Edit)) << selection.size() << " selected";
        // The two selections give both answers: Edit is off with two clips selected and on with
        // one.
        EXPECT_EQ(seen.edit, selection.size() == 1);
        EXPECT_EQ(seen.remove, inBar(Delete));
    }
}

} // namespace

// A stored clip that cannot be read (larger than the size limits, or
// damaged) is not put on the clipboard by Copy: what the clipboard held
// stays, and the tab says why.
TEST_F(ClipCommands, CopyOfAnUnreadableClipLeavesTheClipboardAndSaysWhy)
{
    struct Case
    {
        const char* name;
        bool tooLarge;
        const char* said;
    };
    const Case cases[] = {
        {"larger than the limits", true, "larger than the size limits"},
        {"damaged", false, "could not be read"},
    };
    SeedTexts({"a", "b"});
    int bigId = 0;
    {
        // Zeros compress to little: the row is small, its format is not.
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
        // One MiB more than the default limit for a single format, so the clip is refused for its
        // unpacked size although its row is small.
        const std::vector<uint8_t> zeros(size_t(kDefaultFormatLimitMiB + 1) * 1024 * 1024, 0);
        MCContentData big;
        big.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("application/x-zeros"), zeros.data(),
                                                     zeros.size()));
        big.title = "big";
        DuplicateList none(0, &provider);
        bigId = provider.AddNewLogEntry(big, &none, false);
        ASSERT_GT(bigId, 0);
    }
    Sql("UPDATE log SET data = x'789c0300000000' WHERE title = 'b'");
    // Fetched before the tab starts, so each case can find its row by id whatever the list's
    // direction.
    const int damagedId = Stored("SELECT id FROM log WHERE title = 'b'");
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, and the notice is dismissed as well. Otherwise the second case
        // could pass on what the first one left behind.
        ASSERT_TRUE(SetClipboardText("kept on the clipboard"));
        tab->GetNoticeBar()->Dismiss();
        const wxTreeItemId row = list->FindItemById(c.tooLarge ? bigId : damagedId);
        ASSERT_TRUE(row.IsOk());
        list->UnselectAll();
        list->SelectItem(row);
        list->SetFocusedItem(row);
        Command(Copy);
        // The copy must fail before it takes over the clipboard, so the text put there at the
        // start of the round is still readable.
        EXPECT_EQ(GetClipboardText(), "kept on the clipboard");
        EXPECT_TRUE(tab->GetNoticeBar()->GetMessage().Contains(c.said)) << tab->GetNoticeBar()->GetMessage();
        EXPECT_TRUE(tab->GetNoticeBar()->IsShown());
    }
}
