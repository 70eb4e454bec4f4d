// Clips copied at every moment of another program's hold on the history
// file (no display). Another connection takes the file again and again, each
// time for a different span around the writer's own wait for a lock (given up
// after kWorkerBusyMs, tried again every kBusyRetryMs), while clips are copied
// during the hold and just after its release, with a 20 ms capture delay. The
// capture's timers run at the real clock's pace in a loop of the main thread
// that stands for the event loop.
//
// Prints copied, stored, lost_or_reordered (rows that differ from the copies
// in the order copied) and the run's length; exits 1 when a clip was lost,
// stored twice or out of order. A soak of about a minute a round set: it
// lives here rather than among the tests because it turns a real-time loop.
//
//     build/bench/bench_capture_hold_stress [rounds]

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"
#include "core/capture/ClipCapture.h"
#include "core/capture/HistoryClipStore.h"
#include "support/FakeTimers.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Source : capture::ClipSource
{
    bool Read(MyClipboardBaseFormatFilter*, MCContentData& clip) override
    {
        clip = MCContentData();
        clip.AddTextFormat(text);
        clip.DetermineType();
        clip.MakeDescription();
        return true;
    }
    wxString text;
};

std::vector<wxString> Rows(MyDataProvider& provider)
{
    std::vector<wxString> rows;
    auto rs = provider.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id DESC");
    while (rs.NextRow())
        rows.push_back(rs.GetString(0));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrivon-hold-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "history.db").string();

    int failures = 0;
    {
        MyDataProvider provider;
        if (!provider.Open(file, wxString())) {
            std::fprintf(stderr, "history not opened\n");
            return 1;
        }
        DuplicateList duplicates(5, &provider);
        capture::HistoryClipStore store(provider, duplicates, 0);
        testsupport::FakeTimers timers;
        Source source;
        capture::CaptureOptions options;
        options.delayMs = 20;
        int stored = 0;
        capture::ClipCapture service(source, [&] { return options; }, timers, timers.Factory());
        service.SetObserver([&](const capture::Result& r) { stored += r.outcome == capture::Outcome::Stored; });
        service.SetStore(&store);

        const SteadyClock::time_point start = SteadyClock::now();
        const auto elapsed = [&] {
            return std::uint32_t(
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
        };
        // The loop turns for `ms`; the pause leaves the core to the writer.
        const auto run = [&](std::uint32_t ms) {
            for (const std::uint32_t until = elapsed() + ms; elapsed() < until;) {
                timers.AdvanceTo(elapsed());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            timers.AdvanceTo(elapsed());
        };
        wxSQLite3::Database other;
        other.Open(file);
        other.SetBusyTimeout(10000);

        const int busyMs = history::kWorkerBusyMs;
        const int retryMs = capture::ClipWriter::kBusyRetryMs;
        // Shorter than the writer's wait, just past it, past it and one
        // retry, and in between.
        const std::vector<int> holds = {300, busyMs - 20, busyMs + 40, busyMs + retryMs / 2, busyMs + retryMs + 30,
                                        busyMs + 2 * retryMs - 10, 2 * busyMs + retryMs + 50};
        std::vector<wxString> copied; // newest first
        std::uint32_t seed = 7;
        const auto next = [&](int below) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % std::uint32_t(below));
        };
        // Copies closer than the capture delay are one capture of the newest.
        std::uint32_t lastCopy = 0;
        const auto copy = [&] {
            if (elapsed() < lastCopy + std::uint32_t(options.delayMs) + 10)
                run(lastCopy + std::uint32_t(options.delayMs) + 10 - elapsed());
            lastCopy = elapsed();
            copied.insert(copied.begin(), wxString::Format("copy %zu", copied.size() + 1));
            source.text = copied.front();
            service.OnChange(false);
        };
        for (int round = 0; round < rounds; ++round)
            for (const int hold : holds) {
                copy();
                run(std::uint32_t(next(60)));
                other.ExecuteUpdate("BEGIN EXCLUSIVE");
                const std::uint32_t held = elapsed();
                const auto runTo = [&](int at) {
                    run(std::uint32_t(std::max<int>(0, int(held) + at - int(elapsed()))));
                };
                for (int at = next(200); at < hold; at += 150 + next(350)) {
                    runTo(at);
                    copy();
                }
                runTo(hold);
                other.ExecuteUpdate("COMMIT");
                // Copies just after the release, as the kept clips go in.
                for (int i = 0; i < 3; ++i) {
                    run(std::uint32_t(next(40)));
                    copy();
                }
                run(std::uint32_t(next(150)));
            }
        const std::uint32_t settleUntil = elapsed() + 30000;
        while (elapsed() < settleUntil &&
               (service.IsWritingClip() || service.KeptForBusyDatabase() != 0 || service.IsCapturePending()))
            run(5);
        const std::vector<wxString> rows = Rows(provider);
        int differ = int(std::max(rows.size(), copied.size()) - std::min(rows.size(), copied.size()));
        for (std::size_t i = 0; i < std::min(rows.size(), copied.size()); ++i)
            differ += rows[i] != copied[i];
        std::printf("copied %zu stored %d rows %zu lost_or_reordered %d run_ms %u\n", copied.size(), stored,
                    rows.size(), differ, elapsed());
        failures = differ + std::abs(stored - int(copied.size()));
        service.SetStore(nullptr);
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
