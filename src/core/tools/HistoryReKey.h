#pragma once

// Changing the key of a history file without a window. The file is not
// changed in place: a copy carrying the new key is written beside it,
// flushed, and renamed over it, so that a crash at any moment leaves either
// the old file (old key) or the new one (new key). The caller makes sure no
// connection writes to the file meanwhile.

#include <wx/string.h>

#include <atomic>
#include <functional>

struct ReKeyResult
{
    bool ok = false;
    int code = 0;      // SQLite result code or errno; 0 on success
    wxString message;  // for the user; never holds a key
};

// Pages copied so far and in all; read by another thread for progress.
struct ReKeyProgress
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};

// Removes the copies beside the history file that a change cut short (a
// kill, a crash) left behind: files of the change's own naming only. They
// are as large as the history and may hold it under a key the user no
// longer has in mind.
void RemoveReKeyLeftovers(const wxString& historyPath);

// Why a database file must not get a new key by a copy renamed over it:
// it has another name (a hard link), which would keep the old contents.
// Empty when it has one name.
wxString RefusalForFileWithOtherNames(const wxString& path);

// `step` runs after every slice of pages; returning false stops the work
// (the old file stays). The file a link names gets the new key, the link
// stays; a file with another name is refused. Runs on any thread; it
// touches no global state.
ReKeyResult ReKeyHistoryFile(const wxString& path, const wxString& oldKey, const wxString& newKey,
                             ReKeyProgress* progress = nullptr, const std::function<bool()>& step = {});
