#pragma once

// A snippet tab's backups: finding them in the backup folder, pruning the
// oldest, naming the safety copy before a restore, and opening a chosen
// backup in memory to check it before anything is replaced.

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

namespace wxSQLite3 {
class Database;
}

namespace backups {

struct BackupFile
{
    wxDateTime modified;
    wxString path;
};

// Files of the folder named base + " backup " ... "." + extension of the
// database file, oldest first by modification time; files with the same
// time keep the order of the folder listing (a later one counts as newer).
std::vector<BackupFile> ListBackups(const wxString& folder, const wxString& databasePath);

// Whether a file could be a database: not empty, whole 512-byte pages, and
// either the plain header or (encrypted) anything. Foreign and cut-off files
// fail this and are not offered.
bool LooksLikeDatabase(const wxString& path);

// The wizard's rows: ListBackups less what LooksLikeDatabase rejects,
// newest first.
std::vector<BackupFile> RestorableBackups(const wxString& folder, const wxString& databasePath);

// "<%x %X>  —  Backup" or "...  —  Before restore".
wxString RowText(const BackupFile& file, const wxString& databasePath);

// base + " backup before restore " + "%Y-%m-%d %H-%M-%S" (+ " 1", " 2", ...
// while taken) + "." + extension, in the folder.
wxString SafetyCopyPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now,
                        const std::function<bool(const wxString&)>& exists);

// base + " backup " + time + "." + extension, as the snippet tab writes it.
wxString BackupPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now);

// Keeps the `keep` newest (at least one) and deletes the rest; returns the
// paths that were deleted.
std::vector<wxString> DeleteOldBackups(const wxString& folder, const wxString& databasePath, int keep);

// The number to keep: the tab's own value when it has one, else the
// global one (default 100).
int BackupsToKeep(bool tabHasValue, long tabValue, long globalValue);

// Opening a backup for a restore.
struct OpenResult
{
    enum Status
    {
        Opened,   // checked: integrity "ok" and the snippet table
        WrongKey, // "file is not a database": another key or no database
        Failed,   // anything else; message says what
    } status = Failed;
    wxString message;
    std::unique_ptr<wxSQLite3::Database> db; // Opened: the copy in memory
};
OpenResult OpenBackup(const wxString& path, const wxString& key);

// Which key to try next: the store's own, then none, then the user's.
class KeySequence
{
public:
    explicit KeySequence(const wxString& current) : m_key(current), m_triedEmpty(current.empty()) {}
    const wxString& Key() const { return m_key; }
    // After a WrongKey: true when an empty key is next (no question);
    // false when the user must be asked.
    bool NextWithoutAsking()
    {
        if (m_triedEmpty)
            return false;
        m_triedEmpty = true;
        m_key.clear();
        return true;
    }
    void SetTyped(const wxString& key) { m_key = key; }

private:
    wxString m_key;
    bool m_triedEmpty;
};

} // namespace backups
