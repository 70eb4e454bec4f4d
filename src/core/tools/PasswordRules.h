#pragma once

// The set-password dialog's decisions, without a window.

#include <wx/string.h>

// OK is enabled when the current password is given exactly for an
// encrypted database and the new password was typed the same twice.
bool SetPasswordOkEnabled(bool encrypted, const wxString& current, const wxString& newPassword,
                          const wxString& repeat);

// The steps of a password change after the current password was proven.
class ReKeyFlow
{
public:
    enum class State
    {
        Editing,   // fields editable
        Working,   // re-key running; the dialog takes no input
        Done,      // new key in place; the tab reloads without a password
        Failed,    // nothing changed; the tab reopens with its old key
    };
    State GetState() const { return m_state; }
    // False (and nothing happens) unless the flow is editing.
    bool Start();
    // The worker's answer; false unless the flow is working.
    bool Finish(bool ok);
    // After a failure the user may try again.
    bool Retry();
    bool AcceptsInput() const { return m_state == State::Editing || m_state == State::Failed; }

private:
    State m_state = State::Editing;
};
