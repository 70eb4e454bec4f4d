// Backups of a snippet tab: on demand, on schedule and before a reload
// after an outside change of the store's file; restoring one.

#include "snippets/SNFrame.h"
#include "kit/MessageBox.h"

#include "core/snippets/SnippetBackups.h"
#include "core/util/Version.h"
#include "tools/RestoreBackupWizard.h"

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

int64_t SNFrame::Now() const
{
    return m_clock->WallSeconds();
}

int SNFrame::ShowMessage(const wxString& text, const wxString& caption, long style)
{
    if (MessageBox)
        return MessageBox(text, caption, style);
    return ShowMessageBox(text, caption, style, this);
}

namespace {

// After a backup was written: its time is noted, and backups beyond the
// number to keep go.
void NoteBackupMade(const wxString& configPath, const wxString& folder, const wxString& databasePath, int64_t now)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config)
        config->Write(configPath + "/LastBackup", long(snbackup::LastBackupValue(now)));
    // By modification time, so that the safety copies of restores (named
    // differently) count among the kept ones as well.
    bool tabHasValue = false;
    long tabValue = 0;
    long globalValue = 100;
    if (config) {
        tabHasValue = config->HasEntry(configPath + "/StoreXBackups");
        tabValue = config->ReadLong(configPath + "/StoreXBackups", 0);
        globalValue = config->ReadLong("/Options/Backup/StoreXBackups", 100);
    }
    snbackup::DeleteOldBackups(folder, databasePath, snbackup::BackupsToKeep(tabHasValue, tabValue, globalValue));
}

} // namespace

bool SNFrame::StartBackup(std::function<void(bool ok, const wxString& path, const wxString& error)> done,
                          wxString* madePath)
{
    if (!m_provider || !m_provider->IsOpen())
        return false;
    const wxString folder = Host().BackupFolderOf(ConfigPath);
    const wxString path = snbackup::BackupPath(folder, GetDatabasePath(), Now());
    if (folder.empty()) {
        wxLogWarning("Snippet backup to %s failed: %s", path, wxString());
        return false;
    }
    if (madePath)
        *madePath = path;
    // The result may come after the tab's store changed, so it holds on to
    // plain values only.
    return m_provider->BackupDatabaseInBackground(
        path, [configPath = ConfigPath, folder, path, database = GetDatabasePath(), now = Now(),
               done = std::move(done)](bool ok, const wxString& error) {
            if (ok)
                NoteBackupMade(configPath, folder, database, now);
            else
                wxLogWarning("Snippet backup to %s failed: %s", path, error);
            if (done)
                done(ok, path, error);
        });
}

bool SNFrame::MakeBackup(bool showMessage, wxString* madePath)
{
    std::function<void(bool, const wxString&, const wxString&)> tell;
    if (showMessage) {
        // Told from the event loop: the answer arrives while the store's
        // writer reports, and a message box must not run inside that.
        tell = [this](bool ok, const wxString& path, const wxString&) {
            if (!m_closing)
                CallAfter([this, ok, path] { TellBackupOutcome(ok, path); });
        };
    }
    if (!StartBackup(std::move(tell), madePath)) {
        if (showMessage)
            ShowMessage(_("Backup failed"), _("Message"), wxOK | wxCENTRE);
        return false;
    }
    return true;
}

void SNFrame::TellBackupOutcome(bool ok, const wxString& path)
{
    if (!ok) {
        ShowMessage(_("Backup failed"), _("Message"), wxOK | wxCENTRE);
        return;
    }
    const int answer = ShowMessage(wxString::Format("%s\n\n%s\n\n%s?", _("The database backup was completed successfully."),
                                                    path, _("Open folder")),
                                   AppDisplayName(), wxOK | wxCANCEL | wxCANCEL_DEFAULT);
    if (answer == wxOK)
        wxLaunchDefaultBrowser(wxFileName(path).GetPath(), wxBROWSER_NEW_WINDOW);
}

namespace {

// The wizard reaches the tab through this; the store it asks for is the
// tab's current one, as a reload replaces it.
class TabRestoreTarget : public RestoreTarget
{
public:
    explicit TabRestoreTarget(SNFrame& tab) : m_tab(tab) {}
    SNDataProvider* Provider() override { return m_tab.GetProvider(); }
    wxString Title() override { return m_tab.GetTabTitle(); }
    wxString DatabasePath() override { return m_tab.GetDatabasePath(); }
    wxString BackupFolder() override { return m_tab.Host().BackupFolderOf(m_tab.GetConfigGroup()); }
    wxString CurrentKey() override
    {
        const SNDataProvider* provider = m_tab.GetProvider();
        return provider ? provider->GetPassword() : wxString();
    }
    bool Reload(const wxString& key) override
    {
        m_tab.DismissStoreNotice();
        m_tab.LoadDatabase(key);
        return m_tab.IsDatabaseOpen();
    }

private:
    SNFrame& m_tab;
};

} // namespace

