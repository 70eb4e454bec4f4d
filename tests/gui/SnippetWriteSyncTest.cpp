// The snippet tab's commands that write its store (a backup from the menu,
// the reload after an outside change with its backup, a new password, a
// restore, closing the tab) leave the writing and syncing to the store's
// writer: the GUI thread makes no fsync or fdatasync of its own, and the
// command returns while the writer's syncs are still held back. Every sync
// of this program is seen by the wrappers below; while the gate is shut, a
// sync on any other thread waits until the test opens it.

#include "gui/FakeTabHost.h"
#include "gui/TestMainWindow.h"

#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetTabRules.h"
#include "db/SQLite.h"
#include "kit/UiThemeSetup.h"
#include "shell/TabFactory.h"
#include "snippets/SNFrame.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tools/PasswordFrame.h"
#include "tools/RestoreBackupWizard.h"
#include "tools/SetPasswordDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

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
        m_config = new wxFileConfig("Kestrivon", wxString(), m_dir.File("test.cfg"), wxString(),
                                    wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(m_config);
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

    bool CommandEnabled(int id)
    {
        wxUpdateUIEvent event(id);
        tab->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }

    // The checks every command shares.
    static void ExpectOffTheGuiThread(const SyncWatch& watch)
    {
        EXPECT_EQ(watch.GuiSyncs(), 0) << "the GUI thread synced the disk";
        EXPECT_EQ(watch.DoneAtReturn(), 0) << "the command returned only after the writer's syncs had ended";
        EXPECT_GT(watch.OtherSyncs(), 0) << "nothing was synced";
    }

    testsupport::TempDir m_dir;
    wxFileConfig* m_config = nullptr;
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
        wizard.SetMessageBox([&](const wxString& m, long style) {
            told.push_back(m);
            return (style & wxYES_NO) ? wxYES : wxOK;
        });
        wizard.SetAskPassword([] { return std::optional<wxString>(); });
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

} // namespace
