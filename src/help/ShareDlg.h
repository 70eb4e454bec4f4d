#pragma once

// The share prompt: congratulates a frequent user, offers a ready-made
// recommendation to copy or to pass on through the sharing pages of the
// program's own site, and lets the automatic prompt be switched off.

#include "core/help/ShareRules.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class HelpHost;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class ShareDlg : public wxDialog
{
public:
    enum
    {
        ID_SHARE_DLG = 10029,
        ID_MESSAGE = 10030,
        ID_SHARE_POST = 10031,
        ID_SHARE_COMPOSE = 10032,
        ID_COPY = 10033,
        ID_COMMUNITY = 10034,
        ID_DONT_ASK = 10035,
        ID_USAGE = 10064,
        ID_TITLE = 10000,
    };
    static constexpr int kStatusMs = 5000;

    ShareDlg(wxWindow* parent, HelpHost& host);

    wxTextCtrl* Message() const { return m_message; }
    wxCheckBox* DontAskAgain() const { return m_dontAsk; }
    wxStaticText* Status() const { return m_status; }
    const wxTimer& StatusTimer() const { return m_statusTimer; }

    // The copy button: the message onto the clipboard; false when it failed.
    bool OnCopy();
    // A share button: copies first where the target needs it, then opens
    // the target's page.
    void Share(help::ShareTarget target);
    void ShowStatus(const wxString& text);

private:
    HelpHost& m_host;
    wxTextCtrl* m_message = nullptr;
    wxCheckBox* m_dontAsk = nullptr;
    wxStaticText* m_status = nullptr;
    wxTimer m_statusTimer;
};

// The menu command and the post-upgrade prompt: the dialog modally with the
// modal flag set; "Don't ask me again" switches the automatic prompt off.
void RunShareDialog(HelpHost& host);
