/*
 * Lets the user pick a snippets backup, from the backup folder or any file, and puts it in place
 * of the current snippets database. A restore runs as a chain: OnRestore opens the backup, finds
 * its key and asks for confirmation, AfterSafetyCopy goes on once the current snippets are saved,
 * and AfterReplace reports the outcome and reloads the target. The two slow steps run in the
 * provider's background, and their reports come back through CallAfter, guarded by a weak
 * reference because the dialog may be gone by then. Nothing is replaced before the safety copy has
 * succeeded. While the chain runs, m_restoring holds off a second restore and a vetoable close.
 */
#include "tools/RestoreBackupWizard.h"

#include "core/snippets/SNDataProvider.h"
#include "core/theme/UiTheme.h"
#include "db/SQLite.h"
#include "kit/GuiHelpers.h"
#include "kit/MessageBox.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/app.h>
#include <algorithm>
#include <wx/utils.h>
#include <wx/weakref.h>

RestoreBackupWizard::RestoreBackupWizard(wxWindow* parent, std::unique_ptr<RestoreTarget> target, wxWindowID id,
                                         const wxString& caption, const wxPoint& pos, const wxSize& size, long style)
    : m_target(std::move(target))
{
    // Command events from the controls stop at this dialog instead of travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, id, caption, pos, size, style);
    SetDoubleBuffered(true);
    // Every message and the final question go through this member; OnRestore compares its answer
    // with wxYES. The literal name stands in when there is no application object.
    messageBox = [this](const wxString& message, long boxStyle) {
        return ShowMessageBox(message, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon"), boxStyle,
                              this);
    };
    // No value means the user cancelled, which ends the restore. An empty password confirmed with
    // OK is still a value and gets tried like any other.
    askPassword = [this]() -> std::optional<wxString> {
        wxPasswordEntryDialog dlg(this,
                                  _("Enter the password for the backup, or cancel if the file is not an encrypted "
                                    "snippets database."),
                                  _("Backup password"), wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
        if (dlg.ShowModal() != wxID_OK)
            return std::nullopt;
        return dlg.GetValue();
    };
    // The size hints are taken from the sizer CreateControls sets, with the list already filled,
    // so a visible note about unusable files counts towards the minimum size. Centring comes last
    // because it needs the final size.
    CreateControls();
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

void RestoreBackupWizard::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_folder = new wxRadioButton(this, ID_BACKUP_FOLDER, _("Backup &folder"), wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    // Matches the starting state of the other half: the file field and its button are disabled
    // until the custom choice is made.
    m_folder->SetValue(true);
    top->Add(m_folder, 0, wxLEFT | wxRIGHT | wxTOP, 15);
    // The list, its header included, follows the interface scale as the
    // texts beside it do; in height it grows with the window instead, so
    // that the window still fits a small screen.
    const double scale = GetMainFrameScaleFactor();
    // With a scale of 1.5 and a font scale of 1 the list asks for 525 by 450. With a scale of 1
    // and a font scale of 2 it asks for 700 by 300: only the width follows the font.
    const int width = int(350 * scale * GetInterfaceFontScale());
    m_list = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(width, int(300 * scale)),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER | wxBORDER_SIMPLE);
    m_list->SetFont(
        ScaleInterfaceFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma")));
    top->Add(m_list, 1, wxEXPAND | wxALL, 15);
    m_noBackups = new wxStaticText(this, wxID_ANY, _("No backups found in this folder."));
    m_noBackups->Hide();
    top->Add(m_noBackups, 0, wxLEFT | wxRIGHT | wxBOTTOM, 15);
    m_unusable = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_unusable->Hide();
    top->Add(m_unusable, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);
    auto* openFolder = new wxButton(this, ID_OPEN_FOLDER, _("&Open folder"));
    top->Add(openFolder, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 15);
    m_custom = new wxRadioButton(this, ID_CUSTOM_FILE, _("&Custom file"));
    top->Add(m_custom, 0, wxLEFT | wxRIGHT | wxTOP, 15);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so the path can only come from the file dialog below.
    m_file = new wxTextCtrl(this, ID_FILE_FIELD, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_file->Disable();
    m_choose = new wxButton(this, ID_CHOOSE_FILE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_choose->Disable();
    fileRow->Add(m_file, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // As tall as the field it belongs to: fitted to its three dots, it
    // stays small beside texts at a large interface scale.
    fileRow->Add(m_choose, 0, wxEXPAND | wxALL, 5);
    top->Add(fileRow, 0, wxEXPAND | wxALL, 10);
    auto* note = new wxStaticText(this, wxID_ANY, _("The current snippets will be backed up before restoring."));
    note->Wrap(FromDIP(350));
    top->Add(note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 15);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(5, 5, 1);
    m_restore = new wxButton(this, ID_RESTORE, _("&Restore"));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    // Enter falls on Cancel, so a stray key press does not begin a restore.
    cancel->SetDefault();
    buttons->Add(m_restore, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(cancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizer(top);

    m_folder->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_list->Enable();
        m_file->Disable();
        m_choose->Disable();
        UpdateRestoreButton();
    });
    m_custom->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_list->Disable();
        m_file->Enable();
        m_choose->Enable();
        UpdateRestoreButton();
    });
    m_choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFileDialog dlg(this, wxEmptyString, m_target->BackupFolder(), wxEmptyString,
                         _("Snippets database (*.sdb)|*.sdb|All Files (*)|*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK) {
            m_file->SetValue(dlg.GetPath());
            UpdateRestoreButton();
        }
    });
    openFolder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // DirName takes the whole path as a folder; otherwise its last part would be read as a
        // file name.
        wxLaunchDefaultBrowser(wxFileSystem::FileNameToURL(wxFileName::DirName(m_target->BackupFolder())),
                               wxBROWSER_NEW_WINDOW);
    });
    m_restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRestore(); });
    // Gone in the middle, the tab would keep the store the file no longer holds.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A close that cannot be vetoed still goes through. The background reports then find their
        // weak reference empty and do nothing.
        if (m_restoring && e.CanVeto())
            e.Veto();
        else
            e.Skip();
    });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateRestoreButton(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateRestoreButton(); });
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Keeps room for a vertical scroll bar, shown or not, so the column does not force a
        // horizontal one. A client width of 350 with a 17 pixel bar gives a column of 327.
        const int width = m_list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list) - 6;
        // The list can be resized before FillBackupList has inserted the column, or while it is
        // too narrow to leave any width.
        if (m_list->GetColumnCount() > 0 && width > 0)
            m_list->SetColumnWidth(0, width);
        e.Skip();
    });
    // Has to come after all controls exist: it selects a row and calls UpdateRestoreButton, which
    // reads the radio button and the file field and enables the Restore button.
    FillBackupList();
}

