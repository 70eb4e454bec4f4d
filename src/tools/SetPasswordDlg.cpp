#include "tools/SetPasswordDlg.h"

#include "core/history/MyDataProvider.h"
#include "core/snippets/SNDataProvider.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/GuiHelpers.h"
#include "tabs/MyTabFrameBase.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <atomic>
#include <cmath>
#include <thread>

// Shared by the dialog and its worker, so that neither outlives what it uses.
struct SetPasswordDlg::Job
{
    ReKeyProgress progress;
    std::atomic<bool> finished{false};
    std::atomic<bool> cancel{false};
    ReKeyResult result;
    std::thread thread;
    wxString oldKey;
};

wxIMPLEMENT_DYNAMIC_CLASS(SetPasswordDlg, wxDialog);

wxBEGIN_EVENT_TABLE(SetPasswordDlg, wxDialog)
    EVT_TEXT(SetPasswordDlg::ID_CURRENT, SetPasswordDlg::OnPasswordTextChanged)
    EVT_TEXT(SetPasswordDlg::ID_NEW, SetPasswordDlg::OnPasswordTextChanged)
    EVT_TEXT(SetPasswordDlg::ID_REPEAT, SetPasswordDlg::OnPasswordTextChanged)
    EVT_CHECKBOX(SetPasswordDlg::ID_SHOW_PASSWORD, SetPasswordDlg::OnShowPassword)
    EVT_BUTTON(SetPasswordDlg::ID_OPEN_FOLDER, SetPasswordDlg::OnOpenFolder)
    EVT_BUTTON(wxID_OK, SetPasswordDlg::OnOK)
    EVT_BUTTON(wxID_CANCEL, SetPasswordDlg::OnCancel)
    EVT_CLOSE(SetPasswordDlg::OnClose)
    EVT_TIMER(wxID_ANY, SetPasswordDlg::OnPoll)
wxEND_EVENT_TABLE()

SetPasswordDlg::SetPasswordDlg() = default;

SetPasswordDlg::SetPasswordDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // Named for what it does, as the menu item that opens it.
    wxDialog::Create(parent, id, caption.empty() ? _("Set password") : caption, pos, size, style, "dialog");
    ShowError = [this](const wxString& message) {
        ShowMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
    };
    ReKeyWork = [](const wxString& path, const wxString& oldKey, const wxString& newKey, ReKeyProgress* progress,
                   const std::atomic<bool>& cancel) {
        return ReKeyHistoryFile(path, oldKey, newKey, progress, [&cancel] { return !cancel.load(); });
    };
    m_poll.SetOwner(this);
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    ApplyThemeToWindowFrame(this);
    CreateControls();
    GetSizer()->SetSizeHints(this);
    Centre();
}

SetPasswordDlg::~SetPasswordDlg()
{
    m_poll.Stop();
    ClearFields();
    // The dialog refuses to close while a job runs; should it go anyway, the
    // copy stops between slices and leaves the file with its old key. Only
    // the key change of the finished copy, if it is under way, runs on.
    if (m_job && m_job->thread.joinable()) {
        m_job->cancel = true;
        m_job->cancel.notify_all();
        m_job->thread.join();
    }
}

void SetPasswordDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    m_warning = new wxStaticText(this, ID_WARNING, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    top->Add(m_warning, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);

    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(folderRow, 0, wxALIGN_RIGHT | wxALL, 5);
    folderRow->Add(new wxButton(this, ID_OPEN_FOLDER, _("&Open folder")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Password"));
    group->GetStaticBox()->SetName("groupBox");
    top->Add(group, 0, wxEXPAND | wxALL, 15);
    m_grid = new wxFlexGridSizer(2, 0, 0);
    m_grid->AddGrowableCol(1, 1);
    group->Add(m_grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    wxWindow* box = group->GetStaticBox();
    // The fields belong to the box as their labels do; made on the dialog,
    // the box's sizer placed them over the warning.
    m_fieldParent = box;
    const auto row = [&](const wxString& label, wxTextCtrl*& field, wxWindowID id) {
        auto* text = new wxStaticText(box, ID_FIELD_LABEL, label);
        if (id == ID_CURRENT)
            m_currentLabel = text;
        m_grid->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        field = MakeField(id, wxString(), true);
        m_grid->Add(field, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 15);
    };
    row(_("Password"), m_current, ID_CURRENT);
    row(_("New password"), m_new, ID_NEW);
    row(_("Repeat"), m_repeat, ID_REPEAT);
    m_showBox = new wxCheckBox(box, ID_SHOW_PASSWORD, _("&Show password"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "check");
    group->Add(m_showBox, 0, wxALL, 15);

    // Progress of a running change; hidden otherwise.
    m_gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    top->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);
    m_gauge->Hide();

    top->Add(5, 5, 0, wxALL, 5);
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);

    SetTab(nullptr);
}

bool SetPasswordDlg::Encrypted() const
{
    return m_encrypted;
}

void SetPasswordDlg::ShowCurrentFieldState()
{
    const bool encrypted = Encrypted();
    m_current->Enable(encrypted && m_flow.AcceptsInput());
    // Seen as off in either theme: the label dimmed, no field plate.
    m_currentLabel->SetForegroundColour(ToWx(encrypted ? GetUiTheme().Text : GetUiTheme().DisabledText));
    if (!encrypted)
        m_current->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
}

void SetPasswordDlg::SetTab(MyTabFrameBase* tab)
{
    m_tab = tab;
    // Taken now: the store is closed while its key changes.
    m_encrypted = tab && tab->IsDatabaseEncrypted();
    const bool encrypted = m_encrypted;
    // All three items for an encrypted database too: the advice to keep a
    // copy holds before any change of key, but there is no unencrypted file
    // to keep any more.
    m_warning->SetLabel(encrypted ? _("1. Important: If you lose your database password, you will not be able to "
                                      "access the encrypted database!\n\n2. Before changing or removing the "
                                      "password, back up the database file and store it in a safe place.\n\n3. "
                                      "Kestrivon may run more slowly with an encrypted database, depending on its "
                                      "size.")
                                  : _("1. Important: If you lose your database password, you will not be able to "
                                      "access the encrypted database!\n\n2. Before encrypting the database, back up "
                                      "the unencrypted file and store it in a safe place.\n\n3. Kestrivon may run "
                                      "more slowly with an encrypted database, depending on its size."));
    WrapLabel(m_warning, int(400 * GetMainFrameScaleFactor()));
    // Without a password there is none to prove.
    ShowCurrentFieldState();
    (encrypted ? m_current : m_new)->SetFocus();
    if (GetSizer()) {
        Layout();
        GetSizer()->SetSizeHints(this);
    }
}

wxTextCtrl* SetPasswordDlg::MakeField(wxWindowID id, const wxString& text, bool masked)
{
    wxWindow* box = m_fieldParent ? m_fieldParent : this;
    const wxSize size(id == ID_CURRENT ? 200 : -1, -1);
    return new wxTextCtrl(box, id, text, wxDefaultPosition, size, masked ? wxTE_PASSWORD : 0, wxDefaultValidator,
                          "text");
}

void SetPasswordDlg::UpdateOkButton()
{
    wxWindow* ok = FindWindow(wxID_OK);
    if (!ok || !m_tab)
        return;
    ok->Enable(m_flow.AcceptsInput() &&
               SetPasswordOkEnabled(m_tab->IsDatabaseEncrypted(), m_current->GetValue(), m_new->GetValue(),
                                    m_repeat->GetValue()));
}

void SetPasswordDlg::OnPasswordTextChanged(wxCommandEvent&)
{
    UpdateOkButton();
}

void SetPasswordDlg::OnShowPassword(wxCommandEvent&)
{
    wxWindowUpdateLocker freeze(this);
    const bool masked = !m_showBox->IsChecked();
    wxTextCtrl** fields[] = {&m_current, &m_new, &m_repeat};
    const int positions[] = {1, 3, 5};
    for (int i = 0; i < 3; ++i) {
        wxTextCtrl*& field = *fields[i];
        const wxString text = field->GetValue();
        const wxWindowID id = field->GetId();
        m_grid->Detach(field);
        field->Destroy();
        field = MakeField(id, text, masked);
        field->SetFont(GetFont());
        m_grid->Insert(size_t(positions[i]), field, 1, wxEXPAND | wxALL, 15);
    }
    // Tab order follows creation; keep it field by field.
    m_new->MoveAfterInTabOrder(m_current);
    m_repeat->MoveAfterInTabOrder(m_new);
    m_showBox->MoveAfterInTabOrder(m_repeat);
    ShowCurrentFieldState();
    Layout();
}

void SetPasswordDlg::OnOpenFolder(wxCommandEvent&)
{
    if (!m_tab)
        return;
    const wxString folder = wxFileName(m_tab->GetDatabasePath()).GetPath();
    if (folder.empty())
        return;
    wxBusyCursor busy;
    wxLaunchDefaultBrowser(wxFileSystem::FileNameToURL(wxFileName::DirName(folder)), wxBROWSER_NEW_WINDOW);
}

SetPasswordDlg::Proof SetPasswordDlg::ProveCurrentPassword(const wxString& password)
{
    if (m_tab->GetKind() == MyTabFrameBase::MFB_SN) {
        auto* owner = dynamic_cast<SnippetStoreOwner*>(m_tab);
        if (!owner)
            return Proof::Wrong;
        SNDataProvider probe(owner, m_tab->IsReadOnly());
        const bool ok = probe.Open(m_tab->GetDatabasePath(), password);
        probe.Close();
        return ok ? Proof::Right : Proof::Wrong;
    }
    MyDataProvider probe;
    const bool ok = probe.Open(m_tab->GetDatabasePath(), password);
    const bool held = !ok && probe.OpenMetLock();
    probe.Close();
    return ok ? Proof::Right : held ? Proof::Held : Proof::Wrong;
}

void SetPasswordDlg::OnOK(wxCommandEvent&)
{
    if (!m_tab || !m_flow.AcceptsInput())
        return;
    const wxString current = m_current->GetValue();
    switch (ProveCurrentPassword(current)) {
    case Proof::Right: break;
    case Proof::Wrong: ShowError(_("Incorrect password!")); return;
    case Proof::Held:
        ShowError(_("Another program is using the history database. The password can be changed once it is "
                    "free again."));
        return;
    }
    // Its other name would keep what the new password is to lock.
    if (const wxString refusal = RefusalForFileWithOtherNames(m_tab->GetDatabasePath()); !refusal.empty()) {
        ShowError(refusal);
        return;
    }
    if (m_flow.GetState() == ReKeyFlow::State::Failed)
        m_flow.Retry();
    const wxString newKey = m_new->GetValue();
    if (m_tab->GetKind() == MyTabFrameBase::MFB_SN) {
        ReKeySnippets(newKey);
        return;
    }
    StartHistoryReKey(current, newKey);
}

void SetPasswordDlg::ReKeySnippets(const wxString& newKey)
{
    // The store hands a copy to its writer, which writes and syncs it; the
    // dialog shows that it works until the writer answers.
    auto* store = dynamic_cast<SNDataProvider*>(m_tab->GetDataProvider());
    m_flow.Start();
    SetWorking(true);
    wxWeakRef<SetPasswordDlg> self(this);
    const bool started =
        store && store->IsOpen() && store->ReKeyInBackground(newKey, [self](bool ok, const wxString&) {
            // Outside the writer's report: the tab's reload replaces the store.
            if (self)
                self->CallAfter([self, ok] {
                    if (self)
                        self->FinishSnippetReKey(ok);
                });
        });
    if (!started)
        FinishSnippetReKey(false);
    else
        m_poll.Start(50);
}

void SetPasswordDlg::FinishSnippetReKey(bool ok)
{
    m_poll.Stop();
    m_flow.Finish(ok);
    SetWorking(false);
    if (!ok) {
        ShowError(_("The password could not be changed. The database was left as it was."));
        UpdateOkButton();
        return;
    }
    m_tab->LoadDatabase(wxString());
    ClearFields();
    EndDialog(wxID_OK);
}

void SetPasswordDlg::StartHistoryReKey(const wxString& oldKey, const wxString& newKey)
{
    MyDataProviderBase* provider = m_tab->GetDataProvider();
    if (!provider || !provider->IsOpen()) {
        ShowError(_("The database is not open."));
        return;
    }
    m_flow.Start();
    SetWorking(true);
    // Nothing may write to the file while its copy is made: the tab keeps
    // new clips, and a clip still on its way is kept too rather than
    // written into the file the copy replaces.
    m_tab->CloseForNewPassword();
    m_job = std::make_shared<Job>();
    m_job->oldKey = oldKey;
    std::shared_ptr<Job> job = m_job;
    HistoryReKeyWork work = ReKeyWork;
    const wxString path = m_tab->GetDatabasePath();
    job->thread = std::thread([job, work, path, oldKey, newKey] {
        job->result = work(path, oldKey, newKey, &job->progress, job->cancel);
        job->finished = true;
    });
    m_poll.Start(50);
}

void SetPasswordDlg::OnPoll(wxTimerEvent&)
{
    if (!m_job) {
        // A snippet store's write tells no progress.
        m_gauge->Pulse();
        return;
    }
    // The copy reports its bytes; the key change after it only that it runs.
    const int total = m_job->progress.total;
    const int done = m_job->progress.done;
    if (total > 0 && done < total)
        m_gauge->SetValue(int(std::lround(1000.0 * done / total)));
    else
        m_gauge->Pulse();
    if (m_job->finished)
        FinishHistoryReKey();
}

void SetPasswordDlg::FinishHistoryReKey()
{
    m_poll.Stop();
    std::shared_ptr<Job> job = std::move(m_job);
    job->thread.join();
    const bool ok = job->result.ok;
    m_flow.Finish(ok);
    SetWorking(false);
    if (!ok) {
        // The file kept its old key: the store opens again with it, and its
        // search worker and kept clips with it.
        m_tab->ReopenAfterFailedNewPassword(job->oldKey);
        job->oldKey.clear();
        ShowError(wxString::Format(_("The password could not be changed. The database was left as it "
                                     "was.\n\nError (%d): %s"),
                                   job->result.code, job->result.message));
        UpdateOkButton();
        return;
    }
    job->oldKey.clear();
    m_tab->ReloadAfterNewPassword();
    ClearFields();
    EndDialog(wxID_OK);
}

void SetPasswordDlg::SetWorking(bool working)
{
    for (wxWindow* w : {static_cast<wxWindow*>(m_current), static_cast<wxWindow*>(m_new),
                        static_cast<wxWindow*>(m_repeat), static_cast<wxWindow*>(m_showBox),
                        FindWindow(ID_OPEN_FOLDER), FindWindow(wxID_OK), FindWindow(wxID_CANCEL)})
        if (w)
            w->Enable(!working && (w != m_current || Encrypted()));
    m_gauge->SetValue(0);
    m_gauge->Show(working);
    Layout();
    GetSizer()->SetSizeHints(this);
}

void SetPasswordDlg::OnCancel(wxCommandEvent& event)
{
    if (m_flow.GetState() == ReKeyFlow::State::Working)
        return;
    ClearFields();
    event.Skip();
}

void SetPasswordDlg::OnClose(wxCloseEvent& event)
{
    if (m_flow.GetState() == ReKeyFlow::State::Working && event.CanVeto()) {
        event.Veto();
        return;
    }
    ClearFields();
    event.Skip();
}

void SetPasswordDlg::ClearFields()
{
    for (wxTextCtrl* field : {m_current, m_new, m_repeat})
        if (field)
            field->ChangeValue(wxString());
}

void ShowSetPasswordDialog(wxWindow* parent, MyTabFrameBase* tab)
{
    SetPasswordDlg dialog(parent);
    dialog.SetTab(tab);
    dialog.UpdateOkButton();
    dialog.ShowModal();
}
