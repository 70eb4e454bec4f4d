// Adding captured clips to a history file: 1 KB text clips (511 UTF-16
// characters and the terminating NUL), duplicate test over the last 5,
// each clip committed on its own as in normal capture. Besides the time,
// the bytes written per clip (to the file and its journal, from
// /proc/self/io) for a few page sizes.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// wchar: bytes passed to write(); write_bytes: bytes the process made the
// kernel send to the disk.
struct IoCounters
{
    int64_t written = 0;
    int64_t toDisk = 0;
};

IoCounters ReadIoCounters()
{
    IoCounters io;
    std::ifstream f("/proc/self/io");
    std::string name;
    int64_t value = 0;
    while (f >> name >> value) {
        if (name == "wchar:")
            io.written = value;
        else if (name == "write_bytes:")
            io.toDisk = value;
    }
    return io;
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
        // The file is made at the page size asked for: a compaction gives an
        // existing file the size set before it.
        const int pageSize = int(state.range(0));
        if (!inMemory && provider.GetDatabase()->ExecuteScalar("PRAGMA page_size;") != pageSize) {
            provider.GetDatabase()->ExecuteUpdate(wxString::Format("PRAGMA page_size = %d;", pageSize));
            provider.VacuumDB();
            if (provider.GetDatabase()->ExecuteScalar("PRAGMA page_size;") != pageSize) {
                state.SkipWithError("page size not taken");
                return;
            }
        }
        DuplicateList duplicates(5, &provider);
        const IoCounters before = ReadIoCounters();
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
        const IoCounters after = ReadIoCounters();
        if (n > 0) {
            state.counters["written_per_clip"] = double(after.written - before.written) / double(n);
            state.counters["to_disk_per_clip"] = double(after.toDisk - before.toDisk) / double(n);
        }
    }
    std::filesystem::remove_all(folder);
}
// A file database with pages of the given size (the figure that matters), or
// 0: in memory, for comparison.
BENCHMARK(BM_AddNewLogEntry)->Arg(4096)->Arg(32768)->Arg(65536)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
