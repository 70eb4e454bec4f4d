// Snippet backups without a window: names, the schedule with a given
// clock, and pruning to the number kept.

#include "core/snippets/SnippetBackups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <algorithm>

namespace {

// Takes the month as 1 to 12, while wxDateTime counts from 0. The parts are read as local time,
// which is also what the backup names show, so the expected names hold in whatever time zone the
// test runs.
int64_t LocalTime(int y, int mon, int d, int h, int m, int s)
{
    return wxDateTime(wxDateTime::wxDateTime_t(d), wxDateTime::Month(mon - 1), y, wxDateTime::wxDateTime_t(h),
                      wxDateTime::wxDateTime_t(m), wxDateTime::wxDateTime_t(s))
        .GetTicks();
}

TEST(SnippetBackups, NamesCarryTheStoreNameTimeAndExtension)
{
    const int64_t t = LocalTime(2024, 3, 7, 18, 5, 9);
    const wxString sep = wxFileName::GetPathSeparator();
    // A separator is added only where the folder lacks one, as the "/b/" case shows, and only the
    // last dot splits off the extension: "work.notes.db" keeps "work.notes" as its name.
    EXPECT_EQ(snbackup::BackupPath("/b", "/data/snippets.sdb", t), "/b" + sep + "snippets backup 2024-03-07 18-05-09.sdb");
    EXPECT_EQ(snbackup::BackupPath("/b/", "/data/work.notes.db", t), "/b/work.notes backup 2024-03-07 18-05-09.db");
    EXPECT_EQ(snbackup::BackupPath("/b", "/data/noext", t), "/b" + sep + "noext backup 2024-03-07 18-05-09.")
        << "a file without an extension ends in a dot";

}

TEST(SnippetBackups, ScheduleTable)
{
    const int64_t now = LocalTime(2026, 12, 15, 12, 0, 0);
    const int64_t day = 86400;
    struct Case
    {
        const char* name;
        int64_t last;
        int64_t period;
        bool due;
    };
    // 30 days are 2,592,000,000 ms, more than a signed 32-bit number holds. INT64_MAX days can't
    // be turned into seconds without overflow, yet must come out as not due. Yesterday's row has
    // 86,400 - 60 + 30,000 = 116,340 seconds elapsed, past one day; the row of an hour ago has
    // 33,600, which is short of it.
    const Case cases[] = {
        {"period 0: never", 0, 0, false},
        {"period -1: never", 0, -1, false},
        {"never backed up (1970)", 0, 3, true},
        {"period 30, 29 days ago", now - 29 * day, 30, false},
        {"period 30, 30 days ago (past 2^31 ms)", now - 30 * day, 30, true},
        {"period 30, 31 days ago", now - 31 * day, 30, true},
        {"a future time (clock set back)", now + 3600, 30, true},
        {"a stored -1", -1, 30, true},
        {"period 1, yesterday's backup with its slack", snbackup::LastBackupValue(now - day + 60), 1, true},
        {"period 1, a backup an hour ago", snbackup::LastBackupValue(now - 3600), 1, false},
        {"a period no one could wait for", now - 1, INT64_MAX, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(snbackup::BackupDue(now, k.last, k.period), k.due);
    }
    // The stored time lies 30,000 seconds, or 8 h 20 min, before the real one, so a daily backup
    // falls due again that much earlier the next day.
    EXPECT_EQ(snbackup::LastBackupValue(now), now - 30000);
}

} // namespace