// Fills the list together with m_paths and m_problems. The three stay parallel: rows are appended
// and not sorted, so a row number is also the index into both vectors.
void RestoreBackupWizard::FillBackupList()
{
    m_list->InsertColumn(0, _("Available backups"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    m_paths.clear();
    m_problems.clear();
    // Every file of the backups' name is listed; one that cannot be a
    // database says why here rather than vanishing from the list.
    const wxString databasePath = m_target->DatabasePath();
    wxString unusable;
    for (const snbackup::BackupFile& file : snbackup::BackupRows(m_target->BackupFolder(), databasePath)) {
        m_paths.push_back(file.path);
        m_problems.push_back(file.unusable);
        const long row = m_list->InsertItem(m_list->GetItemCount(), snbackup::RowText(file, databasePath));
        // An empty reason marks a usable backup, here and in UpdateRestoreButton.
        if (file.unusable.empty())
            continue;
        m_list->SetItemText(row, file.modified.Format("%x %X") + wxString::FromUTF8("  \xE2\x80\x94  ") +
                                     _("cannot be used"));
        m_list->SetItemTextColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        unusable << "\n" << wxFileName(file.path).GetFullName() << ": " << file.unusable;
    }
    m_noBackups->Show(m_paths.empty());
    m_unusable->Show(!unusable.empty());
    if (!unusable.empty()) {
        // The label must be set before wrapping, since Wrap breaks the text the control holds at
        // that moment.
        m_unusable->SetLabel(_("These files cannot be restored:") + unusable);
        m_unusable->Wrap(m_list->GetSize().x);
    }
    // Preselects the first usable row: with problems {"damaged", "", ""} that is row 1. When no
    // file is usable nothing is selected and Restore stays disabled.
    const auto usable = std::find(m_problems.begin(), m_problems.end(), wxString());
    if (usable != m_problems.end()) {
        const long row = long(usable - m_problems.begin());
        m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    UpdateRestoreButton();
}

// Has to run after every change of source, selection or file, since the button's state is worked
// out afresh from the controls.
void RestoreBackupWizard::UpdateRestoreButton()
{
    bool ok = !m_restoring && !m_file->GetValue().empty();
    if (m_folder->GetValue()) {
        // GetNextItem gives -1 when nothing is selected, hence the range check before indexing.
        // With problems {"", "damaged"}, row 0 enables the button and row 1 does not.
        const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        ok = row >= 0 && size_t(row) < m_problems.size() && m_problems[size_t(row)].empty();
    }
    m_restore->Enable(ok);
}

// Empty when no row is selected or no file was chosen; OnRestore answers that like a missing file.
// Whether the file is usable is not looked at here.
wxString RestoreBackupWizard::ChosenPath() const
{
    if (m_custom->GetValue())
        return m_file->GetValue();
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row >= 0 && size_t(row) < m_paths.size() ? m_paths[size_t(row)] : wxString();
}

// Runs up to the start of the safety copy and then returns; the rest happens in AfterSafetyCopy.
// Each return before the folder is created leaves the current snippets as they are.
void RestoreBackupWizard::OnRestore()
{
    if (m_restoring)
        return;
    const wxString path = ChosenPath();
    // A listed file may have been deleted or moved since the list was filled.
    if (path.empty() || !wxFileName::FileExists(path)) {
        messageBox(_("The selected backup file does not exist."), wxOK | wxICON_ERROR);
        return;
    }
    // Asked again although the list did so: a custom file never passed through the list, and a
    // listed one may have changed since.
    if (const wxString why = snbackup::UnusableReason(path); !why.empty()) {
        messageBox(wxString::Format(_("Cannot open the selected backup:\n%s"), why), wxOK | wxICON_ERROR);
        return;
    }
    // Starts with the key of the current database, so a backup made under the same password opens
    // without a question.
    snbackup::KeySequence keys(m_target->CurrentKey());
    snbackup::OpenResult opened;
    for (;;) {
        opened = snbackup::OpenBackup(path, keys.Key());
        if (opened.status == snbackup::OpenResult::Opened)
            break;
        if (opened.status == snbackup::OpenResult::Failed) {
            messageBox(wxString::Format(_("Cannot open the selected backup:\n%s"), opened.message),
                       wxOK | wxICON_ERROR);
            return;
        }
        // The user is asked only when the sequence has no further key to offer by itself.
        if (keys.NextWithoutAsking())
            continue;
        const std::optional<wxString> typed = askPassword();
        if (!typed)
            return;
        // The next round tries the typed password. The loop is left only by an opened backup, a
        // failure that is not about the key, or a cancelled question.
        keys.SetTyped(*typed);
    }

    const wxString question = wxString::Format(
        _("Restore all snippets in '%s' from this backup?\n\n%s\n\nChanges made since that backup will be "
          "replaced. The current snippets will be saved in a separate backup first."),
        m_target->Title(), wxFileName(path).GetFullName());
    // Asked only once the backup has been opened, so the user does not confirm a restore from a
    // file that cannot be read. Any answer but Yes ends here.
    if (messageBox(question, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
        return;

    const wxString folder = m_target->BackupFolder();
    // Creates missing parent folders too, and an existing folder is no error. On Unix, 0700 gives
    // access to the owner alone.
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    const wxString safety = snbackup::SafetyCopyPath(folder, m_target->DatabasePath(), wxDateTime::Now(),
                                                    [](const wxString& p) { return wxFileName::Exists(p); });
    // The safety copy, then the new file, are written by the store's
    // writer, in that order; the wizard goes on as each answers.
    SNDataProvider* provider = m_target->Provider();
    // Shared so that the opened backup outlives this function: the callbacks carry it until
    // AfterSafetyCopy uses it.
    auto source = std::make_shared<snbackup::OpenResult>(std::move(opened));
    const wxString key = keys.Key();
    wxWeakRef<RestoreBackupWizard> self(this);
    const bool started =
        provider && provider->BackupDatabaseInBackground(safety, [self, source, key, folder, safety](
                                                                     bool ok, const wxString& error) {
            // Outside the writer's report: a reload replaces the store.
            if (self)
                self->CallAfter([self, source, key, folder, safety, ok, error] {
                    if (self)
                        self->AfterSafetyCopy(*source, key, folder, safety, ok, error);
                });
        });
    if (!started) {
        // No report will come when nothing was started, so the failure is told through the same
        // path, with no error text.
        AfterSafetyCopy(*source, key, folder, safety, false, wxString());
        return;
    }
    // The report only queues AfterSafetyCopy, so that runs after this line and its
    // SetRestoring(false) is not overwritten.
    SetRestoring(true);
}

void RestoreBackupWizard::SetRestoring(bool on)
{
    m_restoring = on;
    for (wxWindow* w : {static_cast<wxWindow*>(m_restore), FindWindow(wxID_CANCEL)})
        if (w)
            w->Enable(!on);
    // The loop above enables Restore whatever is selected, so its real state is worked out again.
    if (!on)
        UpdateRestoreButton();
}

void RestoreBackupWizard::AfterSafetyCopy(snbackup::OpenResult& opened, const wxString& key, const wxString& folder,
                                          const wxString& safety, bool ok, const wxString& error)
{
    // Fetched anew, not carried over from OnRestore, because the event loop ran in between and the
    // target's store may have changed.
    SNDataProvider* provider = m_target->Provider();
    if (!ok || !provider) {
        SetRestoring(false);
        messageBox(wxString::Format(_("Could not back up the current snippets. Nothing was restored.\n\nFolder: "
                                      "%s\n%s"),
                                    folder, error),
                   wxOK | wxICON_ERROR);
        return;
    }
    // Recorded only now that the copy exists, while the kept path of an earlier try is dropped.
    m_safetyCopy = safety;
    m_keptChanged.clear();
    // The user chose to replace the file whatever it holds now: when
    // another program changed it since the tab read it, that version is
    // kept beside the safety copy rather than refused again at every try.
    const wxString keep =
        snbackup::SafetyCopyPath(folder, m_target->DatabasePath(), wxDateTime::Now(),
                                 [&safety](const wxString& p) { return p == safety || wxFileName::Exists(p); });
    wxWeakRef<RestoreBackupWizard> self(this);
    wxString pushError;
    // The key that opened the backup goes along here and later to Reload. When the replacement
    // cannot start, the reason arrives in pushError, since the callback then brings none.
    const bool started = provider->ReplaceChangedFileInBackground(
        *opened.db, key, keep,
        [self, key, safety](bool replaced, const wxString& leftAt, const wxString& why, const wxString& keptAt) {
            if (self)
                self->CallAfter([self, key, safety, replaced, leftAt, why, keptAt] {
                    if (self)
                        self->AfterReplace(key, safety, replaced, leftAt, why, keptAt);
                });
        },
        &pushError);
    // Lets go of the backup as soon as the call returns, whether or not the replacement started.
    opened.db.reset();
    if (!started)
        AfterReplace(key, safety, false, wxString(), pushError, wxString());
}

// Tells four outcomes apart: not replaced with a prepared copy left at leftAt, not replaced at
// all, replaced and reloaded, and replaced but not reopened. After the first two the dialog stays
// open for another try; after the others the file has changed, so the dialog finishes.
void RestoreBackupWizard::AfterReplace(const wxString& key, const wxString& safety, bool replaced,
                                       const wxString& leftAt, const wxString& error, const wxString& keptAt)
{
    SetRestoring(false);
    m_keptChanged = keptAt;
    // Added to each of the messages below, since another program's version may have been set aside
    // even when the restore then failed.
    const wxString kept =
        keptAt.empty() ? wxString()
                       : "\n\n" + wxString::Format(_("Another program had changed the snippets file; its version "
                                                      "was kept here:\n%s"),
                                                    keptAt);
    if (!replaced && !leftAt.empty()) {
        messageBox(wxString::Format(_("The current database changed or could not be replaced. Nothing was "
                                      "restored. The prepared copy was saved here:\n%s\n\nThe current "
                                      "snippets were backed up here:\n%s"),
                                    leftAt, safety) +
                       kept,
                   wxOK | wxICON_WARNING);
        return;
    }
    if (!replaced) {
        messageBox(wxString::Format(_("Could not restore the backup: %s\n\nThe current snippets were backed up "
                                      "here:\n%s"),
                                    error, safety) +
                       kept,
                   wxOK | wxICON_ERROR);
        return;
    }

    // The target still holds the old contents until this reload, which needs the key the new file
    // was written for.
    if (m_target->Reload(key)) {
        messageBox(wxString::Format(_("The snippets were restored. The previous snippets were backed up here:\n%s"),
                                    safety) +
                       kept,
                   wxOK | wxICON_INFORMATION);
        Finish(wxID_OK);
    } else {
        messageBox(wxString::Format(_("The restored database could not be opened. The previous snippets were "
                                      "backed up here:\n%s"),
                                    safety) +
                       kept,
                   wxOK | wxICON_ERROR);
        // The file was replaced but the caller must not take the restore as done, so it gets the
        // cancel code.
        Finish(wxID_CANCEL);
    }
}

// EndModal is valid only for a dialog shown with ShowModal. Otherwise just the code is stored, and
// the window is not closed here.
void RestoreBackupWizard::Finish(int code)
{
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}
