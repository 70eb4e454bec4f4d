#include "updates/UpdateDialog.h"

#include "core/program/ShellHelpers.h"
#include "core/updates/UpdateClient.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

UpdateDialog::UpdateDialog(wxWindow* parent, AppUpdate::JobPtr job, Options options)
    : wxDialog(parent, wxID_ANY, _("Kestrivon updates"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_options(std::move(options)), m_job(std::move(job)), m_timer(this)
{
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    const int border = FromDIPScaled(this, 16);

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_status = new wxStaticText(this, wxID_ANY, _("Checking for updates..."));
    m_status->SetFont(GetFont().Bold());
    // The dialog keeps its width whether the notes show or not.
    m_status->SetMinSize(wxSize(FromDIPScaled(this, 510), -1));
    top->Add(m_status, 0, wxALL | wxEXPAND, border);
    m_notes = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                             wxSize(FromDIPScaled(this, 510), FromDIPScaled(this, 230)),
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    top->Add(m_notes, 1, wxLEFT | wxRIGHT | wxEXPAND, border);
    // Shown with release notes only: an empty box would only hold a caret.
    m_notes->Hide();
    m_gauge = new wxGauge(this, wxID_ANY, 100);
    top->Add(m_gauge, 0, wxALL | wxEXPAND, border);
    m_autoCheck = new wxCheckBox(this, wxID_ANY, _("Automatically &check for updates"));
    m_autoCheck->SetValue(ReadCheckForUpdatesOption(true));
    top->Add(m_autoCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_update = new wxButton(this, wxID_OK, _("&Update"));
    m_update->SetDefault();
    buttons->Add(m_update, 0, wxRIGHT, FromDIPScaled(this, 8));
    m_skip = new wxButton(this, ID_SKIP, _("&Skip this version"));
    buttons->Add(m_skip, 0, wxRIGHT, FromDIPScaled(this, 8));
    m_later = new wxButton(this, wxID_CANCEL, _("&Later"));
    buttons->Add(m_later, 0);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, border);
    m_update->Disable();
    m_skip->Disable();

    SetSizer(top);
    top->SetSizeHints(this);
    SetMinSize(GetSize());
    CentreOnParent();

    Bind(wxEVT_TIMER, &UpdateDialog::OnTimer, this);
    Bind(wxEVT_SIZE, &UpdateDialog::OnSize, this);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnUpdate, this, wxID_OK);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnSkip, this, ID_SKIP);
    // Escape and the close box come here too, as wxID_CANCEL.
    Bind(wxEVT_BUTTON, &UpdateDialog::OnLater, this, wxID_CANCEL);

    if (!m_job)
        m_job = m_options.startJob(false, AppUpdate::FeedInfo());
    m_timer.Start(100);
}

UpdateDialog::~UpdateDialog()
{
    m_timer.Stop();
    if (m_job)
        m_job->cancel = true;
}

void UpdateDialog::SetStatus(const wxString& text)
{
    if (m_status->GetLabel() == text)
        return;
    m_status->SetLabel(text);
    m_status->Wrap(FromDIPScaled(this, 510));
    Layout();
}

void UpdateDialog::OnTimer(wxTimerEvent&)
{
    if (!m_job->done) {
        if (m_job->download && m_job->staging) {
            m_gauge->Pulse();
            SetStatus(_("Preparing the update..."));
        } else if (m_job->download) {
            const std::uint64_t expected = m_job->ExpectedSize();
            const std::uint64_t received = std::uint64_t(std::max<std::int64_t>(0, m_job->received.load()));
            const unsigned percent = expected ? unsigned(std::min<std::uint64_t>(received * 100 / expected, 100)) : 0;
            m_gauge->SetValue(int(percent));
            SetStatus(wxString::Format(_("Downloading update: %u%%"), percent));
        } else {
            m_gauge->Pulse();
        }
        return;
    }
    m_timer.Stop();
    m_gauge->Hide();
    Layout();
    wxConfigBase* config = wxConfigBase::Get();
    if (m_job->download) {
        if (m_job->result) {
            StoreAutoCheck();
            Finish(wxID_OK);
            return;
        }
        // A package that arrived whole but may not be applied is not a
        // download problem: trying again would give the same package.
        using Refusal = AppUpdate::Job::Refusal;
        switch (m_job->refusal) {
        case Refusal::None:
            SetStatus(_("Could not download the update. Please try again."));
            break;
        case Refusal::Signature:
            SetStatus(_("The update package was refused: its signature did not verify."));
            break;
        case Refusal::NotAZip:
            SetStatus(_("The update package was refused: it is not a zip archive."));
            break;
        case Refusal::Contents:
            SetStatus(wxString::Format(_("The update package was refused: %s"),
                                       wxString::FromUTF8(m_job->stageError)));
            break;
        }
        m_update->Enable(m_newer && m_packageAvailable && m_job->refusal == Refusal::None);
        m_skip->Enable(m_newer);
        m_later->SetLabel(m_newer ? _("&Later") : _("&Close"));
        KeepKeyboard();
        Layout();
        return;
    }
    if (!m_job->result) {
        SetStatus(_("Unable to retrieve update information."));
        m_later->SetLabel(_("&Close"));
        // Without the progress bar and notes: as small as what is left.
        GetSizer()->SetSizeHints(this);
        Layout();
        return;
    }
    if (config)
        AppUpdate::WriteUpdateTimestamp(*config, "/updates/LastCheck", m_options.clock->WallSeconds());
    m_feed = m_job->feed;
    const wxString current = AppUpdate::GetCurrentVersion();
    m_newer = AppUpdate::IsNewerVersion(m_feed.version, current);
    if (!m_newer) {
        SetStatus(_("You are using the latest version of Kestrivon."));
        m_later->SetLabel(_("&Close"));
        GetSizer()->SetSizeHints(this);
        Layout();
        return;
    }
    m_offered = true;
    SetStatus(wxString::Format(_("Kestrivon %s is available"), m_feed.version));
    wxString notes = AppUpdate::FormatReleaseNotes(m_feed, current);
    m_packageAvailable = !m_options.portable || !m_feed.portableUrl.empty();
    m_update->Enable(m_packageAvailable);
    m_skip->Enable();
    if (!m_packageAvailable)
        notes += _("\n\nThe portable update package is not available yet.");
    m_notes->SetValue(notes);
    m_notes->SetInsertionPoint(0);
    ShowNotesGrown();
}

