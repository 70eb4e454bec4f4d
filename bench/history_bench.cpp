// History list and search on a realistic 100,000-clip history:
//   FirstPage      the newest 100 rows (the list's default row limit)
//   WorkerSearch   a 3-letter search through the background worker, the
//                  way the history tab builds it (description or title),
//                  over all clips (limit 0) and with the default limit
//   GrepBaseline   grep -c -i -F over the same texts written to a file
// The history file is generated once and reused (see history_gen.h).

#include "history_gen.h"

#include "core/MyDataProvider.h"
#include "db/UnicodeFunctions.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

MyDataProvider* g_provider = nullptr;
std::string g_textsPath;
// KESTRIVON_BENCH_SEARCH overrides it (e.g. a text that matches nothing).
const char* kSearchText = "xyl";
constexpr int kRuns = 50;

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

// arg 0: the row limit; arg 1: 0 the search's LIKE, 1 instr() instead.
void WorkerSearch(benchmark::State& state)
{
    const FilterHelperPtr filter = state.range(1) == 0 ? SearchFilter(kSearchText) : InstrFilter(kSearchText);
    const int limit = int(state.range(0));
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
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

// arg 0: the environment's locale; arg 1: C.UTF-8, where -i folds non-ASCII.
void GrepBaseline(benchmark::State& state)
{
    const std::string locale = state.range(0) == 0 ? "" : "LC_ALL=C.UTF-8 ";
    const std::string command =
        locale + "grep -c -i -F " + kSearchText + " '" + g_textsPath + "' > /dev/null";
    std::vector<double> ms;
    for (auto _ : state) {
        const double t = TimeCommand(command);
        if (t < 0)
            state.SkipWithError("grep failed");
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    Report(state, ms);
}

BENCHMARK(FirstPage)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerSearch)->Args({0, 0})->Args({100, 0})->Args({0, 1})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GrepBaseline)->Arg(0)->Arg(1)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (const char* text = std::getenv("KESTRIVON_BENCH_SEARCH"))
        kSearchText = text;
    RegisterUnicodeSqlExtension();

    bool made = false;
    historygen::Stats stats;
    const historygen::Options options;
    const std::string path = historygen::EnsureHistoryFile(options, &made, &stats);
    if (made)
        std::fprintf(stderr, "generated %s in %.1f s: %d texts, %d HTML/RTF, %d images, %.1f MB blobs, "
                             "%.1f MB descriptions\n",
                     path.c_str(), stats.seconds, stats.texts, stats.rich, stats.images,
                     double(stats.blobBytes) / 1e6, double(stats.descriptionBytes) / 1e6);

    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(path), wxString())) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    g_provider = &provider;
    g_textsPath = path + ".txt";
    const int64_t textBytes = historygen::WriteSearchTexts(provider, g_textsPath);
    std::fprintf(stderr, "search texts: %.1f MB in %s\n", double(textBytes) / 1e6, g_textsPath.c_str());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_provider = nullptr;
    return 0;
}
