// Backups of a snippet tab: on demand, on schedule and before a reload
// after an outside change of the store's file.

#include "snippets/SNFrame.h"

#include "core/snippets/SnippetBackups.h"
#include "core/Version.h"

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

int64_t SNFrame::Now() const
{
    return clock ? clock() : int64_t(wxDateTime::Now().GetTicks());
}

int SNFrame::ShowMessage(const wxString& text, const wxString& caption, long style)
{
    if (MessageBox)
        return MessageBox(text, caption, style);
    return wxMessageBox(text, caption, style);
}

bool SNFrame::MakeBackup(bool showMessage)
{
    if (!m_provider || !m_provider->IsOpen())
        return false;
    const wxString folder = Host().BackupFolderOf(ConfigPath);
    const wxString path = snbackup::BackupPath(folder, GetDatabasePath(), Now());
    wxString error;
    const bool ok = !folder.empty() && m_provider->BackupDatabase(path, &error);
    wxConfigBase* config = wxConfigBase::Get(false);
    if (ok && config)
        config->Write(ConfigPath + "/LastBackup", long(snbackup::LastBackupValue(Now())));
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
    long keep = 100;
    if (config)
        keep = config->ReadLong(ConfigPath + "/StoreXBackups", config->ReadLong("/Options/Backup/StoreXBackups", 100));
    snbackup::PruneBackups(folder, GetDatabasePath(), keep);
    return true;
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
    if (snbackup::BackupDue(Now(), last, period))
        MakeBackup(false);
    m_backupTimer.StartOnce(snbackup::kCheckEveryMs);
}

void SNFrame::OnBackupClick(wxCommandEvent&)
{
    MakeBackup(true);
}

void SNFrame::ReloadDatabase()
{
    wxLogTrace("snippets", "START Reload Database after file was changed");
    wxString password;
    if (m_provider && m_provider->IsOpen()) {
        const bool backedUp = MakeBackup(false);
        password = m_provider->GetPassword();
        if (m_provider->IsDirty()) {
            if (backedUp) {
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
    if (m_notifyOnUpdate && IsDatabaseOpen())
        Host().ShowNotification(GetTabTitle() + ": " + _("The snippets were updated successfully."));
}
