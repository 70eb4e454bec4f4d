// The snippet editors and the item commands around them: editors on
// existing, empty, damaged and too large items (only a just-added item takes
// the clipboard), saves refused once the item or its store is out of reach,
// an outside replacement of the store while an editor is open (the edit goes
// to a conflict file), delete, copy to another snippet tab, the sort dialog,
// the notification of a reload, and screenshots of the editors and the sort
// dialog.

#include "gui/MessageBoxWatch.h"
#include "KitShots.h"
#include "gui/FakeTabHost.h"
#include "gui/FocusWindow.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/program/Languages.h"
#include "core/snippets/SNDataProvider.h"
#include "db/SQLite.h"
#include "kit/MyRTFCtrl.h"
#include "kit/NoticeBar.h"
#include "kit/ThemedMenus.h"
#include "shell/TabFactory.h"
#include "core/snippets/SnippetEditRules.h"
#include "snippets/ExTimeDlg.h"
#include "snippets/SNEdit.h"
#include "snippets/SNEditClip.h"
#include "snippets/SNFrame.h"
#include "snippets/SNNewItem.h"
#include "snippets/SNSortDialog.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SnippetItemCommands.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dir.h>
#include <wx/menu.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <optional>
#include <set>

using testsupport::PumpUntil;

namespace {

// Takes the place of the window that owns the tabs. Calls that would switch tabs or raise a
// notification are just recorded, so a test reads `selected`, `notifiedTab` and `notified`
// afterwards to see what the tab asked for. The returned filter pointer points into this object,
// so the host has to outlive the tabs that use it.
class EditorTabHost : public FakeTabHost
{
public:
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return &filter; }
    void SelectTab(MyTabFrameBase* tab) override { selected = tab; }
    void ShowTabNotification(MyTabFrameBase* tab, const wxString& message) override
    {
        notifiedTab = tab;
        notified = message;
    }
    mutable MyPlaintTextFormatFilter filter;
    MyTabFrameBase* selected = nullptr;
    MyTabFrameBase* notifiedTab = nullptr;
    wxString notified;
};

// Builds a whole device independent bitmap in memory: a 40-byte header followed by the pixels. Two
// pixels of 3 bytes make 6 bytes a row, padded to 8, so two rows take 16 bytes and the block is 56
// bytes long. The pixels stay zero, which is black.
std::vector<uint8_t> SmallDib()
{
    // 2x2, 24 bits, rows padded to 8 bytes.
    std::vector<uint8_t> dib(40 + 16, 0);
    // Writes the value with its low byte first, as the header expects whatever the byte order of
    // the machine: 40 becomes 40, 0, 0, 0.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = uint8_t(v >> (8 * i));
    };
    // Header size, then width and height, one plane, 24 bits a pixel and 16 bytes of pixels.
    // Planes and depth are 16-bit fields, so setting their low byte is enough while the rest of
    // the block is zero.
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 24;
    put32(20, 16);
    return dib;
}

