// How long the platform waits for a peer that does not answer: a clipboard
// owner that never sends its data, and a notification service that has
// stopped; and what an owner offering many targets costs a capture. Tests only check that the event loop keeps running meanwhile;
// the length of the wait is a timing goal and is measured here (needs a
// display: run it in the headless session).

#include "gui_bench.h"

#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/capture/ClipboardClipSource.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifications.h"
#include "platform/WindowInfo.h"

#include "support/EventWait.h"
#include "support/NotificationDaemon.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include "platform/X11.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
namespace cb = platform::clipboard;

// Open, list the formats and read the text of a hung owner (goal: about one
// second for the list, the read failing fast after it).
void HungClipboardOwner(benchmark::State& state)
{
    testsupport::Child peer({CLIP_PEER, "hang"});
    if (!peer.WaitForStderr("ready", 5s) ||
        !testsupport::PumpUntil([&] { return platform::ProcessOfWindow(cb::OwnerWindow()) == peer.Pid(); }, 5s)) {
        state.SkipWithError("the hanging owner did not take the clipboard");
        return;
    }
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        if (!cb::Open()) {
            state.SkipWithError("the clipboard did not open");
            return;
        }
        const bool listed = !cb::EnumFormats().empty();
        std::vector<std::uint8_t> data;
        const bool read = cb::GetData(cb::kUnicodeText, data);
        cb::Close();
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (listed || read)
            state.SkipWithError("the hung owner answered");
    }
    peer.Signal(SIGTERM);
    peer.Wait(5s);
}
BENCHMARK(HungClipboardOwner)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A notification shown to a stopped service, until its answer (none) is
// reported (goal: the reply time-out, kReplyTimeoutMs).
void StoppedNotificationService(benchmark::State& state)
{
    testsupport::NotificationDaemon dunst;
    if (!dunst.WaitReady()) {
        state.SkipWithError("dunst did not start");
        return;
    }
    dunst.Signal(SIGSTOP);
    platform::DesktopNotifications notifications("Kestrivon");
    for (auto _ : state) {
        std::optional<std::uint32_t> id;
        const auto start = SteadyClock::now();
        notifications.Show("Kestrivon", "stopped service", -1, [&](std::uint32_t got) { id = got; });
        testsupport::PumpUntil([&] { return id.has_value(); }, 4 * std::chrono::milliseconds(
                                                                       platform::DesktopNotifications::kReplyTimeoutMs));
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (id != 0u)
            state.SkipWithError("no time-out reported");
    }
    state.counters["goal_ms"] = platform::DesktopNotifications::kReplyTimeoutMs;
    dunst.Signal(SIGCONT);
}
BENCHMARK(StoppedNotificationService)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Capturing this program's own write of a 10 or 50 MiB text (a select-all copy):
// the GUI time of the read, through X (arg 0, what the capture did before)
// and answered from the write (arg 1), interleaved in one run.
void OwnWriteReadBack(benchmark::State& state)
{
    const bool fromWrite = state.range(0) == 1;
    const size_t bytesWanted = size_t(state.range(1)) << 20;
    const MCContentData written = [bytesWanted] {
        std::u16string text;
        text.reserve(bytesWanted / 2);
        for (int row = 0; text.size() < bytesWanted / 2 - 64; ++row) {
            const std::string line = "row " + std::to_string(row) + " some copied text of a history row\r\n";
            text.append(line.begin(), line.end());
        }
        MCContentData clip;
        std::string bytes;
        bytes.reserve(text.size() * 2 + 2);
        for (char16_t u : text) {
            bytes.push_back(char(u & 0xFF));
            bytes.push_back(char(u >> 8));
        }
        bytes.append(2, '\0');
        clip.AddFormat(std::make_shared<MCFormatData>(CF_UNICODETEXT, bytes.data(), bytes.size()));
        return clip;
    }();
    LiveOptions options;
    options.FilterOutBigTextClips = 0;   // no text gate
    options.optFilterOutBigClips = 100;  // MiB
    SetLiveOptions(&options);
    MyUserFormatFilter filter;
    filter.SetPrivacy(true);
    cb::SetOwnReadsFromWriteForTesting(fromWrite);
    for (auto _ : state) {
        {
            MyClipboardBase clipboard(nullptr, true);
            MCContentData copy = written;
            if (!copy.WriteToClipboard(clipboard, false)) {
                state.SkipWithError("write failed");
                break;
            }
        }
        MCContentData clip;
        capture::ClipboardClipSource source;
        const auto start = SteadyClock::now();
        const bool read = source.Read(&filter, clip);
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (!read || clip.formats.empty() || clip.formats.front()->GetSize() != written.formats.front()->GetSize()) {
            state.SkipWithError("the read did not give the text");
            break;
        }
    }
    cb::SetOwnReadsFromWriteForTesting(true);
    cb::ReleaseOwnership();
    SetLiveOptions(nullptr);
}
BENCHMARK(OwnWriteReadBack)->ArgNames({"from_write", "MiB"})->Args({0, 10})->Args({1, 10})->Args({0, 10})
    ->Args({1, 10})->Args({0, 50})->Args({1, 50})->UseManualTime()
    ->Iterations(3)->Unit(benchmark::kMillisecond);

