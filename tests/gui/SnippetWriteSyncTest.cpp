// The snippet tab's commands that write its store (a backup from the menu,
// the reload after an outside change with its backup, a new password, a
// restore, closing the tab) leave the writing and syncing to the store's
// writer: the GUI thread makes no fsync or fdatasync of its own, and the
// command returns while the writer's syncs are still held back. Every sync
// of this program is seen by the wrappers below; while the gate is shut, a
// sync on any other thread waits until the test opens it.
//
// And what becomes of changes the store's file refuses: the notice of a
// failed save, the quit that puts them into a file of their own, and the
// restore that the notice of another program's change advises.

#include "gui/FakeTabHost.h"
#include "gui/MessageBoxWatch.h"
#include "gui/TestMainWindow.h"

#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetTabRules.h"
#include "db/SQLite.h"
#include "kit/UiThemeSetup.h"
#include "gui/KitShots.h"
#include "core/program/Languages.h"
#include "shell/TabFactory.h"
#include "snippets/SNFrame.h"
#include "kit/MessageBox.h"
#include "kit/MyTreeBase.h"
#include "kit/NoticeBar.h"
#include "kit/ThemedMenus.h"
#include "support/EventWait.h"
#include "support/ImmutableFile.h"
#include "support/NearlyFullDisk.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "tools/PasswordFrame.h"
#include "tools/RestoreBackupWizard.h"
#include "tools/SetPasswordDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

std::mutex g_syncMutex;
std::condition_variable g_gateOpened;
std::thread::id g_guiThread;
bool g_gateShut = false;
int g_guiSyncs = 0;
int g_otherSyncsDone = 0;

int NoteSync(const char* name, int fd)
{
    const bool gui = std::this_thread::get_id() == g_guiThread;
    {
        std::unique_lock<std::mutex> lock(g_syncMutex);
        if (gui) {
            ++g_guiSyncs;
        } else if (g_gateShut) {
            // Bounded, so that a GUI thread that waits for this sync (the
            // fault under test) goes on and the test can say so.
            g_gateOpened.wait_for(lock, 4s, [] { return !g_gateShut; });
        }
    }
    using SyncCall = int (*)(int);
    const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
    const int rc = real(fd);
    if (!gui) {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        ++g_otherSyncsDone;
    }
    return rc;
}

} // namespace

extern "C" int fsync(int fd)
{
    return NoteSync("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return NoteSync("fdatasync", fd);
}

namespace {

// From the start of a command until its outcome: the GUI thread's syncs,
// and whether a sync of another thread had ended when the command returned.
class SyncWatch
{
public:
    explicit SyncWatch(const char* command) : m_command(command)
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        g_guiThread = std::this_thread::get_id();
        g_guiSyncs = 0;
        g_otherSyncsDone = 0;
        g_gateShut = true;
    }
    ~SyncWatch()
    {
        Open();
        std::lock_guard<std::mutex> lock(g_syncMutex);
        g_guiThread = std::thread::id();
        std::printf("[ syncs    ] %s: %d on the GUI thread\n", m_command, g_guiSyncs);
    }
    // Called once the command returned to the event loop.
    void Returned()
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        m_doneAtReturn = g_otherSyncsDone;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(g_syncMutex);
            g_gateShut = false;
        }
        g_gateOpened.notify_all();
    }
    int GuiSyncs() const
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        return g_guiSyncs;
    }
    int OtherSyncs() const
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        return g_otherSyncsDone;
    }
    int DoneAtReturn() const { return m_doneAtReturn; }

private:
    const char* m_command;
    int m_doneAtReturn = -1;
};

int Rows(const wxString& path, const wxString& name, const wxString& key = wxString())
{
    wxSQLite3::Database db;
    db.Open(path, key, SQLITE_OPEN_READONLY);
    return db.ExecuteScalar(wxString::Format("SELECT count(*) FROM common WHERE name = '%s';", name));
}

void WriteStore(const wxString& path, const wxString& name)
{
    if (wxFileExists(path))
        wxRemoveFile(path);
    wxSQLite3::Database db;
    db.Open(path);
    db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                     "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                     "default '',data TEXT not null default '',description TEXT not null default '');");
    db.ExecuteUpdate(wxString::Format("INSERT INTO common(name, data) VALUES ('%s', 'x');", name));
    db.Close();
}

class SnippetWriteSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 2);
        m_backups = wxString::FromUTF8(m_dir.File("backups"));
        m_config->Write("/Options/Backup/SnippetsBackupPath", m_backups);
        ASSERT_TRUE(wxFileName::Mkdir(m_backups, 0700, wxPATH_MKDIR_FULL));
        host.databasePath = wxString::FromUTF8(m_dir.File("store.sdb"));
        WriteStore(host.databasePath, "stored");
        host.active = true;
        SetLiveOptions(&host.live);

        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(420, 460));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = dynamic_cast<SNFrame*>(CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/1", wxID_ANY, host));
        ASSERT_NE(tab, nullptr);
        host.current = tab;
        host.tabs = {tab};
        sizer->Add(tab, 1, wxEXPAND);
        tab->StartWork();
        frame->Show();
        ASSERT_TRUE(tab->IsDatabaseOpen());
        tab->SetMessageBox([this](const wxString& text, const wxString&, long) {
            messages.push_back(text);
            return wxCANCEL;
        });
    }
    void TearDown() override
    {
        if (frame)
            testsupport::DestroyAndWait(frame);
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
    }

    // An unsaved change of the tab's store.
    void Change(const wxString& name)
    {
        SNDataProvider* store = tab->GetProvider();
        store->GetDatabase()->ExecuteUpdate(wxString::Format("INSERT INTO common(name) VALUES ('%s');", name));
        store->NeedSaveDatabase();
    }

    int StoreRows(const wxString& name)
    {
        return tab->GetProvider()->GetDatabase()->ExecuteScalar(
            wxString::Format("SELECT count(*) FROM common WHERE name = '%s';", name));
    }

    wxArrayString Backups(const wxString& pattern = "*.sdb") const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_backups, &files, pattern, wxDIR_FILES);
        return files;
    }

    wxString Notice() const
    {
        const NoticeBar* bar = tab->GetNoticeBar();
        return bar->IsShown() ? bar->GetMessage() : wxString();
    }

    bool CommandEnabled(int id)
    {
        wxUpdateUIEvent event(id);
        tab->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }

    // The wizard's boxes: Yes to its question, OK to the others, each text
    // noted; no password is typed.
    static void AnswerBoxes(RestoreBackupWizard& wizard, std::vector<wxString>& told)
    {
        wizard.SetMessageBox([&told](const wxString& m, long style) {
            told.push_back(m);
            return (style & wxYES_NO) ? wxYES : wxOK;
        });
        wizard.SetAskPassword([] { return std::optional<wxString>(); });
    }

    // The checks every command shares.
    static void ExpectOffTheGuiThread(const SyncWatch& watch)
    {
        EXPECT_EQ(watch.GuiSyncs(), 0) << "the GUI thread synced the disk";
        EXPECT_EQ(watch.DoneAtReturn(), 0) << "the command returned only after the writer's syncs had ended";
        EXPECT_GT(watch.OtherSyncs(), 0) << "nothing was synced";
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    wxString m_backups;
    FakeTabHost host;
    wxFrame* frame = nullptr;
    SNFrame* tab = nullptr;
    std::vector<wxString> messages;
};

TEST_F(SnippetWriteSync, TheBackupCommandTellsItsOutcomeOnceTheWriterHasSyncedIt)
{
    Change("unsaved");
    {
        SyncWatch watch("backup from the menu");
        wxCommandEvent pick(wxEVT_MENU, sncmd::Backup);
        tab->GetEventHandler()->ProcessEvent(pick);
        watch.Returned();
        EXPECT_TRUE(messages.empty()) << "the outcome was told before it was written";
        watch.Open();
        ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
        ExpectOffTheGuiThread(watch);
    }
    EXPECT_TRUE(messages.front().StartsWith("The database backup was completed successfully.")) << messages.front();
    const wxArrayString files = Backups();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rows(files[0], "unsaved"), 1);
    EXPECT_TRUE(tab->GetProvider()->IsDirty()) << "a backup is no save of the store";
}

TEST_F(SnippetWriteSync, AReloadAfterAnOutsideChangeKeepsTheUnsavedChangesInABackupWrittenByTheWriter)
{
    Change("unsaved");
    WriteStore(host.databasePath, "outside");
    {
        SyncWatch watch("reload after an outside change");
        tab->ReloadDatabase();
        watch.Returned();
        EXPECT_FALSE(CommandEnabled(sncmd::Restore)) << "a restore could start while the reload is under way";
        watch.Open();
        ASSERT_TRUE(PumpUntil(
            [&] { return CommandEnabled(sncmd::Restore) && tab->IsDatabaseOpen() && StoreRows("outside"); }));
        ExpectOffTheGuiThread(watch);
    }
    EXPECT_TRUE(CommandEnabled(sncmd::Restore));
    EXPECT_EQ(StoreRows("unsaved"), 0);
    const wxArrayString files = Backups();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rows(files[0], "unsaved"), 1) << "the unsaved change is in the backup";
    EXPECT_EQ(Rows(host.databasePath, "outside"), 1) << "the other program's file was left as it was";
}

TEST_F(SnippetWriteSync, ANewPasswordIsWrittenByTheWriterWhileTheDialogShowsItWorks)
{
    Change("unsaved");
    SetPasswordDlg dialog(frame);
    dialog.SetTab(tab);
    std::vector<wxString> errors;
    dialog.SetShowError([&](const wxString& message) { errors.push_back(message); });
    dialog.GetNewField()->SetValue("s3cret");
    dialog.GetRepeatField()->SetValue("s3cret");
    dialog.UpdateOkButton();
    {
        SyncWatch watch("new password");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.GetEventHandler()->ProcessEvent(ok);
        watch.Returned();
        EXPECT_EQ(dialog.GetFlow().GetState(), ReKeyFlow::State::Working);
        EXPECT_FALSE(dialog.GetNewField()->IsEnabled()) << "the fields stay open while the file is written";
        watch.Open();
        ASSERT_TRUE(PumpUntil([&] { return dialog.GetFlow().GetState() != ReKeyFlow::State::Working; }));
        ExpectOffTheGuiThread(watch);
    }
    EXPECT_EQ(dialog.GetFlow().GetState(), ReKeyFlow::State::Done);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Rows(host.databasePath, "unsaved", "s3cret"), 1);
    EXPECT_FALSE(tab->IsDatabaseOpen()) << "reloaded without the password, the tab is locked";
}

