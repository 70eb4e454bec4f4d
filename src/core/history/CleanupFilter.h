#pragma once

// The clean-up's filters over table `log` and the work behind its buttons:
// counting, deleting in batches and compacting. The filters are WHERE texts
// with bound values only; every filter keeps starred clips. The work
// functions take a connection of their own, so that they can run on a
// worker while the history tab keeps its connection.

#include "core/history/FilterHelper.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace wxSQLite3 {
class Database;
}

namespace cleanup {

// The clip types of the six format boxes, in the order the page lists them
// in its settings: plain text, RTF, HTML, image, list of files, unknown.
inline constexpr int kFormatTypes[6] = {1, 2, 3, 5, 4, 0};

struct Criteria
{
    bool formats[6] = {false, false, false, true, true, true};
    bool large = true;
    int largeKb = 500;
    bool shortDescription = true;
    int shortLength = 10;
    bool age = true;
    int ageDays = 10;
};

// The start of today plus (1 - days) days, local time.
wxDateTime AgeCutoff(const wxDateTime& now, int days);

// Empty (IsSet false) when no format, size or description box is checked.
FilterHelperPtr BuildCriteriaFilter(const Criteria& criteria, const wxDateTime& now);
// apps: the checked application names; an empty name stands for clips
// without one, stored as NULL or ''.
FilterHelperPtr BuildApplicationFilter(const std::vector<wxString>& apps, bool age, int ageDays,
                                       const wxDateTime& now);

// Unstarred clips with a newer clip of the same title and data. Only rows
// whose title occurs more than once can have a copy: one pass over the
// titles finds them, and SQLite groups just those by title and data. The
// rows are named in the condition (one bound list), so it matches only
// clips that still have a newer copy when it runs, and never a clip saved
// after it was built. Reads the table: run it on a worker. Failures throw.
FilterHelperPtr BuildDuplicatesFilter(wxSQLite3::Database& db);
// The same with another title hash; any hash gives the same clips (a
// weaker one only compares more of them).
using TitleHash = std::function<uint64_t(std::string_view)>;
FilterHelperPtr BuildDuplicatesFilter(wxSQLite3::Database& db, const TitleHash& hash);

struct AppCount
{
    wxString name; // empty: clips without an application name
    int count = 0;
};
// Unstarred clips per application, most first; NULL and '' are one entry.
// Failures throw.
std::vector<AppCount> ListApplications(wxSQLite3::Database& db);

// Failures throw.
int CountMatches(wxSQLite3::Database& db, const FilterHelper& filter);

struct Progress
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> cancel{false};
    // Called on the worker after each committed batch.
    std::function<void()> afterBatch;
};

struct DeleteResult
{
    bool ok = false;
    bool cancelled = false;
    int deleted = 0;   // rows really removed, committed
    int remaining = 0; // clips in the database afterwards
    wxString error;
};

inline constexpr int kDeleteBatch = 2000;

// Deletes what the filter matches now, in batches that each commit on
// their own: a crash or a cancel keeps every clip of the batches not yet
// committed, and a batch deletes only listed ids that are still unstarred.
DeleteResult DeleteMatching(wxSQLite3::Database& db, const FilterHelper& filter, Progress& progress,
                            int batch = kDeleteBatch);

struct VacuumResult
{
    bool ok = false;
    wxString error;
};
VacuumResult Vacuum(wxSQLite3::Database& db);

// "Database size: %s; ..." helpers: 1024-based, one decimal; "Not available"
// for 0 or unreadable (negative).
wxString ReadableSize(int64_t bytes);

} // namespace cleanup
