/*
 * Builds a modal dialog around an editable message and hands that message to the clipboard or to a
 * sharing page. The target buttons and the community button all go through Share, which copies
 * first where the target calls for it and then opens the address through the host's link opener.
 * Results appear in a status line that a one-shot timer clears. RunShareDialog shows the dialog
 * and, once it has closed, stores the choice of the check box.
 */
#include "help/ShareDlg.h"

#include "help/HelpHost.h"
#include "help/HelpUi.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

ShareDlg::ShareDlg(wxWindow* parent, HelpHost& host)
    : wxDialog(parent, ID_SHARE_DLG, _("Share information about Kestrivon"), wxDefaultPosition,
               wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
               "dialog"),
      m_host(host), m_statusTimer(this)
{
    // Stops command events of the controls here from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    // Read once, so that the usage line and the default message quote the same number.
    const uint64_t count = host.CopiesAndPastes();
    const wxString link = help::ShareLink();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* picture = new wxStaticBitmap(this, wxID_STATIC, helpui::ProgramIcon(FromDIP(96)));
    top->Add(picture, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, FromDIP(5));

    auto* title = new wxStaticText(this, ID_TITLE, _("Congratulations!"), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL);
    wxFont titleFont = GetFont();
    // The factor is 1.2 to the fourth power: a 10-point interface font gives a title of about 20.7
    // points, while the usage line below, at a single 1.2, gets 12.
    titleFont.SetFractionalPointSize(titleFont.GetFractionalPointSize() * 2.0736);
    titleFont.MakeBold();
    title->SetFont(titleFont);
    top->Add(title, 0, wxEXPAND | wxALL, FromDIP(20));

    // 0 is passed on when the configuration holds no first run.
    const int64_t firstRun = wxConfigBase::Get()->ReadLongLong("/Stat/FirstRun", 0);
    auto* usage = new wxStaticText(this, ID_USAGE, help::UsageLine(count, firstRun), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    wxFont usageFont = GetFont();
    usageFont.SetFractionalPointSize(usageFont.GetFractionalPointSize() * 1.2);
    usageFont.MakeBold();
    usage->SetFont(usageFont);
    usage->Wrap(FromDIP(500));
    top->Add(usage, 0, wxEXPAND | wxALL, FromDIP(10));

    auto* ask = new wxStaticText(this, wxID_STATIC, _("Help us spread the word about Kestrivon"), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    ask->Wrap(FromDIP(500));
    top->Add(ask, 0, wxEXPAND | wxALL, FromDIP(10));

    m_message = new wxTextCtrl(this, ID_MESSAGE, help::DefaultShareMessage(count, link), wxDefaultPosition,
                               wxSize(FromDIP(500), FromDIP(80)), wxTE_MULTILINE, wxDefaultValidator, "text");
    // The only item in this sizer with a proportion above 0, so the message box takes all the
    // extra height when the dialog is enlarged.
    top->Add(m_message, 1, wxEXPAND | wxALL, FromDIP(10));

    m_status = new wxStaticText(this, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
    // Reserves two text lines even while the status is empty, so a short status can come and go
    // without pushing the buttons below it around.
    m_status->SetMinSize(wxSize(-1, 2 * GetCharHeight()));
    top->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));

    auto* copyRow = new wxBoxSizer(wxHORIZONTAL);
    m_dontAsk = new wxCheckBox(this, ID_DONT_ASK, _("Don't ask me again"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "check");
    copyRow->Add(m_dontAsk, 0, wxALIGN_CENTRE_VERTICAL | wxALL, FromDIP(10));
    copyRow->AddStretchSpacer();
    copyRow->Add(new wxButton(this, ID_COPY, _("Copy to clipboard")), 0, wxALIGN_CENTRE_VERTICAL | wxALL,
                 FromDIP(5));
    top->Add(copyRow, 0, wxEXPAND | wxALL, FromDIP(5));

    // The sharing pages of our own site pass the message on; which networks
    // they offer is the site's business, not the program's.
    auto* grid = new wxGridSizer(2, 0, 0);
    // Four targets in a two-column grid make two rows. Entries can use wxID_ANY because each click
    // handler is bound to its button, not looked up by id.
    const struct
    {
        int id;
        help::ShareTarget target;
        wxString label;
        wxString tip;
    } targets[] = {
        {ID_SHARE_POST, help::ShareTarget::Post, _("Share as a post"),
         _("Copies the message and opens the sharing page. Paste the message into your post.")},
        {ID_SHARE_COMPOSE, help::ShareTarget::Compose, _("Share as a short message"),
         _("Opens the sharing page with this message ready to edit and post.")},
        {wxID_ANY, help::ShareTarget::Messenger, _("Send in a messenger"),
         _("Opens the sharing page with the link and message ready to send.")},
        {wxID_ANY, help::ShareTarget::Professional, _("Share with colleagues"),
         _("Copies the message and opens the sharing page. Paste the message into your post.")},
    };
    for (const auto& t : targets) {
        auto* button = new wxButton(this, t.id, t.label);
        button->SetToolTip(t.tip);
        // The handler runs long after this loop and the local array are gone, so it captures a
        // copy of the target instead of a reference to the entry.
        const help::ShareTarget target = t.target;
        button->Bind(wxEVT_BUTTON, [this, target](wxCommandEvent&) { Share(target); });
        grid->Add(button, 0, wxEXPAND | wxALL, FromDIP(5));
    }
    top->Add(grid, 0, wxEXPAND | wxALL, FromDIP(5));

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new wxButton(this, ID_COMMUNITY, _("Our community page")), 0, wxALIGN_CENTRE_VERTICAL | wxALL,
                FromDIP(5));
    bottom->AddStretchSpacer();
    bottom->Add(new wxButton(this, wxID_CANCEL, _("Close")), 0, wxALIGN_CENTRE_VERTICAL | wxALL, FromDIP(5));
    top->Add(bottom, 0, wxEXPAND | wxALL, FromDIP(5));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Share(help::ShareTarget::Community); }, ID_COMMUNITY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    // The timer was created with this dialog as its owner, so its event arrives here and empties
    // the status line.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_status->SetLabel(wxString()); });

    SetSizer(top);
    // Fits the dialog to its contents and makes that the minimum size, replacing the 400 by 300
    // given to the base class. Centring comes afterwards because it needs the final size.
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

// Copies the message as it stands in the box, edits included, and reports the outcome in the
// status line. The result lets Share stop when the clipboard could not be written.
bool ShareDlg::OnCopy()
{
    if (helpui::CopyText(m_message->GetValue())) {
        ShowStatus(_("Copied to clipboard."));
        return true;
    }
    ShowStatus(_("Could not copy the message. Please try again."));
    return false;
}

void ShareDlg::Share(help::ShareTarget target)
{
    if (help::CopiesFirst(target)) {
        // Without the text on the clipboard there would be nothing to paste, so the page stays
        // closed and the failure status from OnCopy remains visible.
        if (!OnCopy())
            return;
        // Replaces the shorter status that OnCopy has just set.
        ShowStatus(_("Message copied. Paste it into your post."));
    }
    helpui::OpenLink(this, m_host.Links(), help::ShareAddress(target, m_message->GetValue(), help::ShareLink()));
}

void ShareDlg::ShowStatus(const wxString& text)
{
    m_status->SetLabel(text);
    // SetLabel drops the line breaks of an earlier Wrap, so each new text is wrapped again, to the
    // present width of the message box, before the layout is redone.
    m_status->Wrap(m_message->GetSize().x);
    Layout();
    // Starting a running timer restarts it, so a status that replaces another one still gets its
    // full kStatusMs.
    m_statusTimer.StartOnce(kStatusMs);
}

void RunShareDialog(HelpHost& host)
{
    {
        ShareDlg dialog(host.Window(), host);
        dialog.ShowModal();
        // Read after ShowModal returns but while the dialog still exists, and regardless of how it
        // was closed. An unticked box leaves the stored value untouched.
        if (dialog.DontAskAgain()->IsChecked()) {
            wxConfigBase::Get()->Write("/Stat/showShareMesageAfteXCount", 0L);
            // Writes the change out at once instead of leaving it to a later flush of the
            // configuration.
            wxConfigBase::Get()->Flush();
        }
    }
}
