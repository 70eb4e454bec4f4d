// Filling and searching the snippet tree: 10,000 snippets in 1,000 folders
// (10 texts each), read through the store from its in-memory copy.

#include "core/snippets/SNDataProvider.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Stands in for the tree control and builds nothing, so the time is that of the store and its
// queries. The handles it gives out are all the address of root: not null, but not distinct
// either.
class CountingTree : public SnippetTreeSink
{
public:
    SnippetTreeItem BeginRefill() override { return &root; }
    void EndRefill() override {}
    SnippetTreeItem AddItem(SnippetTreeItem, SnippetTreeItem, bool, const wxString&, int64_t, int) override
    {
        ++items;
        return &root;
    }
    void DeleteItem(SnippetTreeItem) override { --items; }
    int root = 0;
    // Goes down when the store takes an item back, so after a fill it holds the number that
    // stayed.
    long items = 0;
};

// Accepts a start but does not fire and reports that it is not running, so no delayed work of the
// store falls into a measurement.
class ManualTimer : public SnippetTimer
{
public:
    void StartOnce(int) override {}
    void Stop() override {}
    bool IsRunning() const override { return false; }
};

// The store is null when the temporary directory could not be made.
struct Fixture
{
    std::string folder;
    std::unique_ptr<SNDataProvider> store;
};

Fixture MakeStore()
{
    // Done ahead of both openings of the database below, the one that writes it and the one by the
    // store.
    RegisterUnicodeSqlExtension();
    char pattern[] = "/tmp/kestrivon-tree-XXXXXX";
    Fixture f;
    if (!mkdtemp(pattern))
        return f;
    f.folder = pattern;
    const std::string file = f.folder + "/bench.sdb";
    {
        // The inner block destroys the statement and then the connection, so the file is closed
        // before the store opens it.
        wxSQLite3::Database db;
        db.Open(wxString::FromUTF8(file));
        db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                         "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                         "default '',data TEXT not null default '',description TEXT not null default '');");
        db.Begin();
        wxSQLite3::Statement insert = db.PrepareStatement("INSERT INTO common(pid, pos, type, name, data) VALUES (?, ?, ?, ?, ?)");
        // A fixed seed, so the search below finds the same matches in each run of the program.
        std::mt19937 rng(11);
        auto text = [&rng](size_t n) {
            std::string s;
            while (s.size() < n)
                s += static_cast<char>(rng() % 6 == 0 ? ' ' : 'a' + rng() % 26);
            return wxString::FromUTF8(s);
        };
        for (int folder = 0; folder < 1000; ++folder) {
            insert.Bind(1, 0);
            insert.Bind(2, folder + 1);
            insert.Bind(3, 0);
            insert.Bind(4, wxString::Format("Folder %d", folder));
            insert.Bind(5, wxString());
            insert.ExecuteUpdate();
            const int pid = static_cast<int>(db.GetLastRowId());
            for (int i = 0; i < 10; ++i) {
                insert.Bind(1, pid);
                insert.Bind(2, i + 1);
                insert.Bind(3, 2);
                insert.Bind(4, text(20));
                insert.Bind(5, text(250));
                insert.ExecuteUpdate();
            }
        }
        db.Commit();
    }
    // The factory drops the interval and the callback it is given, which leaves the callback with
    // no way to run.
    f.store = std::make_unique<SNDataProvider>(nullptr, true, [](int, std::function<void()>) {
        return std::unique_ptr<SnippetTimer>(new ManualTimer);
    });
    f.store->Open(wxString::FromUTF8(file), wxString());
    return f;
}

void BM_FillSnippetTree(benchmark::State& state)
{
    Fixture f = MakeStore();
    CountingTree tree;
    for (auto _ : state) {
        // Set back in each round, so the counter shows one fill and not the sum of twenty.
        tree.items = 0;
        f.store->FillTree(tree, 0, nullptr, {});
    }
    state.counters["items"] = static_cast<double>(tree.items);
    // The store is destroyed while its folder still exists; only then is the folder removed.
    f.store.reset();
    std::filesystem::remove_all(f.folder);
}

void BM_SearchSnippetTree(benchmark::State& state)
{
    Fixture f = MakeStore();
    CountingTree tree;
    for (auto _ : state) {
        tree.items = 0;
        // The letters come at random, so matches are chance: a given letter has odds of 5/6 *
        // 1/26, about 0.032, and three in a row about 0.000033. A snippet has 18 + 248 places to
        // start in its name and text, so some 88 of 10,000 should contain "qux". The fill above
        // passes an empty list instead.
        f.store->FillTree(tree, 0, nullptr, {"%qux%"});
    }
    state.counters["items"] = static_cast<double>(tree.items);
    f.store.reset();
    std::filesystem::remove_all(f.folder);
}

} // namespace

BENCHMARK(BM_FillSnippetTree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchSnippetTree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
