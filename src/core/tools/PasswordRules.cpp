/*
 * Enables OK and moves a key change through its states: Start leaves Editing, Finish turns Working
 * into Done or Failed, and Retry leads from Failed back to Editing. Done has no way out, and a
 * call in the wrong state changes nothing.
 */
#include "core/tools/PasswordRules.h"

bool SetPasswordOkEnabled(bool encrypted, const wxString& current, const wxString& newPassword,
                          const wxString& repeat)
{
    return encrypted != current.empty() && newPassword == repeat;
}

bool ReKeyFlow::Start()
{
    if (m_state != State::Editing)
        return false;
    m_state = State::Working;
    return true;
}

bool ReKeyFlow::Finish(bool ok)
{
    if (m_state != State::Working)
        return false;
    m_state = ok ? State::Done : State::Failed;
    return true;
}

bool ReKeyFlow::Retry()
{
    if (m_state != State::Failed)
        return false;
    m_state = State::Editing;
    return true;
}