TEST_F(SnippetWriteSync, ARestoreWritesTheSafetyCopyAndTheNewFileOnTheWriter)
{
    Change("unsaved");
    const wxString backup = m_backups + "/store backup 2024-01-01 00-00-00.sdb";
    WriteStore(backup, "restored");
    std::vector<wxString> told;
    bool enabledWhileRestoring = true;
    tab->SetRunRestoreWizard([&](RestoreBackupWizard& wizard) {
        AnswerBoxes(wizard, told);
        wizard.Show();
        EXPECT_EQ(wizard.GetPaths(), std::vector<wxString>{backup});
        SyncWatch watch("restore");
        wizard.OnRestore();
        watch.Returned();
        // Only the question was asked: the outcome comes once written.
        EXPECT_EQ(told.size(), 1u);
        enabledWhileRestoring = wizard.GetRestoreButton()->IsEnabled();
        watch.Open();
        EXPECT_TRUE(PumpUntil([&] { return told.size() >= 2; }));
        ExpectOffTheGuiThread(watch);
        return wizard.GetReturnCode();
    });
    wxCommandEvent restore(wxEVT_MENU, sncmd::Restore);
    tab->GetEventHandler()->ProcessEvent(restore);
    EXPECT_FALSE(enabledWhileRestoring) << "Restore could be pressed again while the file was written";
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().StartsWith("The snippets were restored.")) << told.back();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    EXPECT_EQ(StoreRows("restored"), 1);
    EXPECT_EQ(Rows(host.databasePath, "restored"), 1);
    const wxArrayString safety = Backups("store backup before restore *.sdb");
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_EQ(Rows(safety[0], "unsaved"), 1);
}

// Locking an encrypted store with unsaved changes: they are written by the
// writer first, and the tab locks once that ended.
TEST_F(SnippetWriteSync, LockingWritesTheUnsavedChangesOnTheWriterBeforeTheStoreCloses)
{
    {
        wxSQLite3::Database db;
        db.Open(host.databasePath);
        db.ReKey("pw");
        db.Close();
    }
    tab->LoadDatabase("pw");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    Change("unsaved");
    {
        SyncWatch watch("lock");
        wxCommandEvent lock(wxEVT_MENU, sncmd::LockDatabase);
        tab->GetEventHandler()->ProcessEvent(lock);
        watch.Returned();
        watch.Open();
        ASSERT_TRUE(PumpUntil([&] { return !tab->IsDatabaseOpen(); }));
        ExpectOffTheGuiThread(watch);
    }
    EXPECT_TRUE(tab->GetLockPane()->IsShown());
    EXPECT_EQ(Rows(host.databasePath, "unsaved", "pw"), 1);
}

// Closing may wait for the store's writes, but the syncs are the writer's.
TEST_F(SnippetWriteSync, ClosingTheTabHandsItsLastSaveToTheWriter)
{
    Change("unsaved");
    {
        SyncWatch watch("close");
        watch.Open();
        ASSERT_TRUE(testsupport::DestroyAndWait(frame));
        frame = nullptr;
        EXPECT_EQ(watch.GuiSyncs(), 0) << "the GUI thread synced the disk";
        EXPECT_GT(watch.OtherSyncs(), 0) << "nothing was synced";
    }
    EXPECT_EQ(Rows(host.databasePath, "unsaved"), 1);
}

// Quit hands the last saves to the writers and lets the loop run (the
// window hidden) until they are written; only then does the window go.
TEST_F(SnippetWriteSync, QuitKeepsTheLoopRunningUntilTheWriterHasSyncedTheLastSave)
{
    ASSERT_TRUE(testsupport::DestroyAndWait(frame));
    frame = nullptr;
    MainFrame* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_config);
    ASSERT_TRUE(main);
    wxWeakRef<wxWindow> alive(main);
    ASSERT_EQ(main->AllTabs().size(), 1u);
    tab = dynamic_cast<SNFrame*>(main->AllTabs().front());
    ASSERT_TRUE(tab && tab->IsDatabaseOpen());
    main->Show();
    Change("unsaved at quit");
    const wxString path = tab->GetDatabasePath();
    {
        SyncWatch watch("quit");
        main->Quit(true);
        watch.Returned();
        // A window that was destroyed is deleted here.
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(alive) << "the window went, its store waiting for the writer, before the last save was synced";
        EXPECT_EQ(watch.OtherSyncs(), 0);
        watch.Open();
        ASSERT_TRUE(PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        EXPECT_EQ(watch.GuiSyncs(), 0) << "the GUI thread synced the disk";
        EXPECT_GT(watch.OtherSyncs(), 0) << "nothing was synced";
    }
    tab = nullptr;
    EXPECT_EQ(Rows(path, "unsaved at quit"), 1);
}

