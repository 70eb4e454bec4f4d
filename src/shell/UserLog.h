#pragma once

// The program's log target: every record goes to stderr as before, and the
// error and warning records also reach the user, never in a dialog and
// never waited for. A burst of them becomes one notice.

#include "core/shell/LogBurst.h"

#include <wx/log.h>

#include <functional>
#include <memory>
#include <optional>

class UserLog : public wxLog
{
public:
    // Runs on the GUI thread with each burst's notice.
    using Deliver = std::function<void(const LogBurst::Notice& notice)>;
    // How long a burst gathers after its first record.
    static constexpr int kBurstMs = 300;

    explicit UserLog(Deliver deliver);
    ~UserLog() override;

    // The burst still gathering, taken undelivered: the program ends before
    // its loop would tell it.
    std::optional<LogBurst::Notice> TakeWaiting();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    struct State;
    std::unique_ptr<wxLog> m_stderr;
    std::shared_ptr<State> m_state;
};
