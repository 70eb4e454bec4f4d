#pragma once

// Backups of a snippet store: their names, when the scheduled check makes
// one, and what is written as the time of the last one. Times are seconds
// since 1970 in 64 bits; periods in days become milliseconds or seconds in
// 64 bits too (a period of 25 days is past 2^31 ms).

#include <wx/string.h>

#include <cstdint>
#include <vector>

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

// Whether the check at `now` makes a backup. A period of 0 or less: never.
// A stored time in the future (clock set back) or a stored value that is
// no time at all (negative): due.
bool BackupDue(int64_t now, int64_t lastBackup, int64_t periodDays);

// The value stored after a successful backup at `now`.
inline int64_t LastBackupValue(int64_t now)
{
    return now - kLastBackupSlackSeconds;
}

} // namespace snbackup
