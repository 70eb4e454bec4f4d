#pragma once

// Connections of a history store's workers, opened on the worker itself:
// opening costs the key derivation and may wait for another program's lock
// on the file, neither of which belongs on the GUI thread.

#include "core/history/MyDataProvider.h"

#include <atomic>
#include <functional>
#include <memory>

namespace history {

// Opens what MyDataProvider::OpenWorkerConnection opens, when called (on
// any thread). Throws wxSQLite3::Exception on failure. With `cancel`, the
// connection's waits for a lock end once it is set; the flag must outlive
// the connection.
using ConnectionOpener =
    std::function<std::unique_ptr<HistoryDatabaseConnection>(const std::atomic<bool>* cancel)>;

inline constexpr int kWorkerBusyMs = 2000;

// Made on the GUI thread from the open store; copies the file and key, so
// it may run after the store has closed. Empty when the store has no
// background connection to copy (closed, or in memory).
ConnectionOpener WorkerConnectionOpener(MyDataProvider& provider, bool readOnly);

// MyDataProvider::ReadFileInfo that a set `cancel` stops at the next
// progress check (then Failed).
HistoryFileInfo ReadFileInfo(const wxString& path, int imageRetentionDays, const std::atomic<bool>* cancel);

} // namespace history