void UpdateDialog::ShowNotesGrown()
{
    // Measured with the notes, grown with them hidden. While the window
    // is laid out at less than their room (GTK may allocate the old size
    // once more before the window manager's new one comes) they stay
    // hidden: squeezed, their scroll bar got less than its least height
    // (a toolkit critical).
    m_notes->Show();
    const wxSize fitting = GetSizer()->ComputeFittingWindowSize(this);
    m_notesRoom = GetSizer()->GetMinSize();
    m_notes->Hide();
    m_notesWanted = true;
    SetMinSize(fitting);
    // Inside the work area: grown down from where the smaller dialog
    // stood, its bottom went past it on a low screen.
    const wxRect room = RoomOf(this);
    const wxSize size = LimitSizeToArea(fitting, room);
    SetSize(wxRect(KeepInsideArea(GetPosition(), size, room), size));
    FitNotes();
}

void UpdateDialog::FitNotes()
{
    const wxSize client = GetClientSize();
    const bool fits = m_notesWanted && client.x >= m_notesRoom.x && client.y >= m_notesRoom.y;
    if (fits == m_notes->IsShown())
        return;
    m_notes->Show(fits);
    Layout();
}

void UpdateDialog::OnSize(wxSizeEvent& event)
{
    event.Skip();
    FitNotes();
}

void UpdateDialog::OnUpdate(wxCommandEvent&)
{
    if (!m_packageAvailable || !m_job->done || m_job->refusal != AppUpdate::Job::Refusal::None)
        return;
    if (!m_options.portable) {
        // The package manager that installed this copy updates it.
        if (m_options.openDownloadPage)
            m_options.openDownloadPage();
        StoreAutoCheck();
        Finish(wxID_CANCEL);
        return;
    }
    m_job = m_options.startJob(true, m_feed);
    m_gauge->SetValue(0);
    m_gauge->Show();
    m_update->Disable();
    m_skip->Disable();
    m_later->SetLabel(_("&Cancel"));
    KeepKeyboard();
    Layout();
    m_timer.Start(100);
}

void UpdateDialog::OnSkip(wxCommandEvent&)
{
    if (wxConfigBase* config = wxConfigBase::Get())
        config->Write("/updates/SkippedVersion", m_job->feed.version.empty() ? m_feed.version : m_job->feed.version);
    m_job->cancel = true;
    StoreAutoCheck();
    Finish(wxID_CANCEL);
}

void UpdateDialog::OnLater(wxCommandEvent&)
{
    m_job->cancel = true;
    StoreAutoCheck();
    Finish(wxID_CANCEL);
}

void UpdateDialog::KeepKeyboard()
{
    // A button disabled while it had the keyboard (Update, once clicked)
    // leaves it to no control of the dialog, and Escape then reaches none:
    // the third button, there in every state, takes it.
    const wxWindow* focus = FindFocus();
    if (!focus || !focus->IsEnabled() || wxGetTopLevelParent(const_cast<wxWindow*>(focus)) != this)
        m_later->SetFocus();
}

void UpdateDialog::StoreAutoCheck()
{
    if (wxConfigBase* config = wxConfigBase::Get())
        AppUpdate::WriteCheckForUpdatesOption(*config, m_autoCheck->GetValue());
}

void UpdateDialog::Finish(int code)
{
    m_timer.Stop();
    SetReturnCode(code);
    if (IsModal())
        EndModal(code);
    else
        Hide();
}
