// Paste latency of the history tab's paste engine on the desktop (run it
// inside scripts/headless-session): a stored clip pasted into a GTK window
// of another process (text_peer), from the start of the paste to the text
// arriving there (the peer's own CLOCK_MONOTONIC stamp of the change).
// arg 0: the paste delay ("/Options/Sleep") in ms; "beyond_delay_ms" is the
// time minus that delay (the engine waits it once before the keystroke).

#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "tabs/HistoryPasteHost.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "support/Process.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <csignal>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads the clock the peer stamps its changes with. CLOCK_MONOTONIC is shared by the processes of
// one machine, so the two readings can be subtracted.
int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Two lowercase digits per UTF-8 byte, so "é" gives "c3a9". The loop variable is unsigned because
// a negative char would be widened and print as "ffffffc3".
std::string Hex(const std::string& utf8)
{
    std::string out;
    char buf[3];
    for (unsigned char c : utf8) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Keeps this process's event loop turning while it waits: a GTK program hands over its clipboard
// data from that loop, so a plain sleep would hold up the paste.
void Pump(int ms)
{
    const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Nearest-rank pick from a sorted copy, so the caller's order stays. With 30 values, p 0.5 gives
// index 15 (14.5 + 0.5) and p 0.99 gives index 29, the slowest paste. The list must not be empty.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void PasteToPeer(benchmark::State& state)
{
    RegisterUnicodeSqlExtension();
    const wxString dbPath = wxFileName::CreateTempFileName("paste-bench");
    // CreateTempFileName leaves an empty file behind; only its name is wanted.
    wxRemoveFile(dbPath);
    MyDataProvider provider;
    if (!provider.Open(dbPath, wxString())) {
        state.SkipWithError("cannot open the history");
        return;
    }
    DuplicateList none(0, &provider);
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) {
        MCContentData clip;
        clip.AddTextFormat(wxString::Format(wxString::FromUTF8("clip %d: äöü ✓ "), i));
        clip.type = ClipTypeText;
        clip.description = clip.title = wxString::Format("clip %d", i);
        ids.push_back(provider.AddNewLogEntry(clip, &none, false));
    }

    testsupport::Child peer({TEXT_PEER, "paste bench peer"});
    const auto ready = SteadyClock::now() + std::chrono::seconds(10);
    while (!peer.WaitForStderr("READY ", std::chrono::milliseconds(20)) && SteadyClock::now() < ready)
        Pump(5);
    const std::string& err = peer.StderrSoFar();
    const size_t at = err.find("READY ");
    if (at == std::string::npos) {
        state.SkipWithError("no peer window");
        return;
    }
    const platform::WindowId window = platform::WindowId(std::stoul(err.substr(at + 6)));
    // Activation is asked for again every 20 ms until the peer is in front. Running out of time is
    // not an error here: a paste that lands elsewhere ends at the arrival check below.
    const auto focused = SteadyClock::now() + std::chrono::seconds(5);
    while (platform::TopLevelWindow(platform::ForegroundWindow()) != window && SteadyClock::now() < focused) {
        platform::ActivateWindow(window);
        Pump(20);
    }

    MyPlaintTextFormatFilter plain;
    MyClipboardBaseFormatFilter capture;
    HistoryPasteHost host;
    host.SetProvider(&provider);
    host.SetPlainTextFilter(&plain);
    host.SetCaptureFilter(&capture);
    PasteOptions options;
    options.pasteDelayMs = int(state.range(0));
    HistoryPaster paster(host, options);

    // Everything pasted so far, since the peer's text grows with each paste.
    std::string shown;
    std::vector<double> ms;
    size_t n = 0;
    for (auto _ : state) {
        const int id = ids[n++ % ids.size()];
        const MCContentDataBasePtr clip = provider.GetClipboardContentDataBase(id, true);
        shown += GetClipText(*clip).utf8_string();
        // The peer's whole text must match, from "TEXT " to the line break. As it grows each time,
        // a report of an earlier paste or of half a paste cannot match.
        const std::string needle = "TEXT " + Hex(shown) + "\nAT ";
        // Taken after the clip is read and the needle built, so neither is measured.
        const int64_t t0 = MonotonicNs();
        paster.PasteSelection({}, id, false, false, {});
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        while (!peer.WaitForStderr(needle, std::chrono::milliseconds(20)) && SteadyClock::now() < deadline)
            Pump(5);
        const std::string& log = peer.StderrSoFar();
        const size_t hit = log.find(needle);
        if (hit == std::string::npos) {
            state.SkipWithError("the text did not arrive");
            // Leaves only the loop, so the peer is still stopped and the database file removed.
            break;
        }
        const int64_t arrived = std::stoll(log.substr(hit + needle.size()));
        // Nanoseconds to milliseconds; SetIterationTime wants seconds. An arrival 215,000,000 ns
        // after t0 is 215 ms, or 0.215 s, and 15 ms beyond a delay of 200.
        const double t = double(arrived - t0) / 1e6;
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    if (!ms.empty()) {
        state.counters["p50_ms"] = Percentile(ms, 0.5);
        state.counters["beyond_delay_p50_ms"] = Percentile(ms, 0.5) - double(state.range(0));
        state.counters["p99_ms"] = Percentile(ms, 0.99);
    }
    peer.Signal(SIGTERM);
    provider.Close();
    wxRemoveFile(dbPath);
}

// The fixed count keeps the library from calling the function repeatedly to find one, which would
// start a new peer each time.
BENCHMARK(PasteToPeer)->Arg(200)->Arg(0)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Runs first to take the benchmark flags out of argv before the toolkit parses it.
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    {
        // Active but never run: Pump dispatches through it. The block ends its life before the
        // toolkit is shut down.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
