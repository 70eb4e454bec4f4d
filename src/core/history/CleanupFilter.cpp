/*
 * Builds the WHERE conditions that pick clips for cleaning up and runs the counting, deleting and
 * compacting on a given connection. A builder returns the condition text together with its values,
 * and CountMatches and DeleteMatching put that text behind WHERE and bind the values in order. An
 * unset filter means the whole table when counting but is refused when deleting, so the two must
 * not be treated alike.
 */
#include "core/history/CleanupFilter.h"
#include "core/util/SizeText.h"

#include "db/SQLite.h"

#include <wx/intl.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>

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
    // Calendar days, so a change to or from summer time does not shift the midnight. On 15 March
    // 10 days give 6 March 00:00; 1 day gives today's midnight, so only clips from before today
    // are older.
    cutoff += wxDateSpan::Days(1 - days);
    return cutoff;
}

// Joins the checked boxes with OR, then narrows the whole by star and age. Values are added in the
// order in which their question marks appear in the text, and a new condition must keep to that.
FilterHelperPtr BuildCriteriaFilter(const Criteria& c, const wxDateTime& now)
{
    auto filter = std::make_shared<FilterHelper>();
    size_t formats = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (c.formats[i]) {
            ++formats;
            filter->AddIntParam(kFormatTypes[i]);
        }
    }
    if (formats)
        filter->condition = wxS("type IN (") + Placeholders(formats) + wxS(")");
    // The limit is given in KB and compared in bytes: the default 500 becomes 512000, and a clip
    // of exactly that size is kept.
    if (c.large)
        filter->AddIntCondition(filter->condition.empty() ? wxS("datasize > ?") : wxS("OR datasize > ?"),
                                c.largeKb * 1024, false);
    if (c.shortDescription)
        filter->AddIntCondition(filter->condition.empty() ? wxS("LENGTH(description) < ?")
                                                          : wxS("OR LENGTH(description) < ?"),
                                c.shortLength, false);
    // The age only narrows the other boxes. Checked alone it leaves the filter unset, so it does
    // not select every old clip.
    if (filter->condition.empty()) {
        filter->Clear();
        return filter;
    }
    // AND binds tighter than OR: without the brackets the star would protect only clips matched by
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
        // The empty name gets no question mark; it is matched by the separate test below, so
        // `named` stays equal to the number of bound names.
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
    // For "A", "B" and an empty name the text becomes (appname IN ( ?,  ?) OR (appname IS NULL OR
    // appname = '')), and the outer brackets keep the star test valid for both halves.
    if (unnamed) {
        const wxString none = wxS("(appname IS NULL OR appname = '')");
        match = match.empty() ? none : wxS("(") + match + wxS(" OR ") + none + wxS(")");
    }
    filter->condition = wxS(" ") + match + wxS(" AND starred = 0");
    if (age)
        filter->AddDateCondition(wxS("AND created < ?"), AgeCutoff(now, ageDays), false);
    return filter;
}

FilterHelperPtr BuildDuplicatesFilter(wxSQLite3::Database& db)
{
    return BuildDuplicatesFilter(db,
                                 [](std::string_view bytes) { return uint64_t(std::hash<std::string_view>{}(bytes)); });
}

FilterHelperPtr BuildDuplicatesFilter(wxSQLite3::Database& db, const TitleHash& hash)
{
    // Grouping every clip by title and data made SQLite sort the whole
    // table with its data; the list index holds the titles, and a hash
    // groups them without sorting texts. The raw bytes are hashed: equal
    // values of any type hash alike, and a shared hash only adds a row to
    // compare.
    sqlite3* handle = db.GetDatabaseHandle();
    if (!handle)
        throw wxSQLite3::Exception(wxSQLite3::kLayerError, wxS("The database is not open."));
    std::vector<std::pair<uint64_t, int64_t>> rows;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT id, title FROM log", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // SQLite gives a null pointer for a NULL or an empty title; both are hashed as empty
            // text, and the final GROUP BY tells them apart.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, 1));
            const auto length = size_t(sqlite3_column_bytes(st, 1));
            rows.emplace_back(hash(std::string_view(bytes ? bytes : "", bytes ? length : 0)),
                              sqlite3_column_int64(st, 0));
        }
    }
    // One test covers a statement that could not be prepared and a scan that broke off. The
    // message is copied before the statement is finalized.
    if (rc != SQLITE_DONE) {
        const wxString message = wxString::FromUTF8(sqlite3_errmsg(handle));
        sqlite3_finalize(st);
        throw wxSQLite3::Exception(sqlite3_extended_errcode(handle), message);
    }
    sqlite3_finalize(st);

    // Sorting brings equal hashes together. Hash and id pairs (5,1), (7,2), (5,4), (9,3) form one
    // run of two for hash 5, so ids 1 and 4 become candidates and the others are dropped.
    std::sort(rows.begin(), rows.end());
    std::vector<int64_t> candidates;
    for (size_t at = 0; at < rows.size();) {
        size_t end = at + 1;
        while (end < rows.size() && rows[end].first == rows[at].first)
            ++end;
        if (end - at > 1)
            for (size_t i = at; i < end; ++i)
                candidates.push_back(rows[i].second);
        at = end;
    }
    std::sort(candidates.begin(), candidates.end());
    // The ids travel as one JSON text such as [1,4], so their number does not run into SQLite's
    // limit on bound parameters. Without candidates it is [], which matches no row.
    std::string list = "[";
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i)
            list += ',';
        list += std::to_string(candidates[i]);
    }
    list += ']';

    // Within the listed rows the grouping is the one of the whole table:
    // every row sharing a title with another is listed.
    auto filter = std::make_shared<FilterHelper>();
    // MAX(id) spares the newest clip of each group. Starred rows take part in the grouping: a
    // starred newest copy still lets its older ones go, while a starred older copy is itself kept.
    // The list stands twice in the text and is therefore bound twice.
    filter->condition = wxS("starred = 0 AND id IN (SELECT value FROM json_each(?)) AND id NOT IN "
                            "(SELECT MAX(id) FROM log WHERE id IN (SELECT value FROM json_each(?)) "
                            "GROUP BY title, data)");
    const wxString ids = wxString::FromAscii(list.c_str());
    filter->AddTextParam(ids);
    filter->AddTextParam(ids);
    return filter;
}

