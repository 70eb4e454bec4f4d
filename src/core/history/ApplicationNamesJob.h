#pragma once

// The application names of a history (the advanced search's list) read on a
// thread and connection of their own: the query reads every clip, which the
// GUI thread must not wait for. A job deleted before it is done interrupts
// its query.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace wxSQLite3 {
class Database;
}

class ApplicationNamesJob
{
public:
    // Starts at once on `db`, a connection only the job uses from now on.
    // `done` runs on the job's thread when the job ends (also after a
    // failure, never after an interruption): it may only post. Throws
    // std::system_error when the thread cannot be started.
    ApplicationNamesJob(std::unique_ptr<wxSQLite3::Database> db, std::function<void()> done);
    // Interrupts the query and waits for the thread.
    ~ApplicationNamesJob();
    ApplicationNamesJob(const ApplicationNamesJob&) = delete;
    ApplicationNamesJob& operator=(const ApplicationNamesJob&) = delete;

    bool IsDone() const { return m_done.load(); }
    // Valid once done.
    bool Succeeded() const { return m_done.load() && m_ok; }
    const wxArrayString& Names() const { return m_names; }
    const wxString& Error() const { return m_error; }
    // Failed because another program held the file (valid once done).
    bool Held() const { return m_done.load() && m_held; }

private:
    void Run();
    static int IsStopped(void* self);
    static int WaitForLock(void* self, int attempt);

    std::unique_ptr<wxSQLite3::Database> m_db;
    const std::function<void()> m_onDone;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    // Written by the thread before m_done.
    bool m_ok = false;
    bool m_held = false;
    wxArrayString m_names;
    wxString m_error;
    std::thread m_thread;
};

// Every application name of the history once, ignoring case, in NOCASE
// order. Failures throw.
wxArrayString QueryApplicationNames(wxSQLite3::Database& db);
