// Adding captured clips to a history file: 1 KB text clips (511 UTF-16
// characters and the terminating NUL), duplicate test over the last 5,
// each clip committed on its own as in normal capture.

#include "core/ClipData.h"
#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

MCContentData KilobyteClip(uint64_t n, std::mt19937& rng)
{
    wxString text = wxString::Format("%llu ", static_cast<unsigned long long>(n));
    while (text.length() < 511)
        text += wxUniChar('a' + rng() % 26);
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.type = ClipTypeText;
    clip.DetermineType();
    clip.MakeDescription();
    clip.appname = "editor";
    clip.apptitle = "notes.txt - editor";
    return clip;
}

void BM_AddNewLogEntry(benchmark::State& state)
{
    char folder[] = "/tmp/kestrivon-insert-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const bool inMemory = state.range(0) == 0;
    {
        MyDataProvider provider;
        if (!provider.Open(inMemory ? wxString(":memory:") : wxString(folder) + "/history.db", "")) {
            state.SkipWithError("cannot open the history database");
            return;
        }
        DuplicateList duplicates(5, &provider);
        std::mt19937 rng(7);
        uint64_t n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const MCContentData clip = KilobyteClip(n++, rng);
            state.ResumeTiming();
            if (provider.AddNewLogEntry(clip, &duplicates, true) < 0) {
                state.SkipWithError("insert failed");
                break;
            }
        }
        state.SetItemsProcessed(int64_t(n));
    }
    std::filesystem::remove_all(folder);
}
// 1: file database (the figure that matters), 0: in memory, for comparison.
BENCHMARK(BM_AddNewLogEntry)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