// The file's place is taken by a folder: no save can replace it.
void BlockFile(const wxString& path)
{
    std::filesystem::rename(path.utf8_string(), path.utf8_string() + ".away");
    std::filesystem::create_directory(path.utf8_string());
}

void UnblockFile(const wxString& path)
{
    std::filesystem::remove(path.utf8_string());
    std::filesystem::rename(path.utf8_string() + ".away", path.utf8_string());
}

// A save that the file refused is told in the tab, with what refused it;
// once a later save reaches the file, the notice has nothing to tell any
// more. A file the file system will not replace (immutable) is no change
// of another program's: no conflict file, and the notice says so.
TEST_F(SnippetWriteSync, TheNoticeOfAFailedSaveGoesOnceASaveReachesTheFile)
{
    enum class Refuse
    {
        FolderInItsPlace,
        Immutable,
    };
    struct Case
    {
        const char* name;
        Refuse refuse;
        bool writableAgain;
        bool hiddenAndShown;
        bool noticeAfter;
        const char* why; // in the notice
    };
    const Case cases[] = {
        {"the file can be written again", Refuse::FolderInItsPlace, true, false, false, "not a regular file"},
        {"the same after the window was hidden and shown", Refuse::FolderInItsPlace, true, true, false,
         "not a regular file"},
        {"the file is still refused", Refuse::FolderInItsPlace, false, false, true, "not a regular file"},
        {"an immutable file, then changeable again", Refuse::Immutable, true, false, false,
         "The file system refused to replace the file (Operation not permitted)."},
        {"an immutable file, still immutable", Refuse::Immutable, false, false, true,
         "The file system refused to replace the file (Operation not permitted)."},
    };
    SNDataProvider* store = tab->GetProvider();
    const wxString folder = wxFileName(host.databasePath).GetPath();
    const auto conflicts = [&] {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.conflict.sdb", wxDIR_FILES);
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<testsupport::ImmutableFile> immutable;
        if (c.refuse == Refuse::Immutable) {
            immutable = std::make_unique<testsupport::ImmutableFile>(host.databasePath.utf8_string());
            if (!immutable->Effective()) {
                std::printf("[ skipped  ] %s: the file system or the user cannot make a file immutable\n", c.name);
                continue;
            }
        } else {
            BlockFile(host.databasePath);
        }
        const auto unblock = [&] {
            if (immutable)
                immutable->Release();
            else
                UnblockFile(host.databasePath);
        };
        Change(wxString("refused ") + c.name);
        store->OnTimerSaveDB();
        ASSERT_TRUE(PumpUntil([&] { return !store->HasPendingWrites(); }));
        ASSERT_TRUE(Notice().StartsWith("Could not save the snippets file")) << Notice();
        EXPECT_TRUE(Notice().Contains(c.why)) << Notice();
        EXPECT_TRUE(conflicts().empty()) << conflicts()[0];
        if (c.hiddenAndShown) {
            frame->Hide();
            frame->Show();
        }
        if (c.writableAgain)
            unblock();
        Change(wxString("later ") + c.name);
        store->OnTimerSaveDB();
        ASSERT_TRUE(PumpUntil([&] { return !store->HasPendingWrites(); }));
        EXPECT_EQ(!Notice().empty(), c.noticeAfter) << Notice();
        if (c.writableAgain) {
            EXPECT_EQ(Rows(host.databasePath, wxString("later ") + c.name), 1);
        } else {
            unblock();
        }
        ASSERT_TRUE(store->SaveDatabase());
        EXPECT_TRUE(conflicts().empty()) << conflicts()[0];
        tab->DismissStoreNotice();
    }
}