// Gives each test its own folder, settings and tab host. No window exists until the test calls
// Start(), so settings, theme or language that the tab should see from the beginning have to be
// set before that call.
class SnippetEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 2);
        m_config->Write("/Tab/2/type", 2);
        m_config->Write("/Options/Backup/SnippetsBackupPath", wxString::FromUTF8(m_dir.File("backups")));
        // Where a tab's store lives. A test that wants a second store changes this path before it
        // adds the second tab.
        host.databasePath = wxString::FromUTF8(m_dir.File("data/mine.sdb"));
        host.active = true;
        SetLiveOptions(&host.live);
    }
    // The order matters: the window goes first because its tabs still use the host, the live
    // options and the settings. `wxConfigBase::Set` hands back the previously installed object,
    // which the caller then owns and deletes. The theme is global, so it is put back to light for
    // the next test. `frame` may already be null when a test closed the window itself.
    void TearDown() override
    {
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
        SetCurrentUiTheme(UiTheme(false));
    }

    // Makes a snippet tab the way the program does, through the factory, and starts it. `group` is
    // the settings path of the tab, such as "/Tab/1". The frame must already have its sizer. The
    // result is null when the factory made nothing or a tab of another kind, and then the host's
    // list is left as it was.
    SNFrame* AddTab(const wxString& group)
    {
        MyTabFrameBase* made = CreateTabPanel(MyTabFrameBase::MFB_SN, frame, group, wxID_ANY, host);
        auto* snippets = dynamic_cast<SNFrame*>(made);
        if (snippets) {
            frame->GetSizer()->Add(snippets, 1, wxEXPAND);
            snippets->ApplyInterfaceSettings(false);
            snippets->StartWork();
            host.tabs.push_back(snippets);
        }
        return snippets;
    }

    // Opens the window with its first tab. A failed ASSERT in here leaves Start() alone, not the
    // calling test. It can run again in the same test after the old frame is destroyed and
    // `host.tabs` is emptied; settings and store path are kept, so this acts as a restart of the
    // program.
    void Start()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(420, 460));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        tab = AddTab("/Tab/1");
        ASSERT_NE(tab, nullptr);
        host.current = tab;
        frame->Show();
        frame->Layout();
        // Mapped before any editor opens, so it cannot come up over one.
        ASSERT_TRUE(testsupport::WaitPainted(frame));
        ASSERT_TRUE(tab->IsDatabaseOpen());
    }

    // Saves a new item straight through the provider, past the tree and the dialogs, and returns
    // the id read after the save. The position puts it behind its siblings: under a parent with
    // two children it gets 3. A test that then looks the item up in the tree calls Refill() first.
    int64_t Store(int type, const wxString& name, const wxString& data, int64_t pid = 0)
    {
        SNDataPtr item = CreateSnippetData(type);
        item->name = name;
        item->data = data;
        item->pid = pid;
        item->pos = 1 + tab->GetProvider()->GetCountChildForId(pid);
        EXPECT_TRUE(tab->GetProvider()->SaveSnippetData(item));
        return item->id;
    }
    // The same for a clip at the top level. The cast relies on `CreateSnippetData` making an
    // `SNDataClip` for `SNT_CLIP`. The item shares the clip passed in rather than holding a copy
    // made here.
    int64_t StoreClip(const wxString& name, const MCContentDataBasePtr& clip, const wxString& description)
    {
        SNDataPtr item = CreateSnippetData(SNT_CLIP);
        item->name = name;
        item->description = description;
        static_cast<SNDataClip*>(item.get())->clip = clip;
        item->pid = 0;
        item->pos = 1 + tab->GetProvider()->GetCountChildForId(0);
        EXPECT_TRUE(tab->GetProvider()->SaveSnippetData(item));
        return item->id;
    }
    // Clearing the filter fills the tree again from the store, which brings in items that were
    // saved directly through the provider.
    void Refill() { tab->ClearFilter(); }
    // Top-level windows go at idle time.
    bool EditorGone(int64_t id)
    {
        // Destroying a top-level window just queues it for deletion. Each round therefore forces
        // an idle pass, which empties that queue, before it asks for the editor again.
        return PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return tab->FindEditor(id) == nullptr;
        });
    }

    // Another program replaces the store's file with one item of its own.
    void ReplaceFromOutside()
    {
        // The new file is built next to the store and then renamed over it, so the tab finds
        // either the old file or the complete new one, not a half-written database.
        const wxString path = tab->GetDatabasePath();
        const wxString outside = path + ".outside";
        {
            // The inner block ends the connection's life before the rename, so the file is closed
            // when it takes the store's place.
            wxSQLite3::Database db;
            db.Open(outside);
            db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                             "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                             "default '',data TEXT not null default '',description TEXT not null default '');");
            // As the first row of a new table it gets id 1. A test that stored its own first item
            // under the same id can therefore ask for that id after a reload and see whose version
            // it gets.
            db.ExecuteUpdate("INSERT INTO common (pid, pos, type, name, data) VALUES (0, 1, 2, 'theirs', 'outside')");
            db.Close();
        }
        ASSERT_TRUE(wxRenameFile(outside, path, true));
    }

    // The notice strip of the tab as the user reads it.
    wxString Notice() const
    {
        // A hidden bar counts as no notice whatever message it still holds, so a test can wait for
        // the text to become empty.
        const NoticeBar* bar = tab->GetNoticeBar();
        return bar->IsShown() ? bar->GetMessage() : wxString();
    }

    // Opens the editor the way the tab does and finds it again by the item's id. The result is
    // null when no editor opened or it is of another class than `T`. Errors shown from now on land
    // in `errors` instead of a box that would wait for a click; errors raised during the opening
    // itself are not collected.
    template <typename T> T* Open(int64_t id, bool justAdded)
    {
        tab->EditStringHelper(tab->GetProvider()->GetSnippetData(id), justAdded);
        auto* editor = dynamic_cast<T*>(tab->FindEditor(id));
        if (editor)
            editor->SetShowError([this](const wxString& message) { errors.push_back(message); });
        return editor;
    }

    // Declared first and so destroyed last: the folder is still there while the other members go.
    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    EditorTabHost host;
    wxFrame* frame = nullptr;
    SNFrame* tab = nullptr;
    // Messages the editors wanted to show, in order, over the whole test. It is not emptied
    // between editors.
    std::vector<wxString> errors;
};

// One row of the table: an item as stored, how it is opened, and what the editor and the store
// must hold afterwards.
struct TextCase
{
    const char* what;
    int type;
    wxString data;
    // True opens the item as one just created, the state in which an empty item is filled from the
    // clipboard.
    bool justAdded;
    // Covers two things that go together: the panel is in rich mode, and the invert box exists.
    bool richEditor;
    wxString shown;        // the editor's plain text (contained in it)
    bool notice;           // the editor explains how it shows the content
    bool editable;
    // The stored data after opening and before any save. It differs from `data` in the just-added
    // row, where the clipboard text is stored at once.
    wxString storedAfterOpen;
    // False means that the data is not compared after the save, not that it has to change.
    bool dataKeptOnSave;   // Save with a new title leaves the data as stored
};

// Rich text with `n` short paragraphs; for 2 it is `{\rtf1\ansi line\par line\par }`. With the
// 2500 used below it comes to 22513 characters (12 + 2500 * 9 + 1), which the test expects to open
// in the plain editor.
wxString ManyParagraphs(int n)
{
    wxString rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < n; ++i)
        rtf += "line\\par ";
    return rtf + "}";
}

// Each row goes through the same steps: store, open, compare, change the title, save, wait for the
// window to go. Opening and saving are checked apart, so an editor that alters the data just by
// showing it is caught before the save could hide it.
TEST_F(SnippetEditors, TextEditorsOnExistingEmptyDamagedAndLargeItems)
{
    Start();
    const wxString valid = "{\\rtf1\\ansi {\\b bold} text\\par}";
    // Two groups are opened and neither is closed, so the text breaks off inside the bold group.
    const wxString damaged = "{\\rtf1\\ansi {\\b bold";
    const wxString large = ManyParagraphs(2500);
    const TextCase cases[] = {
        {"plain text", SNT_TEXT, "hello", false, false, "hello", false, true, "hello", false},
        {"existing empty text stays empty", SNT_TEXT, "", false, false, "", false, true, "", false},
        {"new text takes the clipboard", SNT_TEXT, "", true, false, "from clipboard", false, true, "from clipboard",
         false},
        {"rich text", SNT_RTF, valid, false, true, "bold text", false, true, valid, false},
        {"damaged rich text", SNT_RTF, damaged, false, true, "bold", true, false, damaged, true},
        {"rich item holding plain words", SNT_RTF, "just words", false, true, "just words", false, true,
         "just words", false},
        {"rich text past the rich editor", SNT_RTF, large, false, false, "line\nline", true, true, large, true},
        {"existing empty rich text stays empty", SNT_RTF, "", false, true, "", false, true, "", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled again for every row, also those that must ignore it. An editor that takes the
        // clipboard without being asked would show this text where the stored or empty content
        // belongs.
        ASSERT_TRUE(SetClipboardText("from clipboard"));
        const int64_t id = Store(c.type, "item", c.data);
        SNEdit* editor = Open<SNEdit>(id, c.justAdded);
        ASSERT_NE(editor, nullptr);
        MyRTFCtrl* panel = editor->GetEditorPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->IsRich(), c.richEditor);
        // Looks for a part of the text because the rich editor may end it with a line break of its
        // own.
        EXPECT_TRUE(panel->GetText(false).Contains(c.shown)) << panel->GetText(false).Left(80);
        // Every string contains the empty one, so the check above proves nothing for the empty
        // rows; they need this exact comparison.
        if (c.shown.empty()) {
            EXPECT_TRUE(panel->GetText(false).empty());
        }
        EXPECT_EQ(!editor->GetNotice().empty(), c.notice) << editor->GetNotice();
        EXPECT_EQ(panel->GetEditorText()->IsEditable(), c.editable);
        EXPECT_EQ(editor->GetInvertBox() != nullptr, c.richEditor);
        EXPECT_EQ(tab->GetProvider()->GetSnippetFieldText(id, "data"), c.storedAfterOpen);

        // The text is left alone and just the title changes. For the damaged and the large item
        // the editor shows less than is stored, so writing the shown text back would lose the
        // original rich text.
        editor->GetTitleField()->SetValue("renamed");
        ASSERT_TRUE(editor->Save());
        EXPECT_EQ(tab->GetProvider()->GetSnippetFieldText(id, "name"), "renamed");
        if (c.dataKeptOnSave) {
            EXPECT_EQ(tab->GetProvider()->GetSnippetFieldText(id, "data"), c.data);
        }
        EXPECT_TRUE(EditorGone(id)) << "Save closes the editor";
    }
}

