#include "core/history/LockWaiter.h"

#include "core/history/MyDataProvider.h"
#include "db/KeptFile.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>

namespace history {

namespace {

constexpr int kStepMs = 20;

} // namespace

LockWaiter::LockWaiter(const wxString& file, const wxString& key, std::function<void()> free, Until until)
    : m_file(file.Clone()), m_key(key.Clone()), m_until(until), m_free(std::move(free))
{
    m_thread = std::thread([this] { Run(); });
}

LockWaiter::~LockWaiter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool LockWaiter::Pause()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return m_stop.load(); });
}

int LockWaiter::WaitStep(void* waiter, int)
{
    return static_cast<LockWaiter*>(waiter)->Pause() ? 1 : 0;
}

void LockWaiter::Run()
{
    if (m_until == Until::Writable)
        WaitUntilWritable();
    else
        WaitUntilReadable();
    m_waiting = false;
    if (!m_stop && m_free)
        m_free();
}

void LockWaiter::WaitUntilWritable()
{
    const KeptFile kept(m_file.utf8_string());
    while (Pause() && kept.LockedByAnotherProcess()) {
    }
}

void LockWaiter::WaitUntilReadable()
{
    while (!m_stop) {
        try {
            HistoryDatabaseConnection conn;
            conn.Open(m_file, m_key, SQLITE_OPEN_READONLY);
            sqlite3_busy_handler(conn.GetDatabaseHandle(), &LockWaiter::WaitStep, this);
            // A reader's lock: the holder has let go of the file.
            conn.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
            break;
        } catch (const wxSQLite3::Exception& e) {
            if (!IsLockError(e))
                break;
        }
        // SQLite answers some locks without asking the handler (a journal
        // being rolled back by another connection): wait here instead.
        if (!Pause())
            break;
    }
}

bool HasPlainDatabaseHeader(const wxString& file)
{
    // Through the kept descriptor: this program's connections may hold the
    // file. Never blocks: a pipe in the file's place is no key's business.
    const KeptFile kept(file.utf8_string());
    if (!kept.IsOpen())
        return true;
    char header[16] = {};
    const ssize_t got = kept.ReadSome(header, sizeof header, 0);
    return got <= 0 || (got == ssize_t(sizeof header) && std::memcmp(header, "SQLite format 3", sizeof header) == 0);
}

bool HeldByAnotherProgram(const wxString& file)
{
    if (file.empty() || file == ":memory:")
        return false;
    return KeptFile(file.utf8_string()).LockedByAnotherProcess();
}

} // namespace history
