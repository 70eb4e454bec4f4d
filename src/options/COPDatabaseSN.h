#pragma once

// The options page of one snippet tab: read-only, watching the file,
// notifying after an outside update, and the backups (period, number kept,
// folder, back up now, restore). The database file, the backup folder,
// Active, a backup made now and a restore act at once; the toggles and
// numbers wait for OK.

#include "options/COPDatabaseBase.h"

#include <optional>
#include <utility>

class FluentSettingsCard;
class wxButton;

class COPDatabaseSN : public COPDatabaseBase
{
public:
    COPDatabaseSN(wxWindow* parent, const wxString& group, OptionsHost& host, DatabaseTabsHost& tabs);

    void CreateControls() override;
    void MyInit() override;
    void UpdateMenu() override;
    void Save() override;
    void UndoSave() override;

    bool OnBackupPathChanged();
    void OnOpenBackupFolder();
    void OnBackUpNow();
    void OnRestoreBackup();

    FluentToggle* ReadOnlyToggle() const { return m_readOnly; }
    FluentToggle* WatchToggle() const { return m_watch; }
    FluentToggle* NotifyToggle() const { return m_notify; }
    wxTextCtrl* PeriodField() const { return m_period; }
    wxTextCtrl* KeepField() const { return m_keep; }
    wxTextCtrl* BackupFolderField() const { return m_backupPath.editor; }
    wxButton* RestoreButton() const { return m_restore; }

protected:
    void OnDBPathChanged() override;
    void OnPageCommand(int id) override;

private:
    wxString BackupFolder() const;

    FluentToggle* m_readOnly = nullptr;
    FluentToggle* m_watch = nullptr;
    FluentToggle* m_notify = nullptr;
    FluentSettingsCard* m_snippetsCard = nullptr;
    FluentSettingsCard* m_backupsCard = nullptr;
    wxTextCtrl* m_period = nullptr;
    wxString m_storedPeriod;
    wxTextCtrl* m_keep = nullptr;
    wxString m_storedKeep;
    // The period and count the last Save compared with, until the OK went
    // through.
    std::optional<std::pair<wxString, wxString>> m_beforeSave;
    PathRow m_backupPath;
    wxButton* m_restore = nullptr;
};