std::vector<AppCount> ListApplications(wxSQLite3::Database& db)
{
    std::vector<AppCount> apps;
    wxSQLite3::ResultSet rs = db.ExecuteQuery(
        "SELECT IFNULL(appname, ''), COUNT(*) FROM log WHERE starred = 0 "
        "GROUP BY IFNULL(appname, '') ORDER BY COUNT(*) DESC, IFNULL(appname, '')");
    while (rs.NextRow())
        apps.push_back({rs.GetString(0), rs.GetInt(1)});
    return apps;
}

int CountMatches(wxSQLite3::Database& db, const FilterHelper& filter)
{
    // Counts every clip, starred ones included.
    if (!filter.IsSet())
        return db.ExecuteScalar("SELECT COUNT(*) FROM log;");
    wxSQLite3::Statement st = db.PrepareStatement(wxS("SELECT COUNT(*) FROM log WHERE ") + filter.condition);
    filter.Bind(st);
    return st.ExecuteScalar();
}

// Collects the ids first and then deletes them batch by batch. `batch` must be positive, or the
// loop would not advance.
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
            // The inner block ends the reading statement before the first delete.
            wxSQLite3::Statement st = db.PrepareStatement(wxS("SELECT id FROM log WHERE ") + filter.condition +
                                                          wxS(" ORDER BY id"));
            filter.Bind(st);
            wxSQLite3::ResultSet rs = st.ExecuteQuery();
            while (rs.NextRow())
                ids.push_back(rs.GetInt(0));
        }
        progress.total = int(ids.size());
        progress.done = 0;
        // 4500 ids with a batch of 2000 make three commits, of 2000, 2000 and 500 ids.
        for (size_t at = 0; at < ids.size(); at += size_t(batch)) {
            // Looked at between batches only, so a running batch is finished. A cancelled run
            // still ends with `ok` true and the count of what was deleted.
            if (progress.cancel) {
                result.cancelled = true;
                break;
            }
            const size_t end = std::min(ids.size(), at + size_t(batch));
            wxString sql = wxS("DELETE FROM log WHERE starred = 0 AND id IN (");
            for (size_t i = at; i < end; ++i) {
                if (i > at)
                    sql << wxS(',');
                sql << ids[i];
            }
            sql << wxS(')');
            // The ids are our own integers, never outside text.
            wxSQLite3::Transaction transaction(&db);
            const int n = db.ExecuteUpdate(sql);
            transaction.Commit();
            // Added after the commit, so a batch that failed is not counted. It can be less than
            // the ids tried, as clips starred or removed since are passed over, while `done`
            // counts the ids tried.
            result.deleted += n;
            progress.done = int(end);
            if (progress.afterBatch)
                progress.afterBatch();
        }
        result.remaining = db.ExecuteScalar("SELECT COUNT(*) FROM log;");
        result.ok = true;
    } catch (const wxSQLite3::Exception& e) {
        // `deleted` keeps the batches committed before the error. The remaining clips are counted
        // again, and if that fails too the number stays 0.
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
        // SQLite refuses VACUUM inside an open transaction; that error, too, comes back in the
        // result and is not thrown.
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
    return SizeText(uint64_t(bytes), _("Not available"));
}

} // namespace cleanup
