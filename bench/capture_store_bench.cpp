// Storing a captured clip: how long the driving (GUI) thread is held, and how
// long until the row is committed, for a 1 KB text, a 50 MB text, an
// 8000 x 8000 picture (a PNG of tens of MB) and a photo's PNG of 36 MB (whose
// bytes do not shrink any further), on a history file with the
// duplicate test over the last 5 clips. The clipboard read is left out (a
// fake source hands over the clip); what is measured is everything from the
// read on: the blob, the duplicate test and the insert.
//
// gui_ms: time spent inside the capture call and the timer callbacks it
// leaves behind (the thread that drives the capture is the GUI thread);
// stored_ms: from the capture call to the Stored answer. "repeat" cases
// capture the same clip again: it is found by the duplicate test (a program
// that reads back what it wrote itself).

#include "picture_gen.h"
#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/ClipCapture.h"
#include "core/capture/HistoryClipStore.h"
#include "support/FakeTimers.h"
#include "support/PngData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

enum Fixture { kText1KB, kText50MB, kPicture8000, kPhoto36MB };

MCContentData MakeFixture(int fixture)
{
    MCContentData clip;
    if (fixture == kPhoto36MB) {
        // 2000 x 6000 pixels of noise: as a photo, nothing in its PNG shrinks.
        std::vector<std::uint8_t> noise(std::size_t(2000) * 6000 * 3);
        std::uint32_t seed = 36;
        for (std::uint8_t& byte : noise) {
            seed = seed * 1103515245u + 12345u;
            byte = std::uint8_t(seed >> 24);
        }
        static const std::vector<std::uint8_t> png = testsupport::EncodePng(2000, 6000, noise, PNG_FORMAT_RGB);
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    } else if (fixture == kPicture8000) {
        static const std::vector<std::uint8_t> png = testsupport::EncodePng(8000, 8000, DetailedRgb(8000, 8000),
                                                                            PNG_FORMAT_RGB);
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    } else {
        const size_t bytes = fixture == kText1KB ? 1000 : 50u << 20;
        std::string text;
        text.reserve(bytes + 80);
        unsigned n = 0;
        while (text.size() < bytes)
            text += "row " + std::to_string(n++) + ": a line of a very long text clip, with words\n";
        clip.AddTextFormat(wxString::FromUTF8(text));
    }
    clip.DetermineType();
    clip.MakeDescription();
    clip.appname = "editor";
    return clip;
}

const MCContentData& Fixture(int fixture)
{
    static std::map<int, MCContentData> made;
    auto it = made.find(fixture);
    if (it == made.end())
        it = made.emplace(fixture, MakeFixture(fixture)).first;
    return it->second;
}

// The fixture with a small format of its own, so that each one is new to the
// duplicate test.
MCContentData Numbered(int fixture, uint64_t n)
{
    MCContentData clip = Fixture(fixture);
    const std::string tag = std::to_string(n);
    clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("bench-counter"), tag.data(), tag.size()));
    return clip;
}

struct Source : capture::ClipSource
{
    // Hands the clip over without a copy: a real read makes its text once.
    bool Read(MyClipboardBaseFormatFilter*, MCContentData& out) override
    {
        capture::SwapClips(out, clip);
        return true;
    }
    MCContentData clip;
};

void BM_CaptureStore(benchmark::State& state)
{
    const int fixture = int(state.range(0));
    const bool repeat = state.range(1) != 0;
    char folder[] = "/tmp/kestrivon-capture-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        MyDataProvider provider;
        if (!provider.Open(wxString(folder) + "/history.db", "")) {
            state.SkipWithError("cannot open the history database");
            return;
        }
        DuplicateList duplicates(5, &provider);
        capture::HistoryClipStore store(provider, duplicates);
        testsupport::FakeTimers timers;
        Source source;
        capture::CaptureOptions options;
        options.delayMs = 0;
        capture::ClipCapture service(source, [&] { return options; }, timers, timers.Factory());
        capture::Result last;
        bool answered = false;
        service.SetObserver([&](const capture::Result& r) {
            // Other outcomes (a large clip went to a worker, a clip waits
            // behind one) only say that the answer follows.
            if (r.outcome == capture::Outcome::Stored || r.outcome == capture::Outcome::Repeat ||
                r.outcome == capture::Outcome::Failed) {
                last = r;
                answered = true;
            }
        });
        service.SetStore(&store);

        Fixture(fixture);
        uint64_t n = 0;
        MCContentData again; // the repeat case's clip
        double guiMs = 0, storedMs = 0, worstGuiMs = 0;
        if (repeat) {
            // The clip that comes back is already stored.
            again = Numbered(fixture, n);
            source.clip = again;
            service.CaptureNow();
            while (service.IsCapturePending() || timers.AnyRunning()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                timers.Advance(1);
            }
        }
        for (auto _ : state) {
            state.PauseTiming();
            source.clip = repeat ? again : Numbered(fixture, ++n);
            answered = false;
            state.ResumeTiming();
            const auto start = SteadyClock::now();
            service.CaptureNow();
            double held = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            double worst = held;
            // Anything left for the GUI thread runs from its timers.
            while (!answered) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const auto t0 = SteadyClock::now();
                timers.Advance(1);
                const double slice = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
                held += slice;
                worst = std::max(worst, slice);
            }
            storedMs += std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            guiMs += held;
            worstGuiMs = std::max(worstGuiMs, worst);
            const capture::Outcome expected = repeat ? capture::Outcome::Repeat : capture::Outcome::Stored;
            if (last.outcome != expected) {
                state.SkipWithError("unexpected outcome");
                break;
            }
        }
        const double runs = double(std::max<int64_t>(state.iterations(), 1));
        state.counters["gui_ms"] = guiMs / runs;
        state.counters["longest_gui_slice_ms"] = worstGuiMs;
        state.counters["stored_ms"] = storedMs / runs;
        service.SetStore(nullptr);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CaptureStore)
    ->ArgNames({"fixture", "repeat"})
    ->Args({kText1KB, 0})
    ->Args({kText50MB, 0})
    ->Args({kText50MB, 1})
    ->Args({kPicture8000, 0})
    ->Args({kPicture8000, 1})
    ->Args({kPhoto36MB, 0})
    ->Args({kPhoto36MB, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The clip's blob alone (serialised and compressed, as the writer makes it
// before its insert): where a large clip's time goes.
void BM_ClipBlob(benchmark::State& state)
{
    const MCContentData& clip = Fixture(int(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::unique_ptr<ClipBlobOutputStream> blob = SerializeCompressedClip(clip, 1000000000);
        if (!blob) {
            state.SkipWithError("no blob");
            break;
        }
        bytes = blob->GetBytesLength();
    }
    state.counters["blob_bytes"] = double(bytes);
}
BENCHMARK(BM_ClipBlob)
    ->ArgNames({"fixture"})
    ->Arg(kText50MB)
    ->Arg(kPicture8000)
    ->Arg(kPhoto36MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