// The clip counterpart of the text test. The editors are closed without saving, so what the store
// holds afterwards comes from the opening alone.
TEST_F(SnippetEditors, ClipEditorsOnExistingEmptyAndDamagedItems)
{
    Start();
    auto withText = std::make_shared<MCContentDataBase>();
    withText->AddTextFormat("stored text");
    auto withDib = std::make_shared<MCContentDataBase>();
    const std::vector<uint8_t> dib = SmallDib();
    withDib->AddFormat(std::make_shared<MCFormatData>(CF_DIB, dib.data(), dib.size()));
    // A header that claims more than the block holds, and a file list whose
    // offset points past its end.
    auto damaged = std::make_shared<MCContentDataBase>();
    // 44 bytes keep the 40-byte header and 4 of the 16 pixel bytes it announces. A reader that
    // trusts the header would run past the end of the block.
    damaged->AddFormat(std::make_shared<MCFormatData>(CF_DIB, dib.data(), size_t(44)));
    // The first four bytes are the offset of the file names, here 200 in a block of 20 bytes.
    const uint8_t badDrop[20] = {200, 0, 0, 0};
    auto badFiles = std::make_shared<MCContentDataBase>();
    badFiles->AddFormat(std::make_shared<MCFormatData>(CF_HDROP, badDrop, sizeof badDrop));

    struct ClipCase
    {
        const char* what;
        MCContentDataBasePtr clip;
        bool justAdded;
        wxString preview;
        bool picture;
        // Number of formats in the stored clip. It tells an empty clip that stayed empty (0) from
        // one that was filled from the clipboard (1).
        size_t formatsAfterOpen;
    };
    const ClipCase cases[] = {
        {"text clip", withText, false, "stored text", false, 1},
        {"picture clip", withDib, false, "Image 2x2", true, 1},
        {"damaged picture", damaged, false, "", false, 1},
        {"file list past its block", badFiles, false, "List of copied files:", false, 1},
        {"existing empty clip stays empty", std::make_shared<MCContentDataBase>(), false, "", false, 0},
        {"new clip takes the clipboard", std::make_shared<MCContentDataBase>(), true, "from clipboard", false, 1},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetClipboardText("from clipboard"));
        const int64_t id = StoreClip("clip", c.clip, "kept description");
        SNEditClip* editor = Open<SNEditClip>(id, c.justAdded);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->GetPreviewText().StartsWith(c.preview)) << editor->GetPreviewText();
        // Every text starts with the empty string, so the rows without a preview need their own
        // check.
        if (c.preview.empty()) {
            EXPECT_TRUE(editor->GetPreviewText().empty());
        }
        EXPECT_EQ(editor->GetPicture()->IsShown(), c.picture);
        // Asks the provider for the item instead of looking at the editor's fields, so the checks
        // below see what was really stored.
        const SNDataPtr stored = tab->GetProvider()->GetSnippetData(id);
        auto* storedClip = dynamic_cast<SNDataClip*>(stored.get());
        ASSERT_NE(storedClip, nullptr);
        EXPECT_EQ(storedClip->clip->formats.size(), c.formatsAfterOpen);
        if (c.justAdded) {
            EXPECT_TRUE(storedClip->description.StartsWith("from clipboard")) << "stored at once with the preview";
        } else {
            EXPECT_EQ(editor->GetDescriptionEditor()->GetText(false), "kept description");
        }
        editor->Destroy();
        EXPECT_TRUE(EditorGone(id));
    }
}

// The description starts out equal to the clip's text, so the first replacement renews both. Once
// the user has typed something else there, the second replacement changes the preview and leaves
// the description as it is.
TEST_F(SnippetEditors, ReplaceFromClipboardFollowsAnUntouchedDescriptionOnly)
{
    Start();
    auto clip = std::make_shared<MCContentDataBase>();
    clip->AddTextFormat("old text");
    const int64_t id = StoreClip("clip", clip, "old text");
    SNEditClip* editor = Open<SNEditClip>(id, false);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SetClipboardText("new text"));
    editor->ReplaceFromClipboard();
    EXPECT_EQ(editor->GetPreviewText(), "new text");
    EXPECT_EQ(editor->GetDescriptionEditor()->GetText(false), "new text");

    editor->GetDescriptionEditor()->SetText("typed by the user");
    ASSERT_TRUE(SetClipboardText("newer text"));
    editor->ReplaceFromClipboard();
    EXPECT_EQ(editor->GetPreviewText(), "newer text");
    EXPECT_EQ(editor->GetDescriptionEditor()->GetText(false), "typed by the user");
    editor->Destroy();
    ASSERT_TRUE(EditorGone(id));
    // The pointer returned by `GetSnippetData` lives until the end of the full expression, which
    // keeps the clip alive while its text is read.
    EXPECT_EQ(GetClipText(*dynamic_cast<SNDataClip*>(tab->GetProvider()->GetSnippetData(id).get())->clip),
              "old text")
        << "closing without Save stores nothing";
}

