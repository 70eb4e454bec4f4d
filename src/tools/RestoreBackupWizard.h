#pragma once

// Restores a snippet tab's database from one of its backups or from a
// chosen file: the file is opened in memory (asking for its password when
// the tab's own and none do not open it), checked, confirmed, the current
// snippets are saved as a safety copy beside the backups, and only then is
// the tab's file replaced and reloaded.

#include "core/snippets/SnippetBackups.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SNDataProvider;
class wxButton;
class wxListCtrl;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

// What the wizard needs of the snippet tab.
class RestoreTarget
{
public:
    virtual ~RestoreTarget() = default;
    virtual SNDataProvider* Provider() = 0;
    virtual wxString Title() = 0;
    virtual wxString DatabasePath() = 0;
    virtual wxString BackupFolder() = 0;
    virtual wxString CurrentKey() = 0;
    // Loads the tab's file again with the key; true when it is open.
    virtual bool Reload(const wxString& key) = 0;
};

class RestoreBackupWizard : public wxDialog
{
public:
    enum
    {
        ID_BACKUP_FOLDER = 10018,
        ID_CUSTOM_FILE = 10019,
        ID_LIST = 10020,
        ID_FILE_FIELD = 10021,
        ID_CHOOSE_FILE = 10022,
        ID_RESTORE = 10023,
        ID_OPEN_FOLDER = 10024,
    };

    RestoreBackupWizard(wxWindow* parent, std::unique_ptr<RestoreTarget> target, wxWindowID id = 10017,
                        const wxString& caption = _("Restore"), const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxSize(400, 600),
                        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    // Hands the safety copy and then the new file to the store's writer;
    // the wizard tells the outcome (and reloads the tab) once written.
    void OnRestore();
    // A restore's writes are under way; Restore and Cancel are off.
    bool IsRestoring() const { return m_restoring; }

    // Message boxes and the password question; tests answer them.
    void SetMessageBox(std::function<int(const wxString& message, long style)> value) { messageBox = std::move(value); }
    void SetAskPassword(std::function<std::optional<wxString>()> value) { askPassword = std::move(value); }

    wxListCtrl* GetList() const { return m_list; }
    wxStaticText* GetNoBackupsText() const { return m_noBackups; }
    wxStaticText* GetUnusableText() const { return m_unusable; }
    wxRadioButton* GetCustomRadio() const { return m_custom; }
    wxTextCtrl* GetFileField() const { return m_file; }
    wxButton* GetRestoreButton() const { return m_restore; }
    const std::vector<wxString>& GetPaths() const { return m_paths; }
    // The safety copy of the last restore that got that far.
    const wxString& GetSafetyCopy() const { return m_safetyCopy; }
    // Where that restore kept the file as another program had left it
    // (empty when nobody else had changed it).
    const wxString& GetKeptChangedFile() const { return m_keptChanged; }

private:
    std::function<std::optional<wxString>()> askPassword;
    std::function<int(const wxString& message, long style)> messageBox;
    void CreateControls();
    void FillBackupList();
    void UpdateRestoreButton();
    wxString ChosenPath() const;
    void Finish(int code);
    void SetRestoring(bool on);
    void AfterSafetyCopy(snbackup::OpenResult& opened, const wxString& key, const wxString& folder,
                         const wxString& safety, bool ok, const wxString& error);
    void AfterReplace(const wxString& key, const wxString& safety, bool replaced, const wxString& leftAt,
                      const wxString& error, const wxString& keptAt);

    std::unique_ptr<RestoreTarget> m_target;
    wxRadioButton* m_folder = nullptr;
    wxRadioButton* m_custom = nullptr;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_noBackups = nullptr;
    wxStaticText* m_unusable = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxButton* m_choose = nullptr;
    wxButton* m_restore = nullptr;
    std::vector<wxString> m_paths;
    std::vector<wxString> m_problems; // per row: why it cannot be restored
    wxString m_safetyCopy;
    wxString m_keptChanged;
    bool m_restoring = false;
};
