/*
 * Turns clean-up choices into SQL conditions on the log table, then counts or deletes the clips
 * they match. A Build function returns a condition with its parameters, and the same filter can go
 * to CountMatches for a preview and to DeleteMatching for the deletion. A filter that is not set
 * counts the whole table but is refused for deletion. The conditions built here leave starred
 * clips out, and the DELETE statement tests that again. DeleteMatching and Vacuum put database
 * errors into their results, while ListApplications and CountMatches let the exceptions through.
 */
#include "core/tools/CleanupFilter.h"

#include "db/SQLite.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>

namespace cleanup {

namespace {

// " ?, " per value less the last two characters: " ?,  ?".
wxString Placeholders(size_t n)
{
    wxString text;
    for (size_t i = 0; i < n; ++i)
        text << wxS(" ") << wxS("?,") << wxS(" ");
    if (text.length() >= 2)
        text.RemoveLast(2);
    return text;
}

} // namespace

wxDateTime AgeCutoff(const wxDateTime& now, int days)
{
    wxDateTime cutoff = now;
    cutoff.ResetTime();
    // Today counts as the first day: 1 gives today's midnight, 7 the midnight six days back.
    // wxDateSpan moves by calendar days, so a clock change does not shift the cutoff away from
    // midnight.
    cutoff += wxDateSpan::Days(1 - days);
    return cutoff;
}

FilterHelperPtr BuildCriteriaFilter(const Criteria& c, const wxDateTime& now)
{
    auto filter = std::make_shared<FilterHelper>();
    size_t formats = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (c.formats[i]) {
            ++formats;
            // Parameters are matched to the question marks by position, so they must be added in
            // the order the condition text names them: formats, size, length, date.
            filter->AddIntParam(kFormatTypes[i]);
        }
    }
    if (formats)
        filter->condition = wxS("type IN (") + Placeholders(formats) + wxS(")");
    if (c.large)
        filter->AddIntCondition(filter->condition.empty() ? wxS("datasize > ?") : wxS("OR datasize > ?"),
                                c.largeKb * 1024, false);
    if (c.shortDescription)
        filter->AddIntCondition(filter->condition.empty() ? wxS("LENGTH(description) < ?")
                                                          : wxS("OR LENGTH(description) < ?"),
                                c.shortLength, false);
    // Age only narrows the other criteria. With none of them chosen the filter stays unset, even
    // if an age is given.
    if (filter->condition.empty()) {
        filter->Clear();
        return filter;
    }
    // AND binds tighter than OR; without the brackets the star and age tests would apply only to
    // the last alternative.
    filter->condition = wxS("(") + filter->condition + wxS(") AND starred = 0");
    if (c.age)
        filter->AddDateCondition(wxS("AND created < ?"), AgeCutoff(now, c.ageDays), false);
    return filter;
}

FilterHelperPtr BuildApplicationFilter(const std::vector<wxString>& apps, bool age, int ageDays,
                                       const wxDateTime& now)
{
    auto filter = std::make_shared<FilterHelper>();
    if (apps.empty())
        return filter;
    size_t named = 0;
    bool unnamed = false;
    for (const wxString& app : apps) {
        // An empty name stands for clips without an application; it gets no parameter and is
        // handled by the condition below.
        if (app.empty()) {
            unnamed = true;
            continue;
        }
        ++named;
        filter->AddTextParam(app);
    }
    // Clips without an application name are stored as '' or, in older
    // files, as NULL, which no IN list matches.
    wxString match;
    if (named)
        match = wxS("appname IN (") + Placeholders(named) + wxS(")");
    if (unnamed) {
        const wxString none = wxS("(appname IS NULL OR appname = '')");
        // The outer brackets keep the star and age tests valid for both halves. For "a" and an
        // empty name the match is (appname IN ( ?) OR (appname IS NULL OR appname = '')).
        match = match.empty() ? none : wxS("(") + match + wxS(" OR ") + none + wxS(")");
    }
    filter->condition = wxS(" ") + match + wxS(" AND starred = 0");
    if (age)
        filter->AddDateCondition(wxS("AND created < ?"), AgeCutoff(now, ageDays), false);
    return filter;
}

// Keeps the highest id of each group with equal title and data. The subquery includes starred
// clips, so when the highest id is a starred one, all unstarred copies in its group match.
FilterHelperPtr BuildDuplicatesFilter()
{
    auto filter = std::make_shared<FilterHelper>();
    filter->condition = wxS("starred = 0 AND id NOT IN (SELECT MAX(id) FROM log GROUP BY title, data)");
    return filter;
}