void SNFrame::RestoreFromBackup()
{
    // A restore replaces the file the store's writes go to.
    if (!IsDatabaseWritable() || IsStoreBusy())
        return;
    auto* wizard = new RestoreBackupWizard(this, std::make_unique<TabRestoreTarget>(*this));
    if (RunRestoreWizard)
        RunRestoreWizard(*wizard);
    else
        wizard->ShowModal();
    wizard->Destroy();
}

void SNFrame::OnRestoreClick(wxCommandEvent&)
{
    RestoreFromBackup();
}

void SNFrame::OnTimerBackup(wxTimerEvent&)
{
    RunBackupCheck();
}

void SNFrame::RunBackupCheck()
{
    long period = 3;
    int64_t last = 0;
    if (const wxConfigBase* config = wxConfigBase::Get(false)) {
        period = config->ReadLong(ConfigPath + "/Period", config->ReadLong("/Options/Backup/Period", 3));
        last = config->ReadLongLong(ConfigPath + "/LastBackup", 0);
    }
    // Written by the store's writer: the tab goes on meanwhile.
    if (snbackup::BackupDue(Now(), last, period))
        StartBackup(nullptr);
    m_backupTimer.StartOnce(snbackup::kCheckEveryMs);
}

void SNFrame::OnBackupClick(wxCommandEvent&)
{
    MakeBackup(true);
}

bool SNFrame::IsStoreBusy() const
{
    return m_reloading || (m_provider && m_provider->HasPendingWrites());
}

void SNFrame::ReloadDatabase()
{
    wxLogTrace("snippets", "START Reload Database after file was changed");
    if (m_reloading)
        return;
    if (!m_provider || !m_provider->IsOpen()) {
        DismissStoreNotice();
        FinishReload(wxString(), wxString());
        return;
    }
    // The store's own writes end first: the reload reads the file.
    if (m_provider->HasPendingWrites()) {
        m_provider->PostponeReload();
        return;
    }
    DismissStoreNotice();
    m_reloading = true;
    const uint64_t generation = m_storeGeneration;
    const uint64_t changes = m_provider->ChangeCount();
    wxString backup;
    const bool started = StartBackup(
        [this, generation, changes](bool ok, const wxString& path, const wxString&) {
            if (!m_closing)
                CallAfter([this, generation, changes, ok, path] { ContinueReload(generation, changes, ok, path); });
        },
        &backup);
    if (!started)
        ContinueReload(generation, changes, false, wxString());
}

void SNFrame::ContinueReload(uint64_t generation, uint64_t changes, bool backedUp, const wxString& backup)
{
    m_reloading = false;
    if (generation != m_storeGeneration || !m_provider)
        return;
    // Changes made while the backup was written are not in it.
    if (m_provider->ChangeCount() != changes) {
        ReloadDatabase();
        return;
    }
    if (m_provider->IsDirty() && !backedUp) {
        // No backup holds the unsaved changes: they go to a conflict file
        // beside the changed one, or the reload waits.
        m_reloading = true;
        m_provider->SaveDatabaseInBackground();
        m_provider->AfterWrites([this, generation] {
            if (!m_closing)
                CallAfter([this, generation] {
                    m_reloading = false;
                    if (generation != m_storeGeneration || !m_provider)
                        return;
                    if (m_provider->IsDirty())
                        m_provider->PostponeReload();
                    else
                        FinishReload(m_provider->GetPassword(), wxString());
                });
        });
        return;
    }
    wxString keptIn;
    if (m_provider->IsDirty()) {
        keptIn = backup;
        m_provider->DiscardUnsavedChanges();
    }
    FinishReload(m_provider->GetPassword(), keptIn);
}

void SNFrame::FinishReload(const wxString& password, const wxString& keptIn)
{
    LoadDatabase(password);
    if (!IsDatabaseOpen() && !password.empty())
        LoadDatabase(wxString());
    if (!keptIn.empty()) {
        // The user's last changes are not in the tab any more: say where
        // they are, whatever the notification option says.
        ReportStoreProblem(wxString::Format(_("Another program changed the snippets file, and the tab now shows its "
                                              "version. Your unsaved changes were kept in a backup:\n%s\n\nTo get "
                                              "them back, choose File > Restore and that backup."),
                                            keptIn));
        Host().ShowTabNotification(this, GetTabTitle() + ": " +
                                             _("Another program changed the snippets; your unsaved changes were "
                                               "kept in a backup."));
    } else if (m_notifyOnUpdate && IsDatabaseOpen()) {
        Host().ShowTabNotification(this, GetTabTitle() + ": " + _("The snippets were updated successfully."));
    }
}
