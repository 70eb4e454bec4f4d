#include "core/history/ClipDeleteJob.h"

#include "core/history/HistorySearchWorker.h"
#include "core/history/LockWaiter.h"
#include "core/history/MyDataProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// Rows per statement: well below SQLite's limits on statement length.
constexpr size_t kIdsPerStatement = 500;
// The program's own connections may hold the file for a moment (a capture).
constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyStepMs = 20;

} // namespace

ClipDeleteJob::ClipDeleteJob(const wxString& fileName, const wxString& key, std::vector<int32_t> ids,
                             std::shared_ptr<void> searchHold)
    : m_fileName(fileName.Clone()), m_key(key.Clone()), m_ids(std::move(ids)), m_searchHold(std::move(searchHold))
{
    m_thread = std::thread([this] { Run(); });
}

ClipDeleteJob::~ClipDeleteJob()
{
    Wait();
}

void ClipDeleteJob::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

wxString ClipDeleteJob::Error() const
{
    return m_done.load() ? m_error.Clone() : wxString();
}

int ClipDeleteJob::WaitForLock(void* job, int attempt)
{
    auto* self = static_cast<ClipDeleteJob*>(job);
    // Another program's lock is not waited for here, with the rows gone
    // from the list: the delete goes back to wait with the window's changes.
    if (history::HeldByAnotherProgram(self->m_fileName)) {
        self->m_heldElsewhere = true;
        return 0;
    }
    if (attempt * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
    return 1;
}

void ClipDeleteJob::Run()
{
    try {
        HistoryDatabaseConnection db;
        db.Open(m_fileName, m_key);
        sqlite3_busy_handler(db.GetDatabaseHandle(), &ClipDeleteJob::WaitForLock, this);
        {
            wxSQLite3::Transaction transaction(&db, 2);
            for (size_t at = 0; at < m_ids.size(); at += kIdsPerStatement) {
                std::string sql = "DELETE FROM log WHERE id IN (";
                const size_t end = std::min(m_ids.size(), at + kIdsPerStatement);
                for (size_t i = at; i < end; ++i) {
                    sql += std::to_string(m_ids[i]);
                    sql += i + 1 < end ? "," : ");";
                }
                db.ExecuteUpdate(sql.c_str());
            }
            transaction.Commit();
        }
        db.Close();
        m_ok = true;
    } catch (const wxSQLite3::Exception& e) {
        m_heldElsewhere = IsLockError(e) && (m_heldElsewhere || history::HeldByAnotherProgram(m_fileName));
        m_error = wxString::Format("Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
    } catch (const std::exception& e) {
        m_error = wxString::FromUTF8(e.what());
    }
    m_searchHold.reset();
    m_done = true;
}

std::unique_ptr<ClipDeleteJob> MyDataProvider::StartDeleteClips(const std::vector<int32_t>& ids)
{
    // Behind changes kept for the search: deleted in their turn, on this
    // connection, so that a clip moved just before is the one that goes.
    // So while another program holds the file: kept to wait for it.
    if (!m_searchWorker || ids.empty() || HasHeldChanges() || FileHeldElsewhere())
        return nullptr;
    try {
        return std::make_unique<ClipDeleteJob>(m_searchWorker->FileName(), m_searchWorker->Key(), ids,
                                               m_searchWorker->HoldSearches());
    } catch (const std::system_error&) {
        return nullptr; // no thread: the caller deletes on its own connection
    }
}
