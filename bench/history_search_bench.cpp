// The history tab's search on a realistic 100,000-clip history, the way the
// panel runs it: the filter built from the search box, posted to the
// background worker, polled every 20 ms as the panel's timer does, and the
// rows handed to the list (a list model here; no window).
//   Keystroke    end of the typing delay -> rows in the list, row limit 100
//                and All (0), polled at 20 ms like the panel
//   KeystrokeRaw the same, polled every 0.1 ms: the query and list alone
//   KeystrokeList the same into the real history list on the screen, up to
//                its repaint (only with a display: run it inside
//                scripts/headless-session)
//   Grep         grep -c -i -F over the same texts, in the same run
//   KeystrokeCold / GrepCold: the same with the history file (or the texts)
//                dropped from the page cache before every run
// KESTRIVON_BENCH_SEARCH sets the search text (default "xyl"),
// KESTRIVON_BENCH_CLIPS the number of generated clips (default 100,000).

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "core/history/HistorySearch.h"
#include "db/UnicodeFunctions.h"
#include "history/CHTreeCtrl.h"
#include "kit/UiThemeSetup.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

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
std::string g_textsPath;
std::string g_historyPath;
const char* kSearchText = "xyl";
CHTreeCtrl* g_list = nullptr; // with a display only
constexpr int kRuns = 60;
constexpr int kColdRuns = 10;

class ListModel : public HistorySearchHost, public ClipListSink
{
public:
    MyDataProvider* SearchProvider() override { return g_provider; }
    HistoryFilterInput SearchBoxes() override { return boxes; }
    size_t ListRowCount() override { return ids.size(); }
    int ListOldestId() override { return ids.empty() ? 0 : ids.back(); }
    void StartSearchTimer(int ms) override { timerMs = ms; }
    void StopSearchTimer() override { timerMs = -1; }
    void EnableFilterButtons(bool) override {}
    void EmptySearchBoxes() override { boxes.searchText.clear(); }
    void UpdateFilterButtonLabels() override {}
    void ReloadList(const std::vector<ClipListRow>* rows) override
    {
        if (onScreen) {
            // What the panel does: frozen while refilled, then repainted.
            g_list->Freeze();
            g_list->DeleteAllItems();
            g_provider->FillTree(*g_list, search->CurrentFilter(), search->RowLimitForQuery(), rows);
            g_list->ChangeNumberIcon();
            g_list->Thaw();
            g_list->SelectNewestItem();
            g_list->Update();
            ids.assign(g_list->GetRowCount(), 0);
            return;
        }
        ids.clear();
        titles.clear();
        g_provider->FillTree(*this, search->CurrentFilter(), search->RowLimitForQuery(), rows);
    }
    void LoadMoreItems(const std::vector<ClipListRow>* rows) override
    {
        if (rows)
            for (const ClipListRow& r : *rows)
                AddItem(r.title, r.id, r.type, r.starred, r.url);
    }
    void LogSearchError(const wxString& message) override { error = message; }
    uint64_t ConfiguredRowLimit() override { return 100; }
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString& title, int id, int, int, const wxString&) override
    {
        ids.push_back(id);
        titles.push_back(title);
    }

    HistorySearch* search = nullptr;
    bool onScreen = false;
    HistoryFilterInput boxes;
    std::vector<int> ids;
    std::vector<wxString> titles;
    int timerMs = -1;
    wxString error;
};

// Clean pages only: the files are not written while the benchmark runs.
void DropFromPageCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// arg 0: row limit; arg 1: poll interval in microseconds; arg 2: 1 into
// the list on the screen; arg 3: 1 cold (the file dropped from the page
// cache before every run).
void Keystroke(benchmark::State& state)
{
    ListModel list;
    HistorySearch search(list);
    list.search = &search;
    list.onScreen = state.range(2) != 0;
    if (list.onScreen && !g_list) {
        state.SkipWithError("no display");
        return;
    }
    search.InitRowLimit(uint64_t(state.range(0)));
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    const auto poll = std::chrono::microseconds(state.range(1));
    std::vector<double> ms;
    for (auto _ : state) {
        // Alternate the case so every run is a change of the search (LIKE
        // ignores case: the same rows).
        list.boxes.searchText = wxString::FromUTF8(kSearchText);
        if (ms.size() % 2)
            list.boxes.searchText.MakeUpper();
        search.OnSearchText(200);
        if (state.range(3))
            DropFromPageCache(g_historyPath);
        const auto t0 = std::chrono::steady_clock::now();
        search.OnTimer(); // the typing delay is over
        while (list.timerMs >= 0) {
            std::this_thread::sleep_for(poll);
            list.timerMs = -1;
            search.OnTimer();
        }
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!list.error.empty())
            state.SkipWithError("search failed");
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    state.counters["rows"] = double(list.ids.size());
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

void Grep(benchmark::State& state)
{
    const std::string countPath = g_textsPath + ".count";
    const std::string command =
        std::string("grep -c -i -F '") + kSearchText + "' '" + g_textsPath + "' > '" + countPath + "'";
    std::vector<double> ms;
    for (auto _ : state) {
        if (state.range(0))
            DropFromPageCache(g_textsPath);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            state.SkipWithError("grep failed");
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

BENCHMARK(Keystroke)->Args({100, 20000, 0, 0})->Args({0, 20000, 0, 0})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Name("KeystrokeRaw")->Args({100, 100, 0, 0})->Args({0, 100, 0, 0})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Name("KeystrokeList")->Args({100, 20000, 1, 0})->Args({0, 20000, 1, 0})->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Grep)->Arg(0)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Name("KeystrokeCold")->Args({100, 100, 0, 1})->Args({0, 100, 0, 1})->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Grep)->Name("GrepCold")->Arg(1)->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bool gui = false;
    if (std::getenv("DISPLAY")) {
        wxApp::SetInstance(new wxApp);
        gui = wxEntryStart(argc, argv);
    }
    wxInitializer wx;
    wxFrame* frame = nullptr;
    if (gui) {
        wxTheApp->CallOnInit();
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(420, 640));
        g_list = new CHTreeCtrl(frame, 11002);
        g_list->SetFont(GetInterfaceFont());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(g_list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        wxYield();
    }
    if (const char* text = std::getenv("KESTRIVON_BENCH_SEARCH"))
        kSearchText = text;
    RegisterUnicodeSqlExtension();
    historygen::Options options;
    if (const char* clips = std::getenv("KESTRIVON_BENCH_CLIPS"))
        options.clips = std::max(1, std::atoi(clips));
    const std::string path = historygen::EnsureHistoryFile(options);
    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(path), wxString())) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    g_provider = &provider;
    g_historyPath = path;
    g_textsPath = path + ".txt";
    historygen::WriteSearchTexts(provider, g_textsPath);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_provider = nullptr;
    if (gui) {
        frame->Destroy();
        wxEntryCleanup();
    }
    return 0;
}