// Two ways to lose the target of a save: the item is deleted, or the store is loaded again under
// the editor. In both the save must fail with its own reason and write nothing.
TEST_F(SnippetEditors, SaveIsRefusedOnceTheItemOrItsStoreIsOutOfReach)
{
    Start();
    const int64_t a = Store(SNT_TEXT, "a", "first");
    const int64_t b = Store(SNT_TEXT, "b", "second");
    SNEdit* editorA = Open<SNEdit>(a, false);
    ASSERT_NE(editorA, nullptr);
    editorA->GetEditorPanel()->SetText("edited a");
    // Deleted through the provider and not with the tab's Delete command, which would close the
    // editor along with the item.
    ASSERT_TRUE(tab->GetProvider()->DeleteSnippet(a));
    EXPECT_FALSE(editorA->Save());
    EXPECT_EQ(editorA->LastSaveBlock(), snedit::SaveBlock::ItemDeleted);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(tab->FindEditor(a), editorA) << "the window stays open with its text";
    EXPECT_EQ(editorA->GetEditorPanel()->GetText(false), "edited a");
    EXPECT_FALSE(tab->GetProvider()->HasSnippet(a)) << "nothing was stored back";

    SNEdit* editorB = Open<SNEdit>(b, false);
    ASSERT_NE(editorB, nullptr);
    editorB->GetEditorPanel()->SetText("edited b");
    tab->LoadDatabase(wxString()); // a reload, lock or restore loads the store again
    EXPECT_FALSE(editorB->Save());
    EXPECT_EQ(editorB->LastSaveBlock(), snedit::SaveBlock::StoreChanged);
    // Item b still exists after the reload with its old text, so the refusal comes from the
    // changed store and not from a deleted item.
    EXPECT_EQ(tab->GetProvider()->GetSnippetFieldText(b, "data"), "second");
    // A refused save leaves the windows open, so the test has to close both itself.
    editorA->Destroy();
    editorB->Destroy();
}

TEST_F(SnippetEditors, AnOutsideReplacementWhileEditingLeavesTheEditInAConflictFile)
{
    Start();
    const int64_t id = Store(SNT_TEXT, "note", "before");
    // Puts the item into the file first, so the edit made later is the one change that competes
    // with the outside version.
    ASSERT_TRUE(tab->GetProvider()->SaveDatabase());
    SNEdit* editor = Open<SNEdit>(id, false);
    ASSERT_NE(editor, nullptr);

    const wxString path = tab->GetDatabasePath();
    ReplaceFromOutside();
    // Calls the timer's handler directly, so the test does not depend on when the real timer
    // fires.
    tab->GetProvider()->OnTimerReload();
    EXPECT_TRUE(tab->GetProvider()->IsReloadPending()) << "no reload while an editor is open";

    editor->GetEditorPanel()->SetText("edited while replaced");
    // Saving the editor succeeds because it stores into the open store. The clash with the
    // replaced file shows up when the database itself is written, and that is when the conflict
    // file appears.
    ASSERT_TRUE(editor->Save());
    tab->GetProvider()->SaveDatabase();

    wxSQLite3::Database theirs;
    theirs.Open(path);
    EXPECT_EQ(theirs.ExecuteScalar("SELECT count(*) FROM common WHERE data = 'outside'"), 1) << "theirs is kept";
    theirs.Close();
    wxArrayString files;
    // With `wxDIR_FILES` alone the search stays in this folder and does not go into subfolders.
    wxDir::GetAllFiles(wxFileName(path).GetPath(), &files, "*.conflict.sdb", wxDIR_FILES);
    ASSERT_EQ(files.size(), 1u);
    wxSQLite3::Database mine;
    mine.Open(files[0]);
    EXPECT_EQ(mine.ExecuteScalar("SELECT count(*) FROM common WHERE data = 'edited while replaced'"), 1);
    mine.Close();
    // The window says where the edit went and how to get it back.
    EXPECT_TRUE(Notice().Contains(files[0])) << Notice();
    EXPECT_TRUE(Notice().Contains("File > Restore")) << Notice();

    // Once the editor is closed, the next outside change is reloaded: the
    // tab shows the file as it now is, and the old conflict notice goes.
    ASSERT_TRUE(testsupport::DestroyAndWait(editor));
    ASSERT_FALSE(tab->HasOpenEditors());
    ReplaceFromOutside();
    tab->GetProvider()->OnTimerReload();
    // Three things have to settle: no reload is waiting, the store has finished its work and the
    // notice strip is gone. Waiting for one of them could end too early.
    EXPECT_TRUE(PumpUntil(
        [&] { return !tab->GetProvider()->IsReloadPending() && !tab->IsStoreBusy() && Notice().empty(); }))
        << "still told: " << Notice();
    EXPECT_EQ(tab->GetSnTree()->GetCount(), 2u) << "the file as it now is: theirs under the hidden root";
}

// Runs the program's life three times on the same settings and store: the first session ends in a
// conflict, the second reports it, the third must be silent.
TEST_F(SnippetEditors, ChangesSetAsideAtQuitAreToldAtTheNextStart)
{
    Start();
    ASSERT_TRUE(tab->GetProvider()->SaveDatabase());
    // Stored after the last write of the database, so at quit this item exists just in the open
    // store and has to be written on the way out, over a file that was replaced meanwhile.
    Store(SNT_TEXT, "mine", "unsaved at quit");
    ReplaceFromOutside();
    // Quit: the tab goes with its window, saving on the way out.
    testsupport::DestroyAndWait(frame);
    frame = nullptr;
    // The host's list still points at tabs that went with the window; it is emptied before Start()
    // adds a new one.
    host.tabs.clear();
    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(m_dir.File("data")), &files, "*.conflict.sdb", wxDIR_FILES);
    ASSERT_EQ(files.size(), 1u);

    Start();
    EXPECT_TRUE(Notice().Contains(files[0])) << Notice();
    EXPECT_TRUE(Notice().Contains("File > Restore")) << Notice();
    // Told once.
    testsupport::DestroyAndWait(frame);
    frame = nullptr;
    host.tabs.clear();
    Start();
    EXPECT_EQ(Notice(), "");
}

