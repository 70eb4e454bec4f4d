// Clean-up and export over a generated 100,000-clip history:
// - the preview counts of the three filters (goal: under 300 ms each);
// - deleting about 50,000 clips and VACUUM, against the sqlite3 shell
//   running the same statements on a copy of the same file in the same run
//   (goal: within 1.5x);
// - exporting 10,000 text clips as separate files (goal: 2,000 files/s).
// Prints its figures; run by hand: build/bench/bench_cleanup_bench

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "core/history/CleanupFilter.h"
#include "core/tools/ExportFiles.h"
#include "db/SQLite.h"

#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double Since(SteadyClock::time_point t)
{
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// The filter's text with its values written in, for the shell.
std::string Inline(const FilterHelper& f)
{
    wxString sql;
    size_t param = 0;
    for (wxUniChar c : f.condition) {
        if (c != '?') {
            sql += c;
            continue;
        }
        const wxString& v = f.paramValues[param];
        if (f.paramTypes[param] == FilterHelper::ParamInt)
            sql += v;
        else if (f.paramTypes[param] == FilterHelper::ParamDateTime)
            sql += "'" + wxString(v).Left(10) + " " + v.Mid(11) + "'";
        else
            sql += "'" + v + "'";
        ++param;
    }
    return sql.utf8_string();
}

// The first line the command prints.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, pipe))
            out = line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

int main()
{
    wxInitializer init;
    historygen::Options options;
    options.clips = 100000;
    options.textShare = 0.97;
    options.richShare = 0.03; // no pictures: the file stays a few hundred MB
    bool made = false;
    const std::string source = historygen::EnsureHistoryFile(options, &made);
    std::printf("history: %s (%s), %.1f MB\n", source.c_str(), made ? "made now" : "reused",
                double(fs::file_size(source)) / 1e6);

    const fs::path work = fs::temp_directory_path() / ("kestrivon-cleanup-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path ours = work / "ours.db";
    const fs::path shell = work / "shell.db";
    fs::copy_file(source, ours);
    fs::copy_file(source, shell);

    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(ours.string()), wxString()))
        return 1;
    auto conn = provider.OpenWorkerConnection(false);

    // Preview counts: ours (the duplicates one with the pass that makes its
    // filter), then the sqlite3 shell counting the same filter on the same
    // file; for the duplicates the shell runs the single query that groups
    // the whole table, which we also time in process as the old way.
    cleanup::Criteria criteria; // the defaults: three kinds, large, short, 10 days
    const auto apps = cleanup::ListApplications(*conn);
    std::vector<wxString> someApps = {apps.at(0).name, apps.at(1).name};
    FilterHelper whole;
    whole.condition = "starred = 0 AND id NOT IN (SELECT MAX(id) FROM log GROUP BY title, data)";
    auto fixed = [](FilterHelperPtr f) { return [f](wxSQLite3::Database&) { return f; }; };
    const struct
    {
        const char* name;
        std::function<FilterHelperPtr(wxSQLite3::Database&)> make;
        const FilterHelper* shellFilter;
    } previews[] = {
        {"criteria (defaults)", fixed(cleanup::BuildCriteriaFilter(criteria, wxDateTime::Now())), nullptr},
        {"two applications", fixed(cleanup::BuildApplicationFilter(someApps, false, 1, wxDateTime::Now())), nullptr},
        {"duplicates", [](wxSQLite3::Database& db) { return cleanup::BuildDuplicatesFilter(db); }, &whole},
        {"duplicates, old query", fixed(std::make_shared<FilterHelper>(whole)), &whole},
    };
    for (const auto& p : previews) {
        double best = 1e9;
        int count = 0;
        FilterHelperPtr filter;
        for (int i = 0; i < 3; ++i) {
            const auto t = SteadyClock::now();
            filter = p.make(*conn);
            count = cleanup::CountMatches(*conn, *filter);
            best = std::min(best, Since(t));
        }
        const std::string query = "SELECT COUNT(*) FROM log WHERE " + Inline(p.shellFilter ? *p.shellFilter : *filter) +
                                  ";";
        double shellBest = 1e9;
        std::string shellCount;
        for (int i = 0; i < 3; ++i) {
            const auto t = SteadyClock::now();
            shellCount = Shell("sqlite3 -readonly '" + ours.string() + "' \"" + query + "\"");
            shellBest = std::min(shellBest, Since(t));
        }
        std::printf("preview %-22s %6d clips %7.1f ms | sqlite3 shell %6s clips %7.1f ms (best of 3)\n", p.name,
                    count, best * 1000, shellCount.c_str(), shellBest * 1000);
    }
    const auto t0 = SteadyClock::now();
    const auto listed = cleanup::ListApplications(*conn);
    std::printf("application list       %6zu rows   %7.1f ms\n", listed.size(), Since(t0) * 1000);

    // Delete about half (clips older than a year) and compact.
    cleanup::Criteria half;
    for (bool& f : half.formats)
        f = true;
    half.large = half.shortDescription = false;
    half.age = true;
    half.ageDays = 366;
    const FilterHelperPtr filter = cleanup::BuildCriteriaFilter(half, wxDateTime::Now());
    cleanup::Progress progress;
    auto t = SteadyClock::now();
    const cleanup::DeleteResult deleted = cleanup::DeleteMatching(*conn, *filter, progress);
    const double deleteSeconds = Since(t);
    t = SteadyClock::now();
    const bool vacuumed = cleanup::Vacuum(*conn).ok;
    const double vacuumSeconds = Since(t);
    conn.reset();
    provider.Close();
    std::printf("ours:  deleted %d in %.2f s, VACUUM %s in %.2f s, total %.2f s, file %.1f MB\n", deleted.deleted,
                deleteSeconds, vacuumed ? "ok" : "FAILED", vacuumSeconds, deleteSeconds + vacuumSeconds,
                double(fs::file_size(ours)) / 1e6);

    const std::string statements = "DELETE FROM log WHERE " + Inline(*filter) + ";";
    const std::string command = "sqlite3 '" + shell.string() + "' \"" + statements + "\" \"VACUUM;\"";
    t = SteadyClock::now();
    const int rc = std::system(command.c_str());
    const double shellSeconds = Since(t);
    std::printf("shell: %s\n       rc %d, total %.2f s, file %.1f MB\n", command.c_str(), rc, shellSeconds,
                double(fs::file_size(shell)) / 1e6);
    std::printf("ratio ours/shell: %.2f (goal 1.5 or less)\n", (deleteSeconds + vacuumSeconds) / shellSeconds);

    // Export 10,000 text clips.
    MyDataProvider reader;
    reader.Open(wxString::FromUTF8(ours.string()), wxString());
    auto readConn = reader.OpenWorkerConnection(true);
    std::vector<exportfiles::Row> rows;
    {
        wxSQLite3::ResultSet rs = readConn->ExecuteQuery(
            "SELECT id, type, title FROM log WHERE type = 1 ORDER BY id DESC LIMIT 10000;");
        while (rs.NextRow())
            rows.push_back({rs.GetInt(0), rs.GetInt(1), rs.GetString(2)});
    }
    exportfiles::DatabaseClipSource clips(*readConn);
    exportfiles::Settings settings;
    settings.singleFile = false;
    settings.outputPath = wxString::FromUTF8((work / "export").string());
    settings.now = wxDateTime::Now();
    fs::create_directories(work / "export");
    exportfiles::Progress exportProgress;
    t = SteadyClock::now();
    const exportfiles::Report report = exportfiles::Run(rows, settings, clips, {}, exportProgress);
    const double exportSeconds = Since(t);
    std::printf("export: %d of %zu files in %.2f s = %.0f files/s (goal 2000)\n", report.exported, rows.size(),
                exportSeconds, report.exported / exportSeconds);
    settings.singleFile = true;
    settings.outputPath = wxString::FromUTF8((work / "all.txt").string());
    t = SteadyClock::now();
    const exportfiles::Report single = exportfiles::Run(rows, settings, clips, {}, exportProgress);
    std::printf("export: single file of %d clips in %.2f s, %.1f MB\n", single.exported, Since(t),
                double(fs::file_size(work / "all.txt")) / 1e6);
    readConn.reset();
    reader.Close();
    fs::remove_all(work);
    return 0;
}
