#include "shell/UserLog.h"

#include "core/shell/AssertHandler.h"

#include <wx/app.h>
#include <wx/timer.h>

struct UserLog::State
{
    Deliver deliver;
    LogBurst burst;
    // Made on the GUI thread at the first burst.
    std::unique_ptr<wxTimer> timer;
};

UserLog::UserLog(Deliver deliver) : m_stderr(std::make_unique<wxLogStderr>()), m_state(std::make_shared<State>())
{
    m_state->deliver = std::move(deliver);
}

UserLog::~UserLog()
{
    // A burst still gathering is not told; stderr has it.
    m_state->deliver = nullptr;
    if (m_state->timer)
        m_state->timer->Stop();
}

std::optional<LogBurst::Notice> UserLog::TakeWaiting()
{
    if (m_state->timer)
        m_state->timer->Stop();
    return m_state->burst.Take();
}

void UserLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    m_stderr->LogRecord(level, msg, info);
    if (level > wxLOG_Warning || !wxTheApp)
        return;
    // A failed internal check names source files and conditions: the user
    // hears what it means for them instead.
    const bool failedCheck = info.component && wxStrcmp(info.component, kFailedCheckComponent) == 0;
    const wxString text = failedCheck ? _("Kestrivon ran into an internal problem and carried on. If something does "
                                          "not work as expected, please restart the program.")
                                      : msg;
    if (!m_state->burst.Add(level <= wxLOG_Error && !failedCheck, text))
        return;
    // Any thread may log: the notice is made on the GUI thread, in whatever
    // loop runs next (a dialog's too, or the start's first one).
    std::weak_ptr<State> weak = m_state;
    wxTheApp->CallAfter([weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (!state->timer) {
            state->timer = std::make_unique<wxTimer>();
            state->timer->Bind(wxEVT_TIMER, [raw = state.get()](wxTimerEvent&) {
                if (auto notice = raw->burst.Take(); notice && raw->deliver)
                    raw->deliver(*notice);
            });
        }
        if (!state->timer->IsRunning())
            state->timer->StartOnce(kBurstMs);
    });
}