// Differs from the conflict test in what happens after the save: the editor is gone before the
// next timer call, so the waiting reload can go ahead. The edit must then survive in the backup,
// and both the notification and the notice strip must say so.
TEST_F(SnippetEditors, AnEditSavedWhileAnOutsideChangeWaitsIsToldToBeInTheBackup)
{
    m_config->Write("/Tab/1/UpdateNotify", true);
    Start();
    const int64_t id = Store(SNT_TEXT, "note", "before");
    ASSERT_TRUE(tab->GetProvider()->SaveDatabase());
    SNEdit* editor = Open<SNEdit>(id, false);
    ASSERT_NE(editor, nullptr);
    ReplaceFromOutside();
    tab->GetProvider()->OnTimerReload();
    ASSERT_TRUE(tab->GetProvider()->IsReloadPending());

    editor->GetEditorPanel()->SetText("saved while the change waits");
    ASSERT_TRUE(editor->Save());
    ASSERT_TRUE(EditorGone(id));
    // The first call found an editor open and left the reload pending. Now that the editor is
    // closed, this one can start it.
    tab->GetProvider()->OnTimerReload();
    // The reload goes on once the store's writer has written the backup.
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsStoreBusy() && !host.notified.empty(); }));

    // Both versions have the same id, so reading this one item shows that the outside file won.
    ASSERT_EQ(tab->GetProvider()->GetSnippetFieldText(id, "data"), "outside") << "the other program's version";
    EXPECT_FALSE(host.notified.Contains("successfully")) << host.notified;
    EXPECT_TRUE(host.notified.Contains("backup")) << host.notified;
    wxArrayString backups;
    // Without flags `GetAllFiles` goes into subfolders too, so the backup is found wherever below
    // the backup folder it was put.
    wxDir::GetAllFiles(wxString::FromUTF8(m_dir.File("backups")), &backups, "*.sdb");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(Notice().Contains(backups[0])) << Notice();
    EXPECT_TRUE(Notice().Contains("File > Restore")) << Notice();
    wxSQLite3::Database kept;
    kept.Open(backups[0]);
    EXPECT_EQ(kept.ExecuteScalar("SELECT count(*) FROM common WHERE data = 'saved while the change waits'"), 1);
    kept.Close();
}

// Sends real key strokes, so it covers the path from the keyboard through the focused text control
// to the save, for plain and rich text and for both Enter keys.
TEST_F(SnippetEditors, CtrlEnterInTheTextSavesBothEditors)
{
    Start();
    struct Case
    {
        const char* what;
        int type;
        int key;
    };
    wxUIActionSimulator sim;
    for (const Case& c : {Case{"text, Ctrl+Enter", SNT_TEXT, WXK_RETURN}, Case{"rich, Ctrl+Enter", SNT_RTF, WXK_RETURN},
                          Case{"text, Ctrl+keypad Enter", SNT_TEXT, WXK_NUMPAD_ENTER}}) {
        SCOPED_TRACE(c.what);
        const int64_t id = Store(c.type, "note", c.type == SNT_RTF ? "{\\rtf1\\ansi before\\par}" : "before");
        SNEdit* editor = Open<SNEdit>(id, false);
        ASSERT_NE(editor, nullptr);
        const bool rich = c.type == SNT_RTF;
        // The row's own description serves as the text, so each round stores something different
        // and a leftover of an earlier round would not match.
        editor->GetEditorPanel()->SetText(rich ? wxString::Format("{\\rtf1\\ansi %s\\par}", c.what) : wxString(c.what));
        wxWindow* text = editor->GetEditorPanel()->GetEditor();
        // The simulator sends keys to whatever window has the focus, so the text control must have
        // it before the key is pressed.
        ASSERT_TRUE(testsupport::FocusInWindow(editor, text));
        sim.Char(c.key, wxMOD_CONTROL);
        // The message reads from the editor, which works because it is evaluated just when the
        // check fails, that is while the window is still there.
        ASSERT_TRUE(EditorGone(id)) << "saved and closed: " << editor->GetEditorPanel()->GetText(false) << " "
                                    << (errors.empty() ? wxString() : errors.back());
        // What a new editor shows of the stored item.
        SNEdit* again = Open<SNEdit>(id, false);
        ASSERT_NE(again, nullptr);
        // The rich editor gives the closing `\par` as one line break. A second one would mean that
        // Ctrl+Enter also typed into the text before it saved.
        EXPECT_EQ(again->GetEditorPanel()->GetText(false), wxString(c.what) + (rich ? "\n" : "")) << "no line break added";
        again->Destroy();
        ASSERT_TRUE(EditorGone(id));
    }
}

