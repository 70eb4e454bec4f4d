/*
 * Builds the cards of one snippet tab's page, fills them from the tab's configuration group and
 * stores them back. CreateControls ends with MyInit, which loads the values and calls UpdateMenu
 * to grey out what the tab's state does not allow. Save writes toggles and numbers to the
 * configuration and then hands the three toggles to the tab if it is loaded. UndoSave works the
 * other way round: it expects the configuration to be rolled back already and takes the tab's
 * modes from it. Choosing a database file or backup folder writes its key at once, without passing
 * through Save.
 */
#include "options/COPDatabaseSN.h"

#include <tuple>

#include "core/shell/TabGroupEdit.h"
#include "core/shell/TabKeys.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"
#include "kit/FluentToolTip.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/DatabaseTabsHost.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// The macro only marks the text for the translation catalogue. The lookup is left to
// wxGetTranslation in OnDBPathChanged, because a constant like this is set up before any language
// is loaded.
const char* kSnippetFilter = wxTRANSLATE("Kestrivon Snippets Database (*.sdb)|*.sdb|All Files (*.*)|*.*");

} // namespace

COPDatabaseSN::COPDatabaseSN(wxWindow* parent, const wxString& group, OptionsHost& host, DatabaseTabsHost& tabs)
    : COPDatabaseBase(parent, group, kTabSnippets, host, tabs)
{
}

void COPDatabaseSN::CreateControls()
{
    CreateTabToolBar();
    CreateDatabaseCard();

    m_snippetsCard = SettingsUi::AddCard(this, m_sizer, _("Snippets"), true);
    m_readOnly = SettingsUi::AddToggle(m_snippetsCard, wxID_ANY, _("Read only"), "ReadOnly");
    const wxString watchText =
        _("Enable this if the database file is in a shared or synced folder, such as Dropbox or OneDrive.");
    m_watch = SettingsUi::AddToggle(m_snippetsCard, wxID_ANY, _("Watch file for changes"), "WatchSnippetsDB");
    SetFluentToolTip(m_watch, watchText);
    optionrows::AddCardDescription(m_snippetsCard, this, watchText);
    m_notify = SettingsUi::AddToggle(m_snippetsCard, wxID_ANY, _("Notify after update"), "UpdateNotify");
    optionrows::AddScaledSpacer(m_snippetsCard);

    m_backupsCard = SettingsUi::AddCard(this, m_sizer, _("Backups"), true);
    m_period = optionrows::AddTextRow(m_backupsCard, this, _("Make a backup every X days"), "Period", wxID_ANY,
                                      _("Set to 0 to disable automatic backups"));
    m_keep = optionrows::AddTextRow(m_backupsCard, this, _("Keep the last X backups"), "StoreXBackups", wxID_ANY,
                                    wxString());
    // The callback drops the result of OnBackupPathChanged; the method shows its own message when
    // it refuses a folder.
    m_backupPath = AddPath(m_backupsCard, _("Folder"), "BackupPath", _("Choose a directory"),
                           [this] { OnBackupPathChanged(); });
    const int b = FromDIPScaled(this, 16);
    auto* open = new wxButton(m_backupsCard, wxID_ANY, _("&Open backup folder"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "OpenBackupFolder");
    open->SetFont(m_backupsCard->GetFont());
    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenBackupFolder(); });
    m_restore = new wxButton(m_backupsCard, wxID_ANY, _("Restore from backup..."), wxDefaultPosition, wxDefaultSize,
                             0, wxDefaultValidator, "RestoreBackup");
    m_restore->SetFont(m_backupsCard->GetFont());
    m_restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRestoreBackup(); });
    m_backupsCard->GetSizer()->Add(open, 0, wxLEFT | wxRIGHT | wxBOTTOM, b);
    m_backupsCard->GetSizer()->Add(m_restore, 0, wxLEFT | wxRIGHT | wxBOTTOM, b);
    optionrows::AddScaledSpacer(m_backupsCard);

    // This has to follow the last control: MyInit writes to every toggle and field above, and
    // through UpdateMenu to m_restore as well.
    MyInit();
    Layout();
    FitInside();
}

