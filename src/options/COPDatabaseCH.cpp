/*
 * Builds the options page of a clipboard history tab and moves its settings between the controls,
 * the configuration and the live tab. A newly chosen database file waits in m_newPath until Save
 * stores it and Saved switches the tab to it; UndoSave puts it back as pending. Switching the
 * in-memory mode skips that route and takes effect at once through ApplyInMemory. Clip counts
 * arrive through callbacks, which hold the page by a weak reference because it may be gone by
 * then. An OK that needs a count is held back and sent again after the user's answer.
 */
#include "options/COPDatabaseCH.h"

#include "core/history/HistoryTabRules.h"
#include "core/options/DatabasePageRules.h"
#include "core/shell/TabGroupEdit.h"
#include "core/shell/TabKeys.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"
#include "kit/GuiHelpers.h"
#include "kit/SettingsLayoutEvent.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/COptionsDlg.h"
#include "options/DatabaseTabsHost.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <utility>

namespace {

// wxTRANSLATE only marks the text for the catalogue. The lookup happens where the filter is used,
// through wxGetTranslation, because a static is initialised before a locale is set.
const char* kHistoryFilter = wxTRANSLATE("Kestrivon Database (*.db)|*.db|All Files (*.*)|*.*");

wxString Caption()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
}

// Size in bytes, or -1 when it cannot be read, so that a missing file differs from an empty one.
int64_t FileSize(const wxString& path)
{
    const wxULongLong size = wxFileName::GetSize(path);
    return size == wxInvalidSize ? -1 : int64_t(size.GetValue());
}

} // namespace

COPDatabaseCH::COPDatabaseCH(wxWindow* parent, const wxString& group, OptionsHost& host, DatabaseTabsHost& tabs)
    : COPDatabaseBase(parent, group, kTabHistory, host, tabs)
{
}

// MyInit has to come last: it fills the controls made here, and the UpdateMenu it ends with uses
// the Actions menu, the path row and the in-memory toggle.
void COPDatabaseCH::CreateControls()
{
    CreateTabToolBar();
    CreateDatabaseCard();

    FluentSettingsCard* card = SettingsUi::AddCard(this, m_sizer, _("Clipboard history"), true);
    m_maxClips = optionrows::AddTextRow(card, this, _("Maximum clips saved in the database between sessions"),
                                        "CountStoredItems", wxID_ANY, _("Set '0' to empty the database on exit"));
    m_retention = SettingsUi::AddToggle(card, wxID_ANY, _("Limit how long images are kept"), "LimitImageRetention");
    SettingsUi::Row row = SettingsUi::AddRow(
        card, this, _("Image retention (days)"),
        _("Expired images are deleted when the database opens and once a day. Starred images are kept."));
    // GTK's spin button needs room for its two buttons beside the number.
    m_days = new wxSpinCtrl(row.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                            360, 30, "ImageRetentionDays");
    m_days->SetFont(row.row->GetFont());
    KeepNativeWidth(m_days, FromDIPScaled(this, 100));
    m_days->SetHelpText(_("Image retention (days)"));
    row.sizer->Add(m_days, 0, wxALIGN_CENTER_VERTICAL);
    // Only the box is enabled or disabled; its number stays, and the limit is not written before
    // Save. The box accepts 1 to 360, so "no limit" is expressed by the toggle alone.
    m_retention->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_days->Enable(m_retention->GetValue()); });
    m_inMemory = SettingsUi::AddToggle(card, wxID_ANY, _("Use in-memory database"), "InMemoryDB");
    optionrows::AddCardDescription(card, this,
                                   _("Store data only in memory. All data will be lost when Kestrivon closes or the "
                                     "computer shuts down."));
    // The toggle has already flipped when this runs, so the handler receives the wanted state and
    // must flip it back if the change is refused.
    m_inMemory->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnInMemoryDBClick(m_inMemory->GetValue()); });
    optionrows::AddScaledSpacer(card);

    FluentSettingsCard* info = SettingsUi::AddCard(this, m_sizer, _("Information"), true);
    m_info = new wxStaticText(info, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                              "Information");
    m_info->SetMinSize(wxSize(FromDIPScaled(this, 240), -1));
    info->GetSizer()->Add(m_info, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIPScaled(this, 16));
    // Wrapping changes the label's height and so raises another size event. Comparing widths ends
    // that loop: a second event at 400 pixels after a first at 400 does nothing. The wrap itself
    // is deferred until the current layout pass is over.
    m_info->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        const int w = e.GetSize().x;
        if (w > 0 && w != m_lastLabelWidth) {
            m_lastLabelWidth = w;
            CallAfter([this] { ShowInfo(m_infoText); });
        }
    });
    wxString hint = _("Actions") + wxGETTEXT_IN_CONTEXT("menu path", " -> ") + _("&Clean up database") + "\n" +
                    _("Clean up your database periodically by deleting old clips you no longer need. This saves "
                      "disk space, improves performance, and makes useful clips easier to find.");
    // The menu label is reused in running text, so its mnemonic mark is removed: "&Clean up
    // database" becomes "Clean up database".
    hint.Replace("&", "");
    wxStaticText* hintLabel = SettingsUi::Label(info, this, hint, true);
    // It wraps to the card's width; it must not widen the page.
    hintLabel->SetMinSize(wxSize(FromDIPScaled(this, 240), -1));
    info->GetSizer()->Add(hintLabel, 0, wxEXPAND | wxALL, FromDIPScaled(this, 16));
    optionrows::AddScaledSpacer(info);

    MyInit();
    Layout();
    FitInside();
}

