#pragma once

// Backups of a snippet store: their names, when the scheduled check makes
// one and what is written as the time of the last one, finding them in the
// backup folder, pruning the oldest, the safety copy before a restore, and
// opening a chosen backup in memory to check it before anything is
// replaced. Times are seconds since 1970 in 64 bits; periods in days become
// milliseconds or seconds in 64 bits too (a period of 25 days is past
// 2^31 ms).

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wxSQLite3 {
class Database;
}

namespace snbackup {

// The scheduled check runs a minute after the first open, then daily.
inline constexpr int kFirstCheckMs = 60000;
inline constexpr int kCheckEveryMs = 86400000;
// What is stored as the last backup's time lies this far before it, so a
// daily period never misses a day by a few seconds.
inline constexpr int64_t kLastBackupSlackSeconds = 30000;

// folder + "/" + name + " backup " + "%Y-%m-%d %H-%M-%S" (local time) + "." +
// extension, for the database file `databasePath`. A file without an
// extension gives a name ending in ".".
wxString BackupPath(const wxString& folder, const wxString& databasePath, int64_t localTime);

// name + " backup before restore " + "%Y-%m-%d %H-%M-%S" (+ " 1", " 2", ...
// while taken) + "." + extension, in the folder.
wxString SafetyCopyPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now,
                        const std::function<bool(const wxString&)>& exists);

// name + " unsaved " + "%Y-%m-%d %H-%M-%S" (+ " 1", " 2", ... while taken)
// + "." + extension, in the folder: where changes that could not be saved
// to the database file go when the program ends. Not a backup name, so
// pruning never takes it.
wxString RescueCopyPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now,
                        const std::function<bool(const wxString&)>& exists);

// Whether the check at `now` makes a backup. A period of 0 or less: never.
// A stored time in the future (clock set back) or a stored value that is
// no time at all (negative): due.
bool BackupDue(int64_t now, int64_t lastBackup, int64_t periodDays);

// The value stored after a successful backup at `now`.
inline int64_t LastBackupValue(int64_t now)
{
    return now - kLastBackupSlackSeconds;
}

struct BackupFile
{
    wxDateTime modified;
    wxString path;
    wxString unusable; // why it cannot be restored; empty when it may be
};

// Files of the folder named name + " backup " ... "." + extension of the
// database file (safety copies included), oldest first by modification
// time; files with the same time keep the order of the folder listing (a
// later one counts as newer).
std::vector<BackupFile> ListBackups(const wxString& folder, const wxString& databasePath);

// Whether `fileName` is a name this program gives its backups: the
// database's name + " backup " + "%Y-%m-%d %H-%M-%S", or + " backup before
// restore " + that time (+ " 1", " 2", ...), + "." + its extension.
bool IsOwnBackupName(const wxString& fileName, const wxString& databasePath);

// Why a file cannot be a database (empty, or not whole 512-byte pages: cut
// off or foreign); empty when it could be one.
wxString UnusableReason(const wxString& path);

// The restore wizard's rows: every file ListBackups finds, newest first,
// those that cannot be restored with the reason.
std::vector<BackupFile> BackupRows(const wxString& folder, const wxString& databasePath);

// "<%x %X>  —  Backup" or "...  —  Before restore".
wxString RowText(const BackupFile& file, const wxString& databasePath);

// Of the files with the program's own backup names, keeps the `keep`
// newest (at least one) and deletes the rest; returns the paths that were
// deleted. Other files of a similar name are the user's and stay.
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

} // namespace snbackup