// Worked out from the configuration at each call instead of being kept in a member, so the field,
// the folder chooser and the open button all go by what is stored at that moment.
wxString COPDatabaseSN::BackupFolder() const
{
    return GetPathToBackupFolderFromOptions(m_host.Config(), m_tabs.Folders(), m_group);
}

void COPDatabaseSN::MyInit()
{
    InitDatabaseCard();
    const wxConfigBase& config = m_host.Config();
    m_readOnly->SetValue(tabkeys::ReadBool(config, m_group, "ReadOnly", false));
    // The tab's own key is asked first, with the program-wide one as its default, and false if
    // neither exists. "Read only" has no program-wide counterpart. UndoSave repeats these
    // defaults, so change them in both places.
    m_watch->SetValue(
        tabkeys::ReadBool(config, m_group, "WatchSnippetsDB", config.ReadBool("/Options/WatchSnippetsDB", false)));
    m_notify->SetValue(
        tabkeys::ReadBool(config, m_group, "UpdateNotify", config.ReadBool("/Options/UpdateNotify", false)));
    // The text is kept exactly as the field shows it, since Save hands it to ReadCountField
    // together with the field. With no key stored in either place both hold "3". ChangeValue,
    // unlike SetValue, sends no text event.
    m_storedPeriod = wxString::Format(
        "%ld", tabkeys::ReadLong(config, m_group, "Period", config.ReadLong("/Options/Backup/Period", 3)));
    m_period->ChangeValue(m_storedPeriod);
    m_storedKeep = wxString::Format(
        "%ld",
        tabkeys::ReadLong(config, m_group, "StoreXBackups", config.ReadLong("/Options/Backup/StoreXBackups", 100)));
    m_keep->ChangeValue(m_storedKeep);
    SetPathField(m_backupPath.editor, Portable(BackupFolder()));
    UpdateMenu();
}

// Sets what can be used from the tab's state and the Active toggle. Setting a password and
// restoring need a writable database, while a backup only needs an open one.
void COPDatabaseSN::UpdateMenu()
{
    const DatabaseTabState state = State();
    if (wxMenuItem* item = m_actions->FindItem(ID_SET_PASSWORD))
        item->Enable(state.loaded && state.writable);
    if (wxMenuItem* item = m_actions->FindItem(ID_BACK_UP_NOW))
        item->Enable(state.loaded && state.open);
    m_restore->Enable(state.loaded && state.writable);
    const bool active = m_active->GetValue();
    m_nameRow->Enable(active);
    m_path.panel->Enable(active);
    m_snippetsCard->Enable(active);
    m_backupsCard->Enable(active);
    // The card was enabled just above, so the button gets its own state once more and a database
    // that cannot be written keeps it disabled.
    if (active)
        m_restore->Enable(state.loaded && state.writable);
    FluentTextCtrl::ColourEditorTexts(this);
}

// Stores the page and brings a loaded tab in line with it. A tab that is not loaded gets the
// configuration only.
void COPDatabaseSN::Save()
{
    SaveTabName();
    wxConfigBase& config = m_host.Config();
    // Copied before ReadCountField is handed the two texts, so that UndoSave can bring back the
    // ones this Save started from.
    m_beforeSave = std::make_pair(m_storedPeriod, m_storedKeep);
    // Without a result the key is left as it is; the same holds for the number of backups below.
    if (const std::optional<long> period = ReadCountField(m_period, m_storedPeriod, 100))
        tabkeys::Write(config, m_group, "Period", *period);
    if (const std::optional<long> keep = ReadCountField(m_keep, m_storedKeep, 1000))
        tabkeys::Write(config, m_group, "StoreXBackups", *keep);
    tabkeys::Write(config, m_group, "ReadOnly", m_readOnly->GetValue());
    tabkeys::Write(config, m_group, "WatchSnippetsDB", m_watch->GetValue());
    tabkeys::Write(config, m_group, "UpdateNotify", m_notify->GetValue());
    if (Loaded()) {
        m_tabs.SetReadOnly(m_group, m_readOnly->GetValue());
        m_tabs.WatchFile(m_group, m_watch->GetValue());
        m_tabs.SetNotifyOnUpdate(m_group, m_notify->GetValue());
    }
}