void COPDatabaseCH::MyInit()
{
    InitDatabaseCard();
    const wxConfigBase& config = m_host.Config();
    // The tab's own value wins, then the general one under /Options, then 50000.
    const long max = tabkeys::ReadLong(config, m_group, "CountStoredItems",
                                       config.ReadLong("/Options/CountStoredItems", 50000));
    // Keeps the text as stored, so that ReadCountField can tell in Save whether the user changed
    // it.
    m_storedMax = wxString::Format("%ld", max);
    m_maxClips->ChangeValue(m_storedMax);
    // A stored 0 means no limit. The disabled box then shows 30, which is the number offered once
    // the toggle is turned on.
    const int days = GetImageRetentionDays(config, m_group);
    m_retention->SetValue(days > 0);
    m_days->SetValue(days > 0 ? days : 30);
    m_days->Enable(days > 0);
    m_inMemory->SetValue(
        tabkeys::ReadBool(config, m_group, "InMemoryDB", config.ReadBool("/Options/InMemoryDB", false)));
    UpdateMenu();
}

// True when the menu commands would act on the very file the page shows. While a chosen file is
// pending the live tab still uses the old one, so they stay disabled.
bool COPDatabaseCH::OpenNow()
{
    const DatabaseTabState state = State();
    return state.loaded && state.open && !m_inMemory->GetValue() && m_newPath.empty();
}

void COPDatabaseCH::UpdateMenu()
{
    const bool open = OpenNow();
    for (int id : {ID_SET_PASSWORD, ID_EMPTY_DB, ID_CLEAN_UP})
        if (wxMenuItem* item = m_actions->FindItem(id))
            item->Enable(open);
    const bool onDisk = !m_inMemory->GetValue();
    m_path.panel->Enable(onDisk);
    // Disabling the parent covers the whole row and not just the edit field.
    m_maxClips->GetParent()->Enable(onDisk);
    FluentTextCtrl::ColourEditorTexts(this);
    // A page that is not visible starts no count.
    if (IsShownOnScreen())
        UpdateInfo();
}

// Keeps the unwrapped text, since Wrap puts line breaks into the label and a later width needs the
// original. Before the first layout the label may have almost no width, so 240 scaled units is the
// least it wraps to.
void COPDatabaseCH::ShowInfo(const wxString& text)
{
    m_infoText = text;
    m_info->SetLabel(text);
    m_info->Wrap(std::max(m_info->GetSize().x, FromDIPScaled(this, 240)));
    NotifySettingsLayoutChanged(m_info);
}

