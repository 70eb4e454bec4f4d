#include "core/history/WorkerConnection.h"

#include "core/history/HistorySearchWorker.h"

#include <sqlite3.h>

namespace history {

namespace {

int WaitForLock(void* cancel, int attempt)
{
    // Steps of 5 ms up to the busy time-out, unless the owner gives up.
    constexpr int kStepMs = 5;
    if (static_cast<const std::atomic<bool>*>(cancel)->load() || attempt * kStepMs >= kWorkerBusyMs)
        return 0;
    sqlite3_sleep(kStepMs);
    return 1;
}

} // namespace

ConnectionOpener WorkerConnectionOpener(MyDataProvider& provider, bool readOnly)
{
    const HistorySearchWorker* worker = provider.GetSearchWorker();
    if (!provider.IsOpen() || !worker)
        return {};
    return [file = worker->FileName(), key = worker->Key(), readOnly](const std::atomic<bool>* cancel) {
        auto conn = std::make_unique<HistoryDatabaseConnection>();
        conn->Open(file, key, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
        // Short waits: the tab's own connection commits in milliseconds.
        if (cancel)
            sqlite3_busy_handler(conn->GetDatabaseHandle(), &WaitForLock, const_cast<std::atomic<bool>*>(cancel));
        else
            conn->SetBusyTimeout(kWorkerBusyMs);
        conn->ExecuteScalar("SELECT COUNT(*) FROM sqlite_master;");
        return conn;
    };
}

} // namespace history
