/*
 * Reads the distinct application names on a worker thread with its own connection. The constructor
 * starts the thread, Run stores names or an error and then publishes them through an atomic flag,
 * and the destructor asks for a stop and joins. The two SQLite callbacks carry that stop into a
 * running query or a wait for a lock.
 */
#include "core/history/ApplicationNamesJob.h"

#include "core/history/DataProviderBase.h"
#include "db/SQLite.h"

#include <sqlite3.h>


namespace {

constexpr int kProgressSteps = 1000;
// How long the job waits for a lock that another program holds.
constexpr int kBusyMs = 2000;

} // namespace

wxArrayString QueryApplicationNames(wxSQLite3::Database& db)
{
    wxArrayString names;
    wxSQLite3::ResultSet rs = db.ExecuteQuery(
        "SELECT DISTINCT appname COLLATE NOCASE FROM log WHERE appname <> '' ORDER BY appname COLLATE NOCASE");
    while (rs.NextRow())
        names.Add(rs.GetString(0));
    return names;
}

ApplicationNamesJob::ApplicationNamesJob(std::unique_ptr<wxSQLite3::Database> db, std::function<void()> done)
    : m_db(std::move(db)), m_onDone(std::move(done))
{
    m_thread = std::thread([this] { Run(); });
}

ApplicationNamesJob::~ApplicationNamesJob()
{
    // Set before the join, which would otherwise last as long as the query.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int ApplicationNamesJob::IsStopped(void* self)
{
    // A nonzero result makes SQLite interrupt the statement.
    return static_cast<ApplicationNamesJob*>(self)->m_stop.load() ? 1 : 0;
}

int ApplicationNamesJob::WaitForLock(void* self, int attempt)
{
    // The GUI thread that deletes the job joins it: a stop ends the wait.
    constexpr int kStepMs = 5;
    // Attempts count from 0, so attempt 400 (400 * 5 = 2000) gives up and the query fails as busy.
    if (static_cast<ApplicationNamesJob*>(self)->m_stop.load() || attempt * kStepMs >= kBusyMs)
        return 0;
    sqlite3_sleep(kStepMs);
    return 1;
}

void ApplicationNamesJob::Run()
{
    try {
        if (!m_db || !m_db->IsOpen())
            throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
        sqlite3_progress_handler(m_db->GetDatabaseHandle(), kProgressSteps, &ApplicationNamesJob::IsStopped, this);
        sqlite3_busy_handler(m_db->GetDatabaseHandle(), &ApplicationNamesJob::WaitForLock, this);
        m_names = QueryApplicationNames(*m_db);
        m_ok = true;
    } catch (const wxSQLite3::Exception& e) {
        m_names.clear();
        m_held = IsLockError(e);
        m_error = wxString::Format("Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
    } catch (const std::exception& e) {
        m_names.clear();
        m_error = wxString::FromUTF8(e.what());
    }
    if (m_db && m_db->IsOpen()) {
        sqlite3_progress_handler(m_db->GetDatabaseHandle(), 0, nullptr, nullptr);
        m_db->Close();
    }
    if (m_stop.load())
        return;
    // Set after the results, so a reader that sees it also sees them. A stopped job returns above
    // without flag or callback.
    m_done = true;
    if (m_onDone)
        m_onDone();
}