// The capture's read of an owner offering a text and COUNT more targets
// (goal: under 50 ms for any owner; 10000 targets took 0.96 s and 30000
// 4.5 s when each name was looked up alone). Wall time of the read, an
// upper bound of the GUI thread's time in it.
void OwnerWithManyTargets(benchmark::State& state)
{
    testsupport::Child peer({CLIP_PEER, "many", std::to_string(state.range(0)), "many targets"});
    if (!peer.WaitForStderr("ready", 10s) ||
        !testsupport::PumpUntil([&] { return platform::ProcessOfWindow(cb::OwnerWindow()) == peer.Pid(); }, 5s)) {
        state.SkipWithError("the owner did not take the clipboard");
        return;
    }
    LiveOptions options;
    SetLiveOptions(&options);
    MyUserFormatFilter filter;
    filter.SetPrivacy(true);
    for (auto _ : state) {
        MCContentData clip;
        capture::ClipboardClipSource source;
        const auto start = SteadyClock::now();
        const bool read = source.Read(&filter, clip);
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (!read || clip.GetFormat(CF_UNICODETEXT) == nullptr) {
            state.SkipWithError("the read did not give the text");
            break;
        }
    }
    state.counters["goal_ms"] = 50;
    SetLiveOptions(nullptr);
    peer.Signal(SIGTERM);
    peer.Wait(5s);
}
BENCHMARK(OwnerWithManyTargets)->ArgName("targets")->Arg(0)->Arg(100)->Arg(10000)->Arg(30000)->UseManualTime()
    ->Iterations(5)->Unit(benchmark::kMillisecond);

// The GUI thread's requests to the X server for one capture's read of a
// small text (the program and window it came from included), from xclip
// (arg 0) and from a GTK program's titled window (arg 1), with OTHERS
// windows of other programs open. `requests` counts what the GUI thread's
// connection sent, `ms` the wall time of the read; `source_requests` what
// finding the program and window takes alone (on whichever connection it
// runs), before the read can go on.
void CaptureReadRequests(benchmark::State& state)
{
    const bool gtk = state.range(0) == 1;
    std::vector<std::unique_ptr<testsupport::Child>> others;
    for (int i = 0; i < state.range(1); ++i) {
        others.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{TEXT_PEER, "Another window " + std::to_string(i)}));
        if (!others.back()->WaitForStderr("READY", 20s)) {
            state.SkipWithError("a window did not show");
            return;
        }
    }
    testsupport::TempDir dir;
    const std::string file = dir.File("copied");
    std::ofstream(file) << "a copied text";
    testsupport::Child owner(gtk ? std::vector<std::string>{TEXT_PEER, "The Owner Window", "a copied text"}
                                 : std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", file});
    if (!testsupport::PumpUntil([&] { return platform::ProcessOfWindow(cb::OwnerWindow()) == owner.Pid(); }, 20s)) {
        state.SkipWithError("the owner did not take the clipboard");
        return;
    }
    LiveOptions options;
    SetLiveOptions(&options);
    MyUserFormatFilter filter;
    filter.SetPrivacy(true);
    Display* gui = platform::x11::MainDisplay();
    double requests = 0;
    for (auto _ : state) {
        MCContentData clip;
        capture::ClipboardClipSource source;
        const unsigned long first = XNextRequest(gui);
        const auto start = SteadyClock::now();
        const bool read = source.Read(&filter, clip);
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        requests += double(XNextRequest(gui) - first);
        if (!read || clip.GetFormat(CF_UNICODETEXT) == nullptr || clip.appname != (gtk ? "text_peer" : "xclip") ||
            (gtk && clip.apptitle != "The Owner Window")) {
            state.SkipWithError("the read did not give the text and its source");
            break;
        }
    }
    state.counters["requests"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    const unsigned long first = XNextRequest(gui);
    platform::SourceOfWindow(cb::OwnerWindow());
    state.counters["source_requests"] = double(XNextRequest(gui) - first - 1);  // less the owner's
    SetLiveOptions(nullptr);
    owner.Signal(SIGTERM);
    owner.Wait(5s);
    for (auto& other : others)
        other->Signal(SIGTERM);
}
BENCHMARK(CaptureReadRequests)->ArgNames({"gtk", "others"})->Args({0, 0})->Args({1, 0})->Args({0, 10})->Args({1, 10})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchgui::Session gui;
    if (!gui.Start(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchgui::EndToolkit();
    return 0;
}
