// History list and search on a realistic 100,000-clip history:
//   FirstPage      the newest 100 rows (the list's default row limit)
//   WorkerSearch   a 3-letter search through the background worker, the
//                  way the history tab builds it (description or title),
//                  over all clips (limit 0) and with the default limit,
//                  with the file in the page cache (warm) or dropped from it
//                  before each run (cold: the first search after a start)
//   GrepBaseline   grep -c -i -F over the same texts written to a file,
//                  warm and cold the same way
// The history file is generated once and reused (see history_gen.h);
// KESTRIVON_BENCH_KEY makes it an encrypted one.

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

MyDataProvider* g_provider = nullptr;
std::string g_historyPath;
std::string g_textsPath;
// KESTRIVON_BENCH_SEARCH overrides it (e.g. a text that matches nothing).
const char* kSearchText = "xyl";
constexpr int kRuns = 50;
constexpr int kColdRuns = 10;

struct CountingSink : ClipListSink
{
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString& title, int, int, int, const wxString&) override
    {
        ++rows;
        benchmark::DoNotOptimize(title);
    }
    int rows = 0;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void Report(benchmark::State& state, const std::vector<double>& ms)
{
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

// Drops the file's pages from the page cache, as after a restart or once
// other programs have pushed them out. Needs no root, unlike drop_caches.
bool DropFromPageCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

void FirstPage(benchmark::State& state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CountingSink sink;
        if (!g_provider->FillTree(sink, nullptr, 100))
            state.SkipWithError("list query failed");
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
        state.counters["rows"] = sink.rows;
    }
    Report(state, ms);
}

// The condition the history tab builds for one search pattern.
FilterHelperPtr SearchFilter(const char* text)
{
    auto f = std::make_shared<FilterHelper>();
    f->AddCondition(wxS("(description LIKE ? OR title LIKE ?)"), true);
    const wxString pattern = wxS("%") + wxString::FromUTF8(text) + wxS("%");
    f->AddTextParam(pattern);
    f->AddTextParam(pattern);
    return f;
}

// The same rows read and searched with SQLite's byte-exact instr(): what
// reading the texts costs without the Unicode LIKE.
FilterHelperPtr InstrFilter(const char* text)
{
    auto f = std::make_shared<FilterHelper>();
    f->AddCondition(wxS("(instr(description, ?) > 0 OR instr(title, ?) > 0)"), true);
    f->AddTextParam(wxString::FromUTF8(text));
    f->AddTextParam(wxString::FromUTF8(text));
    return f;
}

// arg 0: the row limit; arg 1: 0 the search's LIKE, 1 instr() instead;
// arg 2: 1 cold (the file dropped from the page cache before each run).
void WorkerSearch(benchmark::State& state)
{
    const FilterHelperPtr filter = state.range(1) == 0 ? SearchFilter(kSearchText) : InstrFilter(kSearchText);
    const int limit = int(state.range(0));
    const bool cold = state.range(2) != 0;
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        if (cold && !DropFromPageCache(g_historyPath)) {
            state.SkipWithError("cannot drop the file from the page cache");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        if (!g_provider->StartSearch(filter, limit)) {
            state.SkipWithError("no search worker");
            break;
        }
        std::optional<HistorySearchResult> r;
        while (!(r = g_provider->TakeSearchResult()))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!r->error.empty() || r->stale)
            state.SkipWithError("search failed or stale");
        rows = r->rows.size();
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    state.counters["rows"] = double(rows);
    Report(state, ms);
}

double TimeCommand(const std::string& command)
{
    const auto t0 = std::chrono::steady_clock::now();
    // grep exits 1 when nothing matched, which is a valid run here.
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// arg 0: 0 the environment's locale, 1 C.UTF-8, where -i folds non-ASCII;
// arg 1: 1 cold, as for the search.
// The count goes to a file: with its output on /dev/null GNU grep knows
// nobody reads it and stops at the first match.
void GrepBaseline(benchmark::State& state)
{
    const std::string locale = state.range(0) == 0 ? "" : "LC_ALL=C.UTF-8 ";
    const bool cold = state.range(1) != 0;
    const std::string countPath = g_textsPath + ".count";
    const std::string command =
        locale + "grep -c -i -F " + kSearchText + " '" + g_textsPath + "' > '" + countPath + "'";
    std::vector<double> ms;
    for (auto _ : state) {
        if (cold && !DropFromPageCache(g_textsPath)) {
            state.SkipWithError("cannot drop the texts from the page cache");
            break;
        }
        const double t = TimeCommand(command);
        if (t < 0)
            state.SkipWithError("grep failed");
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    Report(state, ms);
    FILE* f = std::fopen(countPath.c_str(), "r");
    int count = -1;
    if (!f || std::fscanf(f, "%d", &count) != 1)
        state.SkipWithError("grep wrote no count");
    if (f)
        std::fclose(f);
    state.counters["rows"] = count;
}

BENCHMARK(FirstPage)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerSearch)->Args({0, 0, 0})->Args({100, 0, 0})->Args({0, 1, 0})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerSearch)->Args({0, 0, 1})->Args({100, 0, 1})->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GrepBaseline)->Args({0, 0})->Args({1, 0})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GrepBaseline)->Args({0, 1})->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (const char* text = std::getenv("KESTRIVON_BENCH_SEARCH"))
        kSearchText = text;
    RegisterUnicodeSqlExtension();

    bool made = false;
    historygen::Stats stats;
    historygen::Options options;
    if (const char* key = std::getenv("KESTRIVON_BENCH_KEY"))
        options.key = wxString::FromUTF8(key);
    const std::string path = historygen::EnsureHistoryFile(options, &made, &stats);
    if (made)
        std::fprintf(stderr, "generated %s in %.1f s: %d texts, %d HTML/RTF, %d images, %.1f MB blobs, "
                             "%.1f MB descriptions\n",
                     path.c_str(), stats.seconds, stats.texts, stats.rich, stats.images,
                     double(stats.blobBytes) / 1e6, double(stats.descriptionBytes) / 1e6);

    MyDataProvider provider;
    const auto openStart = std::chrono::steady_clock::now();
    if (!provider.Open(wxString::FromUTF8(path), options.key)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    const double openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - openStart).count();
    const int pageSize = provider.GetDatabase()->ExecuteScalar("PRAGMA page_size;");
    const int pages = provider.GetDatabase()->ExecuteScalar("PRAGMA page_count;");
    std::fprintf(stderr, "opened %s%s in %.0f ms: %d pages of %d bytes (%.1f MB)\n", path.c_str(),
                 options.key.empty() ? "" : " (encrypted)", openMs, pages, pageSize,
                 double(pages) * pageSize / 1e6);
    g_provider = &provider;
    g_historyPath = path;
    g_textsPath = path + ".txt";
    const int64_t textBytes = historygen::WriteSearchTexts(provider, g_textsPath);
    std::fprintf(stderr, "search texts: %.1f MB in %s\n", double(textBytes) / 1e6, g_textsPath.c_str());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_provider = nullptr;
    return 0;
}