// Takes back the last Save. It does nothing unless one is pending, and the reset below makes a
// second call harmless.
void COPDatabaseSN::UndoSave()
{
    if (!m_beforeSave)
        return;
    // Compared with the old values again, the next OK stores them anew.
    std::tie(m_storedPeriod, m_storedKeep) = *m_beforeSave;
    m_beforeSave.reset();
    if (!Loaded())
        return;
    // The settings are back already: the tab takes its modes from them.
    const wxConfigBase& config = m_host.Config();
    m_tabs.SetReadOnly(m_group, tabkeys::ReadBool(config, m_group, "ReadOnly", false));
    m_tabs.WatchFile(m_group, tabkeys::ReadBool(config, m_group, "WatchSnippetsDB",
                                                config.ReadBool("/Options/WatchSnippetsDB", false)));
    m_tabs.SetNotifyOnUpdate(m_group, tabkeys::ReadBool(config, m_group, "UpdateNotify",
                                                        config.ReadBool("/Options/UpdateNotify", false)));
}

void COPDatabaseSN::OnDBPathChanged()
{
    const wxString current = ConfiguredDatabaseFile();
    const wxString chosen =
        m_tabs.ChooseFile(this, _("Choose a new database"), current, wxGetTranslation(kSnippetFilter), false);
    if (chosen.empty() || chosen == current)
        return;
    // Asked before anything is changed, so a refused file leaves tab, field and configuration
    // alone. The toggle's present position counts here, even if no OK has stored it yet.
    if (!AcceptDatabaseFile(chosen, !m_readOnly->GetValue()))
        return;
    const wxString path = Portable(chosen);
    // Read once and used twice, so the tab is either given the new path and reloaded or not
    // touched at all. The reload comes last, when the path is already in the configuration.
    const bool loaded = Loaded();
    if (loaded)
        m_tabs.SetDatabasePath(m_group, chosen);
    SetPathField(m_path.editor, path);
    tabkeys::Write(m_host.Config(), m_group, "DBPath", path);
    if (loaded)
        m_tabs.ReloadTab(m_group);
    UpdateMenu();
}

// Returns true only when a new folder was stored. An empty choice ends quietly, while a folder
// that is missing or cannot be written to is refused with a message and the old one stays.
bool COPDatabaseSN::OnBackupPathChanged()
{
    const wxString chosen = m_tabs.ChooseFolder(this, _("Choose a directory"), BackupFolder());
    if (chosen.empty())
        return false;
    if (!wxFileName::DirExists(chosen) || !wxFileName::IsDirWritable(chosen)) {
        Refuse(wxString::Format(_("Backups cannot be written to the folder \"%s\"."), chosen));
        return false;
    }
    const wxString path = Portable(chosen);
    SetPathField(m_backupPath.editor, path);
    tabkeys::Write(m_host.Config(), m_group, "BackupPath", path);
    return true;
}

void COPDatabaseSN::OnOpenBackupFolder()
{
    // The busy cursor lasts as long as this object, that is until the method returns.
    wxBusyCursor busy;
    const wxString folder = BackupFolder();
    if (!m_tabs.OpenFolder(folder))
        Refuse(wxString::Format(_("The folder \"%s\" could not be opened."), folder));
}

void COPDatabaseSN::OnBackUpNow()
{
    // The state is asked again here, because it may have changed since UpdateMenu last enabled the
    // menu entry.
    const DatabaseTabState state = State();
    if (!state.loaded || !state.open)
        return;
    m_tabs.MakeBackupNow(m_group);
}

// Checks the same conditions that enable the button, then lets the host run the restore.
// UpdateMenu follows because the tab's state may be different afterwards.
void COPDatabaseSN::OnRestoreBackup()
{
    const DatabaseTabState state = State();
    if (!state.loaded || !state.writable)
        return;
    m_tabs.RestoreBackup(this, m_group);
    UpdateMenu();
}

// Passes on the two backup commands; any other id has no effect here.
void COPDatabaseSN::OnPageCommand(int id)
{
    if (id == ID_OPEN_BACKUP_FOLDER)
        OnOpenBackupFolder();
    else if (id == ID_BACK_UP_NOW)
        OnBackUpNow();
}