// Macro > Date and Time of a text snippet's editor shows each form once,
// in the language of the window: German writes a dot after the day
// ("Donnerstag, 17. Dezember 2026", "Do., 17. Dezember 2026, 21:29:04"),
// which the C library's forms leave out. What an entry inserts gives what
// its label shows.
TEST_F(SnippetEditors, TheDateAndTimeMenuShowsEachFormatOnce)
{
    const struct
    {
        int language;
        int item;
        const char* label; // the item's label, as a pattern
        const char* inserted;
    } cases[] = {
        {wxLANGUAGE_ENGLISH, snedit::kMacroExTimeLongDate, "^EXTIME : [^ ,.]+, [0-9]{2} [^ ,.]+ [0-9]{4}$",
         "{{EXTIME %A, %d %B %Y}}"},
        {wxLANGUAGE_GERMAN, snedit::kMacroExTimeLongDate, "^EXTIME : [^ ,.]+, [0-9]{1,2}\\. [^ ,.]+ [0-9]{4}$",
         "{{EXTIME %A, %-d. %B %Y}}"},
        {wxLANGUAGE_GERMAN, snedit::kMacroExTimeLongC,
         "^EXTIME : [^ ,.]+, [0-9]{1,2}\\. [^ ,.]+ [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}$",
         "{{EXTIME %A, %-d. %B %Y, %X}}"},
        {wxLANGUAGE_GERMAN, snedit::kMacroExTimeC,
         "^EXTIME : [^ ,.]+\\., [0-9]{1,2}\\. [^ ,.]+ [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}$",
         "{{EXTIME %a., %-d. %B %Y, %X}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inserted);
        // Lives until the end of the round, so the locale is taken back after the window that uses
        // it is destroyed and before the next round begins.
        std::unique_ptr<wxLocale> language;
        if (c.language == wxLANGUAGE_GERMAN) {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(language, wxLANGUAGE_GERMAN));
        }
        // Comes after the language is installed, so that the tab and the editor's menu are made in
        // it.
        Start();
        const int64_t id = Store(SNT_TEXT, "note", "");
        SNEdit* editor = Open<SNEdit>(id, false);
        ASSERT_NE(editor, nullptr);
        // Menus are found by position: the second one in the bar, and its first entry, which must
        // have a submenu. Another order of the menus would need a change here.
        wxMenu* macro = editor->GetMenuBar()->GetMenu(1);
        wxMenu* dateTime = macro->FindItemByPosition(0)->GetSubMenu();
        ASSERT_NE(dateTime, nullptr);
        std::set<wxString> labels;
        for (size_t i = 0; i < dateTime->GetMenuItemCount(); ++i) {
            const wxString label = dateTime->FindItemByPosition(i)->GetItemLabelText();
            // `insert` reports false in `second` when the label is already in the set, which is
            // how a format shown twice is found.
            EXPECT_TRUE(labels.insert(label).second) << "shown twice: " << label;
        }
        EXPECT_EQ(labels.size(), 8u);
        const wxString label = dateTime->FindItem(c.item)->GetItemLabelText();
        EXPECT_TRUE(wxRegEx(c.label).Matches(label)) << label;
        // Emptied first, so that the whole text afterwards is what the menu entry inserted.
        editor->GetEditorPanel()->SetText(wxString());
        wxCommandEvent chosen(wxEVT_MENU, c.item);
        editor->GetEventHandler()->ProcessEvent(chosen);
        EXPECT_EQ(editor->GetEditorPanel()->GetText(false), c.inserted);
        // The next language's tab and editor are made afresh.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        host.tabs.clear();
    }
}

// Follows the Add command from the clipboard through the new item dialog to the opened editor,
// then checks that the window is large enough for its contents.
TEST_F(SnippetEditors, AddOpensTheRichEditorWithRoomForThePreview)
{
    Start();
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes over the data object, so it is not deleted here. A random number from 5
    // to 5 can just be 5, which makes the expanded preview predictable.
    wxTheClipboard->SetData(new wxTextDataObject("first line {{RANDOM 5, 5}}\nsecond line\nthird line"));
    wxTheClipboard->Close();
    // Takes the place of the modal dialog: it fills in the fields as a user would and returns the
    // id of the Save button.
    tab->SetRunNewItemDialog([](SNNewItem& dialog) {
        dialog.GetTitleField()->SetValue("added");
        dialog.GetTypeButton(SNT_RTF)->SetValue(true);
        return int(wxID_SAVE);
    });
    wxCommandEvent add(wxEVT_MENU, sncmd::Add);
    tab->GetEventHandler()->ProcessEvent(add);
    // Add selects the new item in the tree, and this is how the test learns its id.
    const wxTreeItemId selected = tab->GetSnTree()->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    const int64_t id = tab->GetSnTree()->GetMyItemData(selected)->id;
    auto* editor = dynamic_cast<SNEdit*>(tab->FindEditor(id));
    ASSERT_NE(editor, nullptr);
    // Sizes are compared after the window is shown and painted, when its layout has settled.
    ASSERT_TRUE(PumpUntil([&] { return editor->IsShownOnScreen(); }));
    ASSERT_TRUE(testsupport::WaitPainted(editor));
    const wxSize size = editor->GetSize();
    EXPECT_GE(size.y, editor->GetMinSize().y) << size.x << "x" << size.y;
    EXPECT_GE(size.x, editor->GetMinSize().x) << size.x << "x" << size.y;
    const int line = editor->GetPreview()->GetCharHeight();
    EXPECT_GE(editor->GetPreview()->GetClientSize().y, 3 * line) << "three lines of preview at least";
    EXPECT_EQ(editor->GetPreview()->GetText(false), "first line 5\nsecond line\nthird line");
    wxTheClipboard->Clear();
    editor->Destroy();
}

TEST_F(SnippetEditors, DeleteClosesTheItemsEditorButNotThoseInsideADeletedFolder)
{
    Start();
    const int64_t folder = Store(SNT_FOLDER, "folder", "");
    const int64_t inside = Store(SNT_TEXT, "inside", "x", folder);
    const int64_t single = Store(SNT_TEXT, "single", "y");
    Refill();
    SNEdit* insideEditor = Open<SNEdit>(inside, false);
    SNEdit* singleEditor = Open<SNEdit>(single, false);
    ASSERT_TRUE(insideEditor && singleEditor);
    int asked = 0;
    int answer = wxCANCEL;
    // The answer is captured by reference, so the same handler says Cancel first and OK once the
    // variable is changed.
    tab->SetMessageBox([&](const wxString&, const wxString&, long) {
        ++asked;
        return answer;
    });
    SNTreeCtrl* tree = tab->GetSnTree();
    // Delete works on the focused item, so the focus is set by hand; selecting alone is not what
    // the command goes by.
    tree->SetFocusedItem(tree->FindItemById(single));
    tab->ItemCommands().DeleteFocused();
    EXPECT_TRUE(tab->GetProvider()->HasSnippet(single)) << "Cancel keeps it";
    answer = wxOK;
    tab->ItemCommands().DeleteFocused();
    // One question for each of the two tries, the cancelled one included.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(tab->GetProvider()->HasSnippet(single));
    EXPECT_FALSE(tree->FindItemById(single).IsOk());
    EXPECT_EQ(tab->FindEditor(single), nullptr);

    tree->SetFocusedItem(tree->FindItemById(folder));
    // `answer` is still OK here. Deleting the folder takes the item inside along, while the editor
    // of that item is left open and its save is refused.
    tab->ItemCommands().DeleteFocused();
    EXPECT_FALSE(tab->GetProvider()->HasSnippet(inside));
    EXPECT_EQ(tab->FindEditor(inside), insideEditor) << "editors of items inside stay open";
    EXPECT_FALSE(insideEditor->Save()) << "but cannot save into a deleted item";
    insideEditor->Destroy();
}