// The notice of a refused save in a tab of the main window's size, in
// German at 150 % too (the longest text at the largest scale), on a tall
// and on a short screen: the list below keeps rows in view, the notice
// scrolls what it cannot show, and the toolkit has no allocation to
// complain of (the test main fails on that).
TEST_F(SnippetWriteSync, TheNoticeOfARefusedSaveLeavesTheListInView)
{
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    struct Case
    {
        const char* name;
        bool german;
        double scale;
        int height; // of the tab
    };
    const Case cases[] = {
        {"English at 100 %", false, 1.0, 560},
        {"German at 150 %", true, 1.5, 560},
        {"German at 150 % on a short screen", true, 1.5, 400},
    };
    struct BackToTheConfiguredScale
    {
        ~BackToTheConfiguredScale()
        {
            SetInterfaceFontScale(0);
            ApplyThemeToToolkit();
        }
    } back;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        std::unique_ptr<wxLocale> german;
        if (c.german) {
            ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
        }
        SetInterfaceFontScale(c.scale);
        ApplyThemeToToolkit();
        // A store with more snippets than the list shows.
        WriteStore(host.databasePath, "stored");
        {
            wxSQLite3::Database db;
            db.Open(host.databasePath);
            for (int i = 0; i < 12; ++i)
                db.ExecuteUpdate(wxString::Format("INSERT INTO common(name, data) VALUES ('snippet %d', 'x');", i));
            db.Close();
        }
        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(450, c.height));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = dynamic_cast<SNFrame*>(CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/1", wxID_ANY, host));
        ASSERT_NE(tab, nullptr);
        host.current = tab;
        host.tabs = {tab};
        sizer->Add(tab, 1, wxEXPAND);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        frame->Show();
        ASSERT_TRUE(tab->IsDatabaseOpen());
        SNDataProvider* store = tab->GetProvider();

        BlockFile(host.databasePath);
        Change("refused");
        store->OnTimerSaveDB();
        ASSERT_TRUE(PumpUntil([&] { return !store->HasPendingWrites(); }));
        NoticeBar* bar = tab->GetNoticeBar();
        ASSERT_FALSE(Notice().empty());
        wxWindow* list = tab->GetTree();
        const auto laidOut = [&] {
            return bar->IsShownOnScreen() && !bar->Lines().empty() && bar->GetSize().y == bar->GetMinSize().y &&
                   list->GetRect().y >= bar->GetRect().GetBottom();
        };
        EXPECT_TRUE(PumpUntil(laidOut));
        ASSERT_TRUE(testsupport::WaitPainted(tab));
        // The list keeps at least a third of the tab; the notice stays
        // inside the tab with all of its text within reach.
        EXPECT_GE(list->GetSize().y, tab->GetClientSize().y / 3)
            << "notice " << bar->GetSize().y << " px, list " << list->GetSize().y << " px";
        EXPECT_LE(bar->GetRect().GetBottom(), tab->GetClientSize().y);
        if (bar->Scrolls())
            EXPECT_GE(bar->GetVirtualSize().y, bar->TextBottom());
        else
            EXPECT_LE(bar->TextBottom(), bar->GetClientSize().y);
        kittest::Capture(kittest::ScreenRectOf(frame))
            .Save(std::string("snippet-save-notice-") + (c.german ? "de" : "en") + "-" +
                  std::to_string(int(c.scale * 100)) + "-" + std::to_string(c.height) + "-light");

        UnblockFile(host.databasePath);
        ASSERT_TRUE(store->SaveDatabase());
        tab->DismissStoreNotice();
    }
}