std::vector<AppCount> ListApplications(wxSQLite3::Database& db)
{
    std::vector<AppCount> apps;
    // NULL and '' are folded into one row with an empty name, the form BuildApplicationFilter
    // expects. The largest counts come first, with names settling ties.
    wxSQLite3::ResultSet rs = db.ExecuteQuery(
        "SELECT IFNULL(appname, ''), COUNT(*) FROM log WHERE starred = 0 "
        "GROUP BY IFNULL(appname, '') ORDER BY COUNT(*) DESC, IFNULL(appname, '')");
    while (rs.NextRow())
        apps.push_back({rs.GetString(0), rs.GetInt(1)});
    return apps;
}

int CountMatches(wxSQLite3::Database& db, const FilterHelper& filter)
{
    if (!filter.IsSet())
        return db.ExecuteScalar("SELECT COUNT(*) FROM log;");
    wxSQLite3::Statement st = db.PrepareStatement(wxS("SELECT COUNT(*) FROM log WHERE ") + filter.condition);
    filter.Bind(st);
    return st.ExecuteScalar();
}

// `batch` must be at least 1, since the delete loop advances by it.
DeleteResult DeleteMatching(wxSQLite3::Database& db, const FilterHelper& filter, Progress& progress, int batch)
{
    DeleteResult result;
    if (!filter.IsSet()) {
        result.error = "empty filter";
        return result;
    }
    try {
        // The matching ids are taken once: the filter (the duplicates one
        // above all) is evaluated over the whole table a single time, and
        // later captures are never swept up by a batch.
        std::vector<int32_t> ids;
        {
            // The inner block ends the statement and its result set before the first DELETE runs.
            wxSQLite3::Statement st = db.PrepareStatement(wxS("SELECT id FROM log WHERE ") + filter.condition +
                                                          wxS(" ORDER BY id"));
            filter.Bind(st);
            wxSQLite3::ResultSet rs = st.ExecuteQuery();
            while (rs.NextRow())
                ids.push_back(rs.GetInt(0));
        }
        progress.total = int(ids.size());
        progress.done = 0;
        for (size_t at = 0; at < ids.size(); at += size_t(batch)) {
            // Cancelling takes effect between batches only; what earlier batches deleted stays
            // deleted.
            if (progress.cancel) {
                result.cancelled = true;
                break;
            }
            const size_t end = std::min(ids.size(), at + size_t(batch));
            // The star is tested again because a clip may have been starred since its id was read.
            // `deleted` can therefore be lower than the number of ids.
            wxString sql = wxS("DELETE FROM log WHERE starred = 0 AND id IN (");
            for (size_t i = at; i < end; ++i) {
                if (i > at)
                    sql << wxS(',');
                sql << ids[i];
            }
            sql << wxS(')');
            // The ids are our own integers, never outside text.
            wxSQLite3::Transaction transaction(&db);
            // Each batch commits on its own, so an error in a later batch does not undo the
            // earlier ones.
            const int n = db.ExecuteUpdate(sql);
            transaction.Commit();
            result.deleted += n;
            // Counts the ids dealt with, not the rows removed, so it reaches `total` even if some
            // clips were skipped.
            progress.done = int(end);
            if (progress.afterBatch)
                progress.afterBatch();
        }
        result.remaining = db.ExecuteScalar("SELECT COUNT(*) FROM log;");
        // Also set after a cancellation, which is told apart by `cancelled`.
        result.ok = true;
    } catch (const wxSQLite3::Exception& e) {
        // `deleted` still holds the committed batches. A second failure while counting is
        // swallowed so that the first message is the one reported.
        result.error = e.GetMessage();
        try {
            result.remaining = db.ExecuteScalar("SELECT COUNT(*) FROM log;");
        } catch (const wxSQLite3::Exception&) {
        }
    }
    return result;
}

VacuumResult Vacuum(wxSQLite3::Database& db)
{
    VacuumResult result;
    try {
        db.Vacuum();
        result.ok = true;
    } catch (const wxSQLite3::Exception& e) {
        result.error = e.GetMessage();
    }
    return result;
}

wxString ReadableSize(int64_t bytes)
{
    if (bytes <= 0)
        return _("Not available");
    // One decimal place and steps of 1024: 1536 bytes come out as 1.5 KB.
    return wxFileName::GetHumanReadableSize(wxULongLong(uint64_t(bytes)), _("Not available"), 1,
                                            wxSIZE_CONV_TRADITIONAL);
}

} // namespace cleanup