// The question a user gets on Delete: its caption fits and it shows the
// question icon; Cancel keeps the snippet.
TEST_F(SnippetEditors, DeleteAsksInABoxWideEnoughForItsCaption)
{
    Start();
    const int64_t single = Store(SNT_TEXT, "single", "y");
    Refill();
    SNTreeCtrl* tree = tab->GetSnTree();
    tree->SetFocusedItem(tree->FindItemById(single));
    // Set up before the command, because the box is modal and `DeleteFocused` does not return
    // until it is answered. The watch notes how the real box looks and answers it with Cancel.
    kittest::BoxWatch watch("", wxID_CANCEL);
    tab->ItemCommands().DeleteFocused();
    EXPECT_FALSE(watch.seen.title.empty());
    EXPECT_TRUE(watch.seen.icon);
    EXPECT_GT(watch.seen.rect.width, watch.seen.titleWidth + 100);
    EXPECT_TRUE(tab->GetProvider()->HasSnippet(single));
}

// The custom date format of a text snippet's editor (Macro > Date and Time
// > Custom format) lists its codes in the language of the window: in German
// every line but the codes is German, the ranges keep their en dashes.
TEST_F(SnippetEditors, TheCustomDateFormatListsItsCodesInTheWindowsLanguage)
{
    const struct
    {
        int language;
        const char* first;  // the first line, as the dialog shows it
        const char* range;  // a line with a range
        const char* format; // the format it starts with: the language's date and time
        const char* result; // what it shows of now, as a pattern
    } cases[] = {
        {wxLANGUAGE_ENGLISH, "%a\tAbbreviated weekday name", "%d\tDay of the month as a decimal number (01 \u2013 31)",
         "%c", "[0-9]{4}"},
        {wxLANGUAGE_GERMAN, "%a\tAbgekürzter Name des Wochentags", "%d\tTag des Monats als Dezimalzahl (01 \u2013 31)",
         "%a., %-d. %B %Y, %X", "^[^ ,.]+\\., [0-9]{1,2}\\. [^ ,.]+ [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}$"},
    };
    // Filled by the English round and compared with in the German one, so English has to stay the
    // first row of the table.
    std::vector<wxString> english;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language == wxLANGUAGE_GERMAN ? "German" : "English");
        std::unique_ptr<wxLocale> language;
        if (c.language == wxLANGUAGE_GERMAN) {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(language, wxLANGUAGE_GERMAN));
        }
        Start();
        SNEdit* editor = Open<SNEdit>(Store(SNT_TEXT, "dated", "today"), false);
        ASSERT_NE(editor, nullptr);
        wxString codes, format, shown;
        // Replaces the modal dialog: copies what it shows and cancels, so nothing is inserted into
        // the text.
        editor->SetRunExTimeDialog([&](ExTimeDlg& dialog) {
            codes = dialog.HelpText()->GetValue();
            format = dialog.FormatText()->GetValue();
            shown = dialog.ResultLabel()->GetLabelText();
            return int(wxID_CANCEL);
        });
        // The menu's command, as the item sends it.
        wxCommandEvent chosen(wxEVT_MENU, snedit::kMacroExTimeCustom);
        chosen.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(chosen);
        // The null character as escape turns escaping off, so a backslash in the list would stay
        // as it is. The line break at the end of the text yields a last empty element, which is
        // counted below.
        const wxArrayString split = wxSplit(codes, '\n', '\0');
        const std::vector<wxString> lines(split.begin(), split.end());
        ASSERT_EQ(lines.size(), 25u) << codes;  // 23 codes, a blank line, the end
        EXPECT_EQ(lines[0], wxString::FromUTF8(c.first));
        EXPECT_EQ(lines[5], wxString::FromUTF8(c.range));
        EXPECT_EQ(format, c.format);
        EXPECT_TRUE(wxRegEx(c.result).Matches(shown)) << shown;
        // The next language's tab and editor are made afresh.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        host.tabs.clear();
        if (english.empty()) {
            english = lines;
            continue;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].empty()) {
                // The part before the tab is the code itself and the same in both languages, so
                // just the explanation after it is compared. Both lists have 25 lines, so equal
                // indexes mean the same code.
                EXPECT_NE(lines[i].AfterFirst('\t'), english[i].AfterFirst('\t')) << "left in English: " << lines[i];
            }
        }
    }
}

TEST_F(SnippetEditors, CopyToTheOtherTabSelectsTheCopyThere)
{
    Start();
    // Changed before the second tab is made, so that it opens a store of its own. With the same
    // path, the copy would have no other database to go to.
    host.databasePath = wxString::FromUTF8(m_dir.File("data/other.sdb"));
    SNFrame* other = AddTab("/Tab/2");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetProvider(), tab->GetProvider());
    const int64_t folder = Store(SNT_FOLDER, "to copy", "");
    Store(SNT_TEXT, "child", "inside", folder);
    Refill();
    SNTreeCtrl* tree = tab->GetSnTree();
    tree->SetFocusedItem(tree->FindItemById(folder));
    ASSERT_TRUE(tab->ItemCommands().CopyFocusedToOtherDatabase());
    EXPECT_EQ(host.selected, other);
    const wxTreeItemId copy = other->GetSnTree()->GetSelection();
    ASSERT_TRUE(copy.IsOk());
    EXPECT_EQ(other->GetSnTree()->GetItemText(copy), "to copy");
    // The count of one shows that the folder was copied together with the item inside it.
    EXPECT_EQ(other->GetSnTree()->GetChildrenCount(copy), 1u);
}