// Changes that their file refuses at quit go whole to a file of their own:
// beside it, else in the data folder. File > Exit says where, or asks when
// they are nowhere; the end of the session asks nobody. The next start says
// what became of them.
class SnippetQuit : public ::testing::Test
{
protected:
    enum class Refuse
    {
        Nothing,
        File,     // its place taken by a folder
        Folder,   // its folder replaced by a plain file
        FullDisk, // the file and the data folder on a disk with no room
    };
    enum class Rescue
    {
        None,
        Beside,
        DataFolder,
    };

    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 2);
        m_config->Write("/Options/ExitConfirmation", 0);
        m_config->Write("/Options/Backup/SnippetsBackupPath", wxString::FromUTF8(m_dir.File("backups")));
    }
    void TearDown() override
    {
        if (main)
            Close(main);
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
        delete wxConfigBase::Set(nullptr);
    }

    // The store "store.sdb" holding "stored" in `folder`, and the data
    // folder; both on a disk with no room left when one is given.
    void Place(const std::string& folder, const std::string& data,
               std::unique_ptr<testsupport::NearlyFullDisk>* fullDisk = nullptr)
    {
        storePath = wxString::FromUTF8(folder + "/store.sdb");
        dataFolder = data;
        if (fullDisk) {
            const wxString seed = wxString::FromUTF8(m_dir.File("seed.sdb"));
            WriteStore(seed, "stored");
            std::ifstream in(seed.utf8_string(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            *fullDisk = std::make_unique<testsupport::NearlyFullDisk>(0, std::vector<std::pair<std::string, std::string>>{
                                                                             {"store.sdb", bytes.str()}});
            storePath = wxString::FromUTF8((*fullDisk)->File("store.sdb"));
            dataFolder = (*fullDisk)->File("data");
            std::filesystem::create_directories(dataFolder);
        } else {
            std::filesystem::create_directories(folder);
            std::filesystem::create_directories(data);
            WriteStore(storePath, "stored");
        }
        m_config->Write("/Tab/1/DBPath", storePath);
    }

    void Start()
    {
        main = testsupport::MakeSettledMainWindow(dataFolder, *m_config);
        ASSERT_TRUE(main);
        alive = main;
        ASSERT_EQ(main->AllTabs().size(), 1u);
        tab = dynamic_cast<SNFrame*>(main->AllTabs().front());
        ASSERT_TRUE(tab && tab->IsDatabaseOpen());
        main->Show();
    }

    void Close(MainFrame*& window)
    {
        window->Destroy();
        EXPECT_TRUE(PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        window = nullptr;
        tab = nullptr;
    }

    void Change(const wxString& name)
    {
        SNDataProvider* store = tab->GetProvider();
        store->GetDatabase()->ExecuteUpdate(wxString::Format("INSERT INTO common(name) VALUES ('%s');", name));
        store->NeedSaveDatabase();
    }

    bool Gone()
    {
        return PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        });
    }

    wxString Notice() const
    {
        const NoticeBar* bar = tab->GetNoticeBar();
        return bar->IsShown() ? bar->GetMessage() : wxString();
    }

    static wxArrayString RescueFiles(const std::string& folder)
    {
        wxArrayString files;
        if (wxDirExists(wxString::FromUTF8(folder)))
            wxDir::GetAllFiles(wxString::FromUTF8(folder), &files, "store unsaved *.sdb", wxDIR_FILES);
        return files;
    }

    static void ExitFromTheMenu(MainFrame* window)
    {
        wxCommandEvent exit(wxEVT_MENU, 5006);
        window->ProcessWindowEvent(exit);
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    wxString storePath;
    std::string dataFolder;
    MainFrame* main = nullptr;
    wxWeakRef<wxWindow> alive;
    SNFrame* tab = nullptr;
};

TEST_F(SnippetQuit, ChangesTheFileRefusesGoToAFileOfTheirOwnAndTheUserIsToldWhere)
{
    struct Case
    {
        const char* name;
        Refuse refuse;
        bool endOfSession;
        int answer; // to the question, when one comes
        Rescue rescue;
        const char* shot;
        bool dark;
    };
    const Case cases[] = {
        {"file taken by a folder, File > Exit", Refuse::File, false, wxID_OK, Rescue::Beside,
         "snippets-quit-rescued", false},
        {"folder gone, File > Exit", Refuse::Folder, false, wxID_OK, Rescue::DataFolder, "snippets-quit-rescued",
         true},
        {"file taken by a folder, end of the session", Refuse::File, true, wxID_OK, Rescue::Beside, "", false},
        {"file writable, File > Exit", Refuse::Nothing, false, wxID_OK, Rescue::None, "", false},
        {"full disk, File > Exit, quit anyway", Refuse::FullDisk, false, wxID_OK, Rescue::None,
         "snippets-quit-nowhere", true},
        {"full disk, end of the session", Refuse::FullDisk, true, wxID_OK, Rescue::None, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCurrentUiTheme(UiTheme(c.dark));
        ApplyThemeToToolkit();
        const std::string base = m_dir.File("case" + std::to_string(++n));
        std::unique_ptr<testsupport::NearlyFullDisk> disk;
        Place(base + "/store", base + "/data", c.refuse == Refuse::FullDisk ? &disk : nullptr);
        Start();
        Change("unsaved at quit");
        const std::string folder = wxFileName(storePath).GetPath().utf8_string();
        if (c.refuse == Refuse::File)
            BlockFile(storePath);
        if (c.refuse == Refuse::Folder) {
            std::filesystem::rename(folder, folder + ".away");
            std::ofstream(folder) << "in the way";
        }
        const bool told = !c.endOfSession && c.refuse != Refuse::Nothing;
        kittest::BoxWatch box(c.shot[0] ? std::string(c.shot) + "-" + testsupport::ThemeName(c.dark) : "",
                              c.answer);
        if (c.endOfSession)
            main->SaveAndDestroy();
        else
            ExitFromTheMenu(main);
        ASSERT_TRUE(Gone()) << "the program is still there";
        main = nullptr;
        box.Stop();
        EXPECT_EQ(!box.seen.message.empty(), told) << box.seen.message;

        // Back as it was, for the next start.
        if (c.refuse == Refuse::File)
            UnblockFile(storePath);
        if (c.refuse == Refuse::Folder) {
            std::filesystem::remove(folder);
            std::filesystem::rename(folder + ".away", folder);
        }
        const wxArrayString beside = RescueFiles(folder);
        const wxArrayString inData = RescueFiles(dataFolder);
        const wxArrayString& rescued = c.rescue == Rescue::Beside ? beside : inData;
        EXPECT_EQ(beside.size() + inData.size(), c.rescue == Rescue::None ? 0u : 1u);
        wxString where;
        if (c.rescue != Rescue::None && rescued.size() == 1) {
            where = rescued[0];
            struct stat st{};
            ASSERT_EQ(stat(where.utf8_string().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(Rows(where, "unsaved at quit"), 1) << "the rescued copy holds the change";
            EXPECT_EQ(Rows(where, "stored"), 1) << "the rescued copy is whole";
            if (told) {
                EXPECT_TRUE(box.seen.message.Contains(where)) << box.seen.message;
            }
        }
        EXPECT_EQ(Rows(storePath, "unsaved at quit"), c.refuse == Refuse::Nothing ? 1 : 0);
        if (told && c.rescue == Rescue::None) {
            EXPECT_TRUE(box.seen.message.Contains("Quit anyway?")) << box.seen.message;
        }

        Start();
        const wxString notice = Notice();
        EXPECT_FALSE(notice.Contains("kept while the program runs")) << notice;
        if (c.rescue != Rescue::None) {
            EXPECT_TRUE(notice.Contains(where) && notice.Contains("File > Restore")) << notice;
        } else if (c.refuse == Refuse::Nothing) {
            EXPECT_TRUE(notice.empty()) << notice;
        } else {
            EXPECT_TRUE(notice.Contains("lost")) << notice;
        }
        Close(main);
    }
}

// Nothing takes the changes and the user stays: the window comes back with
// them, and a quit once there is room saves them to their file.
TEST_F(SnippetQuit, CancelAtTheQuestionKeepsTheProgramAndItsChanges)
{
    std::unique_ptr<testsupport::NearlyFullDisk> disk;
    Place("", "", &disk);
    if (!disk->Real())
        GTEST_SKIP() << "room cannot be made again under a file-size limit";
    Start();
    Change("unsaved at quit");
    {
        kittest::BoxWatch box("snippets-quit-nowhere-light", wxID_CANCEL);
        ExitFromTheMenu(main);
        ASSERT_TRUE(PumpUntil([&] { return !box.IsRunning() && main->IsShown(); }));
        EXPECT_TRUE(box.seen.message.Contains("Quit anyway?")) << box.seen.message;
    }
    ASSERT_TRUE(alive);
    EXPECT_TRUE(tab->GetProvider()->IsDirty());
    EXPECT_EQ(tab->GetProvider()->GetDatabase()->ExecuteScalar(
                  "SELECT count(*) FROM common WHERE name = 'unsaved at quit';"),
              1);
    EXPECT_TRUE(Notice().Contains("could not be saved to a separate file either")) << Notice();

    // Room again: the next save reaches the file and the notice goes with
    // what it said.
    std::filesystem::remove(disk->File(".filler"));
    Change("after room");
    tab->GetProvider()->OnTimerSaveDB(); // the save timer's minute, at once
    ASSERT_TRUE(PumpUntil([&] { return Rows(storePath, "after room") == 1; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return Notice().empty(); })) << Notice();
    kittest::BoxWatch none("", wxID_OK);
    ExitFromTheMenu(main);
    ASSERT_TRUE(Gone());
    main = nullptr;
    none.Stop();
    EXPECT_EQ(none.seen.message, "");
    EXPECT_EQ(Rows(storePath, "unsaved at quit"), 1);
}

// Snippet tabs of a hand-edited settings file that name no file: each
// opens a file of its own (all opened the default file, and the saves at
// quit left conflict files beside it), keeps it at the next start, and a
// change made in one stays in its own file. A tab that names the default
// file itself keeps it.
TEST_F(SnippetQuit, SnippetTabsThatNameNoFileEachOpenTheirOwn)
{
    const struct
    {
        const char* what;
        std::vector<long> kinds;      // of the tabs, in order
        int namingTheDefault = 0;     // the tab that names the default file, from 1 (0: none)
    } cases[] = {
        {"two snippet tabs", {2, 2}},
        {"three snippet tabs beside a history", {1, 2, 2, 2}},
        {"the next names the default file", {2, 2}, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dataFolder = m_dir.File("case" + std::to_string(++n));
        std::filesystem::create_directories(dataFolder);
        const wxString defaultFile = wxString::FromUTF8(dataFolder) + "/snippets.sdb";
        m_config->DeleteGroup("/Tab");
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            const wxString group = wxString::Format("/Tab/%zu", i + 1);
            m_config->Write(group + "/type", c.kinds[i]);
            if (c.kinds[i] == 1)
                m_config->Write(group + "/DBPath", wxString::FromUTF8(dataFolder) + "/history.db");
            if (int(i + 1) == c.namingTheDefault)
                m_config->Write(group + "/DBPath", defaultFile);
        }
        const auto start = [&] {
            std::vector<SNFrame*> tabs;
            main = testsupport::MakeSettledMainWindow(dataFolder, *m_config);
            EXPECT_TRUE(main);
            if (!main)
                return tabs;
            alive = main;
            main->Show();
            for (MyTabFrameBase* t : main->AllTabs())
                if (auto* snippets = dynamic_cast<SNFrame*>(t))
                    tabs.push_back(snippets);
            return tabs;
        };
        std::vector<SNFrame*> tabs = start();
        ASSERT_EQ(tabs.size(), size_t(std::count(c.kinds.begin(), c.kinds.end(), 2L)));
        std::vector<wxString> paths;
        for (SNFrame* t : tabs) {
            EXPECT_TRUE(t->IsDatabaseOpen()) << t->GetDatabasePath();
            paths.push_back(t->GetDatabasePath());
        }
        wxString named;
        for (const wxString& p : paths)
            named << "\n" << p;
        EXPECT_EQ(std::set<wxString>(paths.begin(), paths.end()).size(), paths.size()) << "tabs share a file:" << named;
        if (c.namingTheDefault) {
            EXPECT_EQ(paths.at(size_t(c.namingTheDefault - 1)), defaultFile) << named;
        }
        for (size_t i = 0; i < tabs.size(); ++i) {
            tab = tabs[i];
            Change(wxString::Format("only in tab %zu", i));
        }
        ExitFromTheMenu(main);
        ASSERT_TRUE(Gone()) << "the program is still there";
        main = nullptr;
        tab = nullptr;

        wxArrayString conflicts;
        wxDir::GetAllFiles(wxString::FromUTF8(dataFolder), &conflicts, "*.conflict.sdb", wxDIR_FILES);
        EXPECT_TRUE(conflicts.empty()) << conflicts[0];
        for (size_t i = 0; i < paths.size(); ++i)
            for (size_t j = 0; j < paths.size(); ++j)
                EXPECT_EQ(Rows(paths[i], wxString::Format("only in tab %zu", j)), i == j ? 1 : 0)
                    << paths[i] << " and the change of tab " << j;

        // The next start opens the same files.
        tabs = start();
        ASSERT_EQ(tabs.size(), paths.size());
        for (size_t i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(tabs[i]->GetDatabasePath(), paths[i]);
        Close(main);
    }
}

// The advice of the notice that another program changed the file under
// unsaved changes: File > Restore, "Custom file" and the file it names. It
// restores at once, keeps the other program's version, and leaves no new
// conflict file however often it is done.
TEST_F(SnippetWriteSync, TheConflictNoticesAdviceRestoresTheChangesAtOnce)
{
    auto conflicts = [&] {
        wxArrayString files;
        wxDir::GetAllFiles(wxFileName(host.databasePath).GetPath(), &files, "*.conflict.sdb", wxDIR_FILES);
        return files;
    };
    // Follows the advice; what the wizard said last. With `shot` its last
    // box is the program's own, pictured as it is answered.
    auto restore = [&](const wxString& file, const std::string& shot) {
        std::vector<wxString> told;
        tab->SetRunRestoreWizard([&](RestoreBackupWizard& wizard) {
            AnswerBoxes(wizard, told);
            if (!shot.empty())
                wizard.SetMessageBox([&](const wxString& m, long style) {
                    told.push_back(m);
                    if (style & wxYES_NO)
                        return wxYES;
                    kittest::BoxWatch box(shot, wxID_OK);
                    return ShowMessageBox(m, "Kestrivon", style, &wizard);
                });
            wizard.Show();
            wizard.GetCustomRadio()->SetValue(true);
            wxCommandEvent custom(wxEVT_RADIOBUTTON, RestoreBackupWizard::ID_CUSTOM_FILE);
            custom.SetEventObject(wizard.GetCustomRadio());
            wizard.GetCustomRadio()->GetEventHandler()->ProcessEvent(custom);
            wizard.GetFileField()->SetValue(file);
            wxCommandEvent press(wxEVT_BUTTON, RestoreBackupWizard::ID_RESTORE);
            press.SetEventObject(wizard.GetRestoreButton());
            wizard.GetRestoreButton()->GetEventHandler()->ProcessEvent(press);
            EXPECT_TRUE(PumpUntil([&] { return !wizard.IsRestoring() && told.size() >= 2; }));
            return wizard.GetReturnCode();
        });
        wxCommandEvent pick(wxEVT_MENU, sncmd::Restore);
        tab->GetEventHandler()->ProcessEvent(pick);
        return told.empty() ? wxString() : told.back();
    };
    struct Case
    {
        const char* name;
        bool outsideChange;
        bool theirsKept;
        const char* shot;
        bool dark;
    };
    const Case cases[] = {
        {"after a change by another program", true, true, "snippets-restore-kept-theirs", false},
        {"again, after one more change by it", true, true, "snippets-restore-kept-theirs", true},
        {"with no change by anybody else", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCurrentUiTheme(UiTheme(c.dark));
        ApplyThemeToToolkit();
        const wxString mine = wxString("mine ") + c.name;
        const size_t before = conflicts().size();
        wxString file;
        if (c.outsideChange) {
            Change(mine);
            WriteStore(host.databasePath, "theirs");
            tab->GetProvider()->OnTimerSaveDB();
            ASSERT_TRUE(PumpUntil([&] { return !tab->GetProvider()->HasPendingWrites(); }));
            ASSERT_EQ(conflicts().size(), before + 1);
            for (const wxString& f : conflicts())
                if (Rows(f, mine) == 1)
                    file = f;
            ASSERT_TRUE(Notice().Contains(file) && Notice().Contains("\"Custom file\"")) << Notice();
        } else {
            file = m_dir.File("own.sdb");
            WriteStore(file, mine);
        }
        const size_t safetyBefore = Backups("store backup before restore *.sdb").size();

        const wxString outcome =
            restore(file, c.shot[0] ? std::string(c.shot) + "-" + testsupport::ThemeName(c.dark) : std::string());
        EXPECT_TRUE(outcome.StartsWith("The snippets were restored.")) << outcome;
        EXPECT_EQ(conflicts().size(), before + (c.outsideChange ? 1 : 0)) << "another conflict file was written";
        EXPECT_EQ(Rows(host.databasePath, mine), 1);
        EXPECT_EQ(StoreRows(mine), 1);
        EXPECT_TRUE(Notice().empty()) << "the notice of the change is still shown: " << Notice();
        const wxArrayString safety = Backups("store backup before restore *.sdb");
        EXPECT_EQ(safety.size(), safetyBefore + (c.theirsKept ? 2 : 1));
        int theirs = 0;
        for (const wxString& f : safety)
            theirs += Rows(f, "theirs") > 0 ? 1 : 0;
        EXPECT_EQ(theirs, c.theirsKept ? 1 : 0) << "the other program's version is kept";
        if (c.theirsKept) {
            EXPECT_TRUE(outcome.Contains("Another program had changed the snippets file")) << outcome;
        }
        // Their version is taken away from the folder for the next case.
        for (const wxString& f : safety)
            if (Rows(f, "theirs") > 0)
                wxRemoveFile(f);
    }
    SetCurrentUiTheme(UiTheme(false));
    ApplyThemeToToolkit();
}

} // namespace
