// Loading a snippet database file into memory and saving it back through a
// fresh file: 10,000 snippets (text and description, about 6 MB) in 1,000
// folders, with the index on (pid, pos, id).

#include "core/snippets/SnippetFileTransfer.h"
#include "db/SQLite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr const char* kCommon =
    "CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
    "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null default '',"
    "data TEXT not null default '',description TEXT not null default '');";

// Both strings are empty when no temporary directory could be made. The benchmark that asked for
// the files removes the folder when it is done.
struct Fixture
{
    std::string folder;
    std::string file;
};

// 1,000 folders of 10 snippets, each about 255 characters of text with the
// same as its description.
Fixture MakeFile()
{
    char pattern[] = "/tmp/kestrivon-snippets-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    Fixture f{pattern, std::string(pattern) + "/snippets.sdb"};
    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(f.file));
    db.ExecuteUpdate(kCommon);
    db.ExecuteUpdate("CREATE INDEX common_pid_pos ON common(pid, pos, id);");
    db.Begin();
    wxSQLite3::Statement insert =
        db.PrepareStatement("INSERT INTO common(pid, pos, type, name, data, description) VALUES (?, ?, ?, ?, ?, ?)");
    // The fixed seed gives the same text in each run of the program, so times and file sizes can
    // be compared.
    std::mt19937 rng(7);
    // About one character in five is a space, or some 51 of 255. The text is plain ASCII, so n
    // counts bytes and characters alike.
    auto text = [&rng](size_t n) {
        std::string s;
        while (s.size() < n)
            s += static_cast<char>(rng() % 5 == 0 ? ' ' : 'a' + rng() % 26);
        return wxString::FromUTF8(s);
    };
    for (int folder = 0; folder < 1000; ++folder) {
        // Folders are stored with pid 0 and type 0, the snippets below with their folder's id and
        // type 2.
        insert.Bind(1, 0);
        insert.Bind(2, folder + 1);
        insert.Bind(3, 0);
        insert.Bind(4, wxString::Format("Folder %d", folder));
        insert.Bind(5, wxString());
        insert.Bind(6, wxString());
        insert.ExecuteUpdate();
        // Read before the snippets are inserted, since their inserts change the last row id. Ids
        // rise by 11 from folder to folder: folder 0 gets 1, its snippets 2 to 11, and folder 1
        // gets 12.
        const int pid = static_cast<int>(db.GetLastRowId());
        for (int i = 0; i < 10; ++i) {
            const wxString body = text(255);
            insert.Bind(1, pid);
            insert.Bind(2, i + 1);
            insert.Bind(3, 2);
            insert.Bind(4, text(24));
            insert.Bind(5, body);
            insert.Bind(6, body);
            insert.ExecuteUpdate();
        }
    }
    db.Commit();
    // Committed and closed here, so the benchmarks open a finished file.
    db.Close();
    return f;
}

// Starts from an empty memory database in each round, so creating and destroying it is part of the
// time. The count then reads the loaded table, which holds 11,000 rows, folders included.
void BM_LoadSnippetFile(benchmark::State& state)
{
    const Fixture f = MakeFile();
    for (auto _ : state) {
        wxSQLite3::Database memory;
        LoadDatabaseIntoMemory(memory, wxString::FromUTF8(f.file), wxString());
        benchmark::DoNotOptimize(memory.ExecuteScalar("SELECT count(*) FROM common"));
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.file)) / 1e6;
    std::filesystem::remove_all(f.folder);
}

// Loads once outside the clock, then saves the same content over the same file again and again.
// The identity received at loading goes to each save by address, together with the path it was
// taken from.
void BM_SaveSnippetFile(benchmark::State& state)
{
    const Fixture f = MakeFile();
    wxSQLite3::Database memory;
    FileIdentity identity = LoadDatabaseIntoMemory(memory, wxString::FromUTF8(f.file), wxString());
    for (auto _ : state) {
        const wxString left = SaveDatabaseFromMemory(memory, wxString::FromUTF8(f.file), wxString(), &identity);
        // A save that returns a name did not go to the file itself, so its time would not be the
        // one wanted here.
        if (!left.empty())
            state.SkipWithError("the save went to a conflict file");
    }
    // Measured after the loop, so this is the size of the file as last saved, not of the one
    // MakeFile wrote.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.file)) / 1e6;
    std::filesystem::remove_all(f.folder);
}

} // namespace

BENCHMARK(BM_LoadSnippetFile)->Unit(benchmark::kMillisecond)->Iterations(10);
// Ten rounds are fixed because each of them works on a file of several megabytes; the setup before
// the loop is not timed.
BENCHMARK(BM_SaveSnippetFile)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