void COPDatabaseCH::UpdateInfo()
{
    const DatabaseTabState state = State();
    if (!state.loaded)
        return;
    // Numbers the requests so that a late answer cannot overwrite a newer one: if request 1
    // returns after request 2 was started, 1 no longer matches and is dropped. The number also
    // goes up before the closed-tab case below, so an older count cannot fill the text cleared
    // there.
    const unsigned request = ++m_infoRequest;
    wxWeakRef<COPDatabaseCH> self(this);
    // A pending file is counted by its path; further down, an empty path stands for the tab's own
    // open data.
    if (!m_newPath.empty()) {
        const wxString path = m_newPath;
        m_tabs.CountHistory(m_group, path, 0, [self, request, path](const HistoryFileInfo& info) {
            if (!self || request != self->m_infoRequest)
                return;
            self->ShowInfo(dbpage::InformationText(info.status, dbpage::DatabaseSizeText(FileSize(path)), info.clips,
                                                   info.starred));
        });
        return;
    }
    if (!state.open) {
        ShowInfo(wxString());
        return;
    }
    // Data in memory has no file to measure, so its size is given as "0".
    const bool inMemory = m_inMemory->GetValue() || state.path == ":memory:";
    const wxString path = state.path;
    m_tabs.CountHistory(m_group, wxString(), 0, [self, request, path, inMemory](const HistoryFileInfo& info) {
        if (!self || request != self->m_infoRequest)
            return;
        const wxString size = inMemory ? wxString("0") : dbpage::DatabaseSizeText(FileSize(path));
        self->ShowInfo(dbpage::InformationText(info.status, size, info.clips, info.starred));
    });
}

// Picks a file but writes nothing; the choice is only remembered for Save. The dialog starts from
// the pending file if there is one.
void COPDatabaseCH::OnDBPathChanged()
{
    const wxString current = ConfiguredDatabaseFile();
    const wxString start = m_newPath.empty() ? current : m_newPath;
    const wxString chosen =
        m_tabs.ChooseFile(this, _("Choose a new database"), start, wxGetTranslation(kHistoryFilter), false);
    if (chosen.empty() || chosen == start)
        return;
    // Picking the configured file again withdraws a pending choice. With a.db configured and b.db
    // pending, choosing a.db empties m_newPath, and no acceptance check is needed.
    if (chosen == current) {
        m_newPath.clear();
    } else {
        if (!AcceptDatabaseFile(chosen, true))
            return;
        m_newPath = chosen;
    }
    SetPathField(m_path.editor, Portable(m_newPath.empty() ? current : m_newPath));
    UpdateMenu();
}

// Opens the folder of the pending file, which is the one shown in the path field, and otherwise
// leaves it to the base class.
void COPDatabaseCH::OnOpenFolder()
{
    if (m_newPath.empty()) {
        COPDatabaseBase::OnOpenFolder();
        return;
    }
    wxBusyCursor busy;
    m_tabs.OpenFolder(wxFileName(m_newPath).GetPath());
}

void COPDatabaseCH::OnPageCommand(int id)
{
    if (id == ID_EMPTY_DB)
        OnEmptyDB();
    else if (id == ID_CLEAN_UP)
        OnCleanUp();
}