// Sorts twice, first storing the order and then not, and refills the tree after each sort. The
// refill tells the two apart, since it shows the order that the store holds.
TEST_F(SnippetEditors, SortByNameDescendingFoldersFirstStoresTheOrder)
{
    Start();
    const int64_t b = Store(SNT_TEXT, "b", "");
    Store(SNT_FOLDER, "Zeta", "");
    Store(SNT_TEXT, "A", "");
    Store(SNT_TEXT, "c", "");
    Refill();
    SNTreeCtrl* tree = tab->GetSnTree();
    tree->SelectItem(tree->FindItemById(b));
    tab->SetRunSortDialog([](SNSortDialog& dialog) {
        EXPECT_FALSE(dialog.GetFolderContents()->IsEnabled()) << "a text is selected";
        dialog.GetDescending()->SetValue(true);
        dialog.GetFoldersFirst()->SetValue(true);
        return int(wxID_OK);
    });
    tab->ItemCommands().SortItems();
    // Reads the top level of the tree from first to last. Items inside folders are not listed.
    auto names = [&] {
        std::vector<wxString> out;
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = tree->GetRootItem();
        for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie))
            out.push_back(tree->GetItemText(c));
        return out;
    };
    // The folder comes first although its name is also the last in the alphabet; then the texts
    // run backwards.
    const std::vector<wxString> wanted{"Zeta", "c", "b", "A"};
    EXPECT_EQ(names(), wanted);
    Refill();
    EXPECT_EQ(names(), wanted) << "stored, so a refill shows the same order";

    tab->SetRunSortDialog([](SNSortDialog& dialog) {
        dialog.GetDoNotSave()->SetValue(true);
        return int(wxID_OK);
    });
    tab->ItemCommands().SortItems();
    // Here neither descending nor folders first is set, so folder and texts are mixed. Upper and
    // lower case count as the same: by character code "Zeta" would come before "b".
    EXPECT_EQ(names(), (std::vector<wxString>{"A", "b", "c", "Zeta"}));
    Refill();
    EXPECT_EQ(names(), wanted) << "not stored: the refill shows the stored order";
}

// The tab passed with the notification is what a click on it would select, so it has to be the tab
// that was reloaded.
TEST_F(SnippetEditors, AReloadNotifiesWithTheTabThatAClickSelects)
{
    m_config->Write("/Tab/1/UpdateNotify", true);
    Start();
    // Nothing unsaved: the plain update notice.
    ASSERT_TRUE(tab->GetProvider()->SaveDatabase());
    tab->ReloadDatabase();
    EXPECT_TRUE(PumpUntil([&] { return host.notifiedTab != nullptr; }));
    EXPECT_EQ(host.notifiedTab, tab);
    EXPECT_TRUE(host.notified.Contains("updated")) << host.notified;
}

// Runs the fixture once for each theme; the parameter is true for dark.
class SnippetEditorShots : public SnippetEditors, public ::testing::WithParamInterface<bool>
{
protected:
    // Shows the window, saves its picture under a name that ends in the theme, and checks one
    // pixel of the background. A failed ASSERT leaves this helper alone and the calling test goes
    // on.
    void Shoot(const std::string& name, wxTopLevelWindow* window, wxWindow* background)
    {
        window->Show();
        // The picture is taken from the screen, so a window lying on top would be in it.
        window->Raise();
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(window));
        const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(window));
        ASSERT_TRUE(shot.Ok());
        shot.Save(name + (GetParam() ? "-dark" : "-light"));
        // The window is painted in the theme's background next to its buttons.
        const platform::ScreenRect r = kittest::ScreenRectOf(background);
        // Samples a point 4 pixels in from the lower left corner: with the top at 100 and a height
        // of 300 that is row 396.
        EXPECT_EQ(shot.At(r.x + 4, r.y + r.height - 4), GetUiTheme().WindowBackground);
    }
};

TEST_P(SnippetEditorShots, BothEditorsAndTheSortDialog)
{
    // Set before Start(), so the windows are created in this theme. TearDown puts the light one
    // back.
    SetCurrentUiTheme(UiTheme(GetParam()));
    Start();
    // Braces are special in rich text, so those of the macro are escaped; the editor shows them as
    // a plain `{{DATE}}`, in bold.
    const int64_t rich = Store(SNT_RTF, "Greeting", "{\\rtf1\\ansi Hello {\\b \\{\\{DATE\\}\\}} and welcome\\par}");
    SNEdit* editor = Open<SNEdit>(rich, false);
    ASSERT_NE(editor, nullptr);
    Shoot("snippet-editor", editor, editor->GetPanel());
    EXPECT_TRUE(editor->GetEditorPanel()->GetText(false).Contains("{{DATE}}"));
    EXPECT_FALSE(editor->GetPreview()->GetText(false).Contains("{{DATE}}")) << "the preview expands macros";
    EXPECT_TRUE(editor->GetPreview()->GetText(false).StartsWith("Hello "));
    editor->Destroy();

    auto clip = std::make_shared<MCContentDataBase>();
    clip->AddTextFormat("A stored clip\nwith two lines");
    const int64_t clipId = StoreClip("Stored clip", clip, "A stored clip");
    SNEditClip* clipEditor = Open<SNEditClip>(clipId, false);
    ASSERT_NE(clipEditor, nullptr);
    Shoot("snippet-clip-editor", clipEditor, clipEditor->GetPanel());
    clipEditor->Destroy();

    // Lives on the stack and is shown without being modal, so the test goes on while it is
    // visible. It is hidden again before it goes out of scope.
    SNSortDialog dialog(frame, true);
    Shoot("snippet-sort-dialog", &dialog, &dialog);
    dialog.Hide();
}

// Both values of the flag, with readable names in place of the numbers that gtest would otherwise
// give.
INSTANTIATE_TEST_SUITE_P(Themes, SnippetEditorShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
