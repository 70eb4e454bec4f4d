// Backups of a snippet tab: on demand, on schedule and before a reload
// after an outside change of the store's file; restoring one.

#include "snippets/SNFrame.h"
#include "kit/MessageBox.h"

#include "core/snippets/SnippetBackups.h"
#include "core/Version.h"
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

bool SNFrame::MakeBackup(bool showMessage, wxString* madePath)
{
    if (!m_provider || !m_provider->IsOpen())
        return false;
    const wxString folder = Host().BackupFolderOf(ConfigPath);
    const wxString path = snbackup::BackupPath(folder, GetDatabasePath(), Now());
    wxString error;
    const bool ok = !folder.empty() && m_provider->BackupDatabase(path, &error);
    if (ok && madePath)
        *madePath = path;
    if (!ok) {
        if (showMessage)
            ShowMessage(_("Backup failed"), _("Message"), wxOK | wxCENTRE);
        else
            wxLogWarning("Snippet backup to %s failed: %s", path, error);
        return false;
    }
    if (showMessage) {
        const int answer = ShowMessage(wxString::Format("%s\n\n%s\n\n%s?", _("The database backup was completed successfully."),
                                                        path, _("Open folder")),
                                       AppDisplayName(), wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        if (answer == wxOK)
            wxLaunchDefaultBrowser(folder, wxBROWSER_NEW_WINDOW);
    }
    NoteBackupMade(ConfigPath, folder, GetDatabasePath(), Now());
    return true;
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
    if (!IsDatabaseWritable())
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
    if (snbackup::BackupDue(Now(), last, period) && m_provider && m_provider->IsOpen()) {
        // Written by the store's writer: the tab goes on meanwhile. The
        // result may come after the tab's store changed, so it holds on to
        // plain values only.
        const wxString folder = Host().BackupFolderOf(ConfigPath);
        const wxString path = snbackup::BackupPath(folder, GetDatabasePath(), Now());
        if (folder.empty()) {
            wxLogWarning("Snippet backup to %s failed: %s", path, wxString());
        } else {
            m_provider->BackupDatabaseInBackground(
                path, [configPath = ConfigPath, folder, path, database = GetDatabasePath(),
                       now = Now()](bool ok, const wxString& error) {
                    if (ok)
                        NoteBackupMade(configPath, folder, database, now);
                    else
                        wxLogWarning("Snippet backup to %s failed: %s", path, error);
                });
        }
    }
    m_backupTimer.StartOnce(snbackup::kCheckEveryMs);
}

void SNFrame::OnBackupClick(wxCommandEvent&)
{
    MakeBackup(true);
}

void SNFrame::ReloadDatabase()
{
    wxLogTrace("snippets", "START Reload Database after file was changed");
    DismissStoreNotice();
    wxString password;
    wxString keptIn;
    if (m_provider && m_provider->IsOpen()) {
        wxString backup;
        const bool backedUp = MakeBackup(false, &backup);
        password = m_provider->GetPassword();
        if (m_provider->IsDirty()) {
            if (backedUp) {
                keptIn = backup;
                m_provider->DiscardUnsavedChanges();
            } else {
                // No backup holds the unsaved changes: they go to a conflict
                // file beside the changed one, or the reload waits.
                m_provider->SaveDatabase();
                if (m_provider->IsDirty()) {
                    m_provider->PostponeReload();
                    return;
                }
            }
        }
    }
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