// Returning false holds the OK back. Where a count is needed, AskRetentionThenOk sends a new OK
// after the user agrees, and this check then passes because the days match m_confirmedDays.
bool COPDatabaseCH::CheckBeforeSave()
{
    if (!m_retention->GetValue())
        return true;
    const int days = m_days->GetValue();
    if (days == m_confirmedDays)
        return true;
    // A count is already running and will lead to its own question, so another OK must not start a
    // second one.
    if (m_counting)
        return false;
    // A different file is asked about even if the number of days is unchanged, because the limit
    // will now meet that file's images.
    if (!m_newPath.empty()) {
        AskRetentionThenOk(days, m_newPath);
        return false;
    }
    if (!dbpage::RetentionNeedsQuestion(GetImageRetentionDays(m_host.Config(), m_group), days))
        return true;
    const DatabaseTabState state = State();
    // Nothing can be counted in a tab that is not open, so the question is put without a number
    // and answered on the spot.
    if (!state.loaded || !state.open) {
        const auto question = dbpage::ImageRetentionQuestion(days, std::nullopt, wxString(), false);
        return !question ||
               m_tabs.Ask(this, *question, _("Image retention"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) ==
                   wxYES;
    }
    AskRetentionThenOk(days, wxString());
    return false;
}

void COPDatabaseCH::AskRetentionThenOk(int days, const wxString& file)
{
    // The count may take a while on a large history: the dialog stays open
    // and usable, and OK runs again once the user has answered.
    m_counting = true;
    ShowInfo(_("Counting expired images..."));
    wxWeakRef<COPDatabaseCH> self(this);
    m_tabs.CountHistory(m_group, file, days, [self, days, file](const HistoryFileInfo& info) {
        if (!self)
            return;
        // Cleared before the question, so that a No still leaves OK usable. UpdateInfo then
        // replaces the "Counting" text.
        self->m_counting = false;
        self->UpdateInfo();
        const std::optional<int> count =
            info.status == HistoryFileInfo::Read ? std::optional<int>(info.expiredImages) : std::nullopt;
        const auto question =
            dbpage::ImageRetentionQuestion(days, count, file, info.status == HistoryFileInfo::NotReadable);
        if (question && self->m_tabs.Ask(self, *question, _("Image retention"),
                                         wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) != wxYES)
            return;
        // Must be set before the OK is sent. With 30 agreed, the new pass finds 30 and goes
        // through; if the box was changed to 7 meanwhile, 7 differs from 30 and the user is asked
        // again.
        self->m_confirmedDays = days;
        if (COptionsDlg* dlg = self->Dialog()) {
            // Queued instead of called directly, so the dialog handles it after this callback has
            // returned.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dlg);
            dlg->GetEventHandler()->AddPendingEvent(ok);
        }
    });
}

void COPDatabaseCH::Save()
{
    SaveTabName();
    wxConfigBase& config = m_host.Config();
    // A switched-off limit is stored as 0, which MyInit reads back as off.
    const int days = m_retention->GetValue() ? m_days->GetValue() : 0;
    if (days != GetImageRetentionDays(config, m_group))
        tabkeys::Write(config, m_group, "ImageRetentionDays", long(days));
    // Records what UndoSave needs. It has to be filled before ReadCountField, which updates
    // m_storedMax.
    BeforeSave& before = m_beforeSave.emplace();
    before.storedMax = m_storedMax;
    before.confirmedDays = m_confirmedDays;
    // The new limit reaches the live tab at once, which is why UndoSave must reset it there too.
    // An entry of 250000 is cut to 100000.
    if (const std::optional<long> max = ReadCountField(m_maxClips, m_storedMax, 100000)) {
        m_tabs.SetStoredItemCount(m_group, *max);
        tabkeys::Write(config, m_group, "CountStoredItems", *max);
        before.limitApplied = true;
    }
    // The tab opens (and so makes) the file only once the settings that
    // name it are stored (Saved).
    if (Loaded() && !m_newPath.empty()) {
        before.switchTo = m_newPath;
        WriteDBPath(m_newPath);
        m_newPath.clear();
    }
    // The agreement holds for one save. The days box cannot hold -1, so the next check does not
    // pass on an old answer.
    m_confirmedDays = -1;
}

void COPDatabaseCH::Saved()
{
    if (!m_beforeSave || m_beforeSave->switchTo.empty())
        return;
    const wxString file = m_beforeSave->switchTo;
    // Emptied first, so that a second call does nothing and UndoSave does not treat the file as
    // still pending.
    m_beforeSave->switchTo.clear();
    m_tabs.SetDatabasePath(m_group, file);
    m_tabs.ReloadTab(m_group);
}

void COPDatabaseCH::UndoSave()
{
    // Undoes Save once; without a recorded save there is nothing to do. If 500 was stored and 800
    // typed, m_storedMax returns to "500" while the field keeps "800", so the next Save sees a
    // change again.
    if (!m_beforeSave)
        return;
    const BeforeSave before = std::move(*m_beforeSave);
    m_beforeSave.reset();
    // Compared with the old values again, the next OK applies it all anew;
    // a retention the user agreed to is not asked again.
    m_storedMax = before.storedMax;
    m_confirmedDays = before.confirmedDays;
    // The settings are back already: the tab takes its limit from them.
    const wxConfigBase& config = m_host.Config();
    if (before.limitApplied)
        m_tabs.SetStoredItemCount(m_group, tabkeys::ReadLong(config, m_group, "CountStoredItems",
                                                             config.ReadLong("/Options/CountStoredItems", 50000)));
    if (!before.switchTo.empty()) {
        // The tab never left its file; the chosen one waits for the next OK.
        m_newPath = before.switchTo;
        // OpenNow depends on m_newPath, so the commands and the information text have to follow.
        UpdateMenu();
    }
}

// Takes effect immediately, without OK. The path field keeps showing the database file even when
// the tab moves to ":memory:". The setting and the path are in place before the tab reloads.
void COPDatabaseCH::ApplyInMemory(bool on, const wxString& file)
{
    m_newPath.clear();
    tabkeys::Write(m_host.Config(), m_group, "InMemoryDB", on);
    SetPathField(m_path.editor, Portable(file));
    m_tabs.SetDatabasePath(m_group, on ? wxString(":memory:") : file);
    m_tabs.ReloadTab(m_group);
    UpdateMenu();
}

void COPDatabaseCH::OnInMemoryDBClick(bool on)
{
    if (!Loaded()) {
        m_inMemory->SetValue(!on);
        return;
    }
    const wxString file = ConfiguredDatabaseFile();
    if (on) {
        if (m_tabs.Ask(this,
                       _("Store data only in memory. All data will be lost when Kestrivon closes or the computer "
                         "shuts down."),
                       Caption(), wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION) != wxOK) {
            m_inMemory->SetValue(false);
            return;
        }
        ApplyInMemory(true, file);
        return;
    }
    const int answer = m_tabs.Ask(this, _("Do you want to save data to a database file?"), Caption(),
                                  wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION);
    // Closing the box counts as Cancel: the data stays in memory and the toggle goes back on.
    if (answer != wxYES && answer != wxNO) {
        m_inMemory->SetValue(true);
        return;
    }
    // The stored limit counts here, not the number in the box, which is not in force until OK.
    const int days = GetImageRetentionDays(m_host.Config(), m_group);
    wxString target = file;
    if (answer == wxYES) {
        target = m_tabs.ChooseFile(this, _("Choose a new database"), file, wxGetTranslation(kHistoryFilter), true);
        // The tab's own configured file may take the copy; another tab's may not.
        bool usable = !target.empty();
        if (usable && target != file) {
            usable = AcceptDatabaseFile(target, true);
        } else if (usable) {
            const wxString problem = tabedit::DatabasePathProblem(target, true);
            if (!problem.empty())
                Refuse(problem);
            usable = problem.empty();
        }
        // An empty target means the file dialog was cancelled; either way the tab stays in memory.
        if (!usable) {
            m_inMemory->SetValue(true);
            return;
        }
    }
    // The memory data is copied (Yes) or dropped (No) once the retention
    // question, if any, is answered.
    wxWeakRef<COPDatabaseCH> self(this);
    const bool save = answer == wxYES;
    // Shared by the direct and the counted route. It captures by value because it may run after
    // this method has returned.
    auto finish = [self, save, target, days](std::optional<HistoryFileInfo> info) {
        if (!self)
            return;
        self->m_inMemory->Enable();
        if (info) {
            const std::optional<int> count =
                info->status == HistoryFileInfo::Read ? std::optional<int>(info->expiredImages) : std::nullopt;
            // An unreadable file matters only for No, where the existing file is opened. For Yes
            // the count came from the data in memory.
            const auto question = dbpage::ImageRetentionQuestion(days, count, target,
                                                                 !save && info->status == HistoryFileInfo::NotReadable);
            if (question && self->m_tabs.Ask(self, *question, _("Image retention"),
                                             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) != wxYES) {
                self->m_inMemory->SetValue(true);
                return;
            }
        }
        // The copy is made before any setting changes, so a failed save leaves the tab and its
        // configuration as they were. For No the target is the configured file already and its
        // path needs no writing.
        if (save) {
            if (!self->m_tabs.SaveHistoryToFile(self->m_group, target)) {
                self->m_inMemory->SetValue(true);
                self->Refuse(wxString::Format(_("The clips could not be saved to \"%s\". The history stays in "
                                                "memory and the file was not changed."),
                                              target));
                return;
            }
            self->WriteDBPath(target);
        }
        self->ApplyInMemory(false, target);
    };
    // Without a limit no image can expire, so there is nothing to count or ask.
    if (days == 0) {
        finish(std::nullopt);
        return;
    }
    // Locked until finish runs, so that a second click cannot start another switch during the
    // count.
    m_inMemory->Disable();
    // Counts the data the tab will go on with: the memory contents for Yes, the configured file
    // for No.
    m_tabs.CountHistory(m_group, save ? wxString() : target, days,
                        [finish](const HistoryFileInfo& info) { finish(info); });
}

void COPDatabaseCH::OnEmptyDB()
{
    if (m_tabs.Ask(this, _("Delete all clips from the database except starred clips?"), Caption(),
                   wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION) != wxOK)
        return;
    // Checked after the question, since the tab's state may have changed while it was open.
    if (!Loaded())
        return;
    {
        // The inner block ends the busy cursor before UpdateMenu refreshes the figures.
        wxBusyCursor busy;
        m_tabs.EmptyHistory(m_group);
    }
    UpdateMenu();
}

// The OK is only queued, so the wizard is called before the dialog has handled it.
void COPDatabaseCH::OnCleanUp()
{
    if (COptionsDlg* dlg = Dialog()) {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dlg);
        dlg->GetEventHandler()->AddPendingEvent(ok);
    }
    m_tabs.RunCleanupWizard();
}
