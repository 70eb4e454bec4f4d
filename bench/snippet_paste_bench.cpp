// Enter on a snippet to the text arriving in a GTK window of another process
// (text_peer), side by side with the history tab's paste of the same text in
// the same run (run it inside scripts/headless-session). The snippet goes the
// whole way a user's Enter takes: the tree's activation queues the paste
// command, the item expands its macros, the paste engine writes the
// clipboard, waits the paste delay, sends the keystroke and waits for the
// peer's read. Times end at the peer's own CLOCK_MONOTONIC stamp.
// arg 0: the paste delay ("/Options/Sleep") in ms.

#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/shell/SyntheticInput.h"
#include "db/UnicodeFunctions.h"
#include "gui/FakeTabHost.h"
#include "tabs/HistoryPasteHost.h"
#include "platform/Clipboard.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "shell/TabFactory.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "support/Process.h"
#include "core/program/ConfigFile.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// CLOCK_MONOTONIC is shared by the processes of one machine, so a value from here can be
// subtracted from a stamp the peer took.
int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Two lowercase digits for a byte, so "ä" (bytes c3 a4) becomes "c3a4". Line breaks in the text
// become digits too and cannot be confused with the line breaks of the peer's log.
std::string Hex(const std::string& utf8)
{
    std::string out;
    char buf[3];
    // Unsigned matters: a signed char of c3 would be widened to a negative int and print as
    // ffffffc3.
    for (unsigned char c : utf8) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Handles this process's events for at least the given time. The 1 ms sleep keeps the loop from
// spinning.
void Pump(int ms)
{
    const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < end) {
        // The argument true makes a nested Yield return quietly instead of raising an assertion.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Takes a copy because it sorts. The rank is rounded to the nearest: for 30 values, p = 0.5 gives
// 0.5 * 29 + 0.5 = 15, the 16th smallest, and p = 0.99 gives 29.21, cut to 29, the largest. The
// vector must not be empty, or size() - 1 would wrap around; Report checks that first.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A peer window with the keyboard.
struct Peer
{
    explicit Peer(const char* title) : child({TEXT_PEER, title}) {}
    // Waits up to 10 s for the child to print its window number, then up to 5 s for that window to
    // get the keyboard. False means that one of the two did not happen, and the benchmarks then
    // skip themselves.
    bool Start()
    {
        const auto ready = SteadyClock::now() + std::chrono::seconds(10);
        while (!child.WaitForStderr("READY ", std::chrono::milliseconds(20)) && SteadyClock::now() < ready)
            Pump(5);
        const std::string& err = child.StderrSoFar();
        const size_t at = err.find("READY ");
        if (at == std::string::npos)
            return false;
        // "READY " is 6 characters long, and stoul stops at the first character that is not a
        // digit.
        const platform::WindowId window = platform::WindowId(std::stoul(err.substr(at + 6)));
        const auto focused = SteadyClock::now() + std::chrono::seconds(5);
        // Activation is a request that takes effect later, if at all, so it is repeated until the
        // foreground window belongs to the peer. The comparison uses top-level windows because the
        // focus may sit on an inner window.
        while (platform::TopLevelWindow(platform::ForegroundWindow()) != window && SteadyClock::now() < focused) {
            platform::ActivateWindow(window);
            Pump(20);
        }
        return platform::TopLevelWindow(platform::ForegroundWindow()) == window;
    }
    // The arrival stamp of the peer's whole text `shown`, in ns; -1 when it
    // did not arrive in 5 s.
    int64_t WaitFor(const std::string& shown)
    {
        // The line break after the digits makes the match exact. The expected text grows with each
        // paste, so an earlier text is the beginning of a later one and would otherwise match
        // inside its line.
        const std::string needle = "TEXT " + Hex(shown) + "\nAT ";
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        // The pump between the polls lets this process do its own part of the paste; a queued
        // paste command would not run while it only waited for the child.
        while (!child.WaitForStderr(needle, std::chrono::milliseconds(20)) && SteadyClock::now() < deadline)
            Pump(5);
        const std::string& log = child.StderrSoFar();
        // The search starts at the beginning of the whole log. That finds the right stamp because
        // callers lengthen the text before a paste, so no needle repeats an earlier one.
        const size_t hit = log.find(needle);
        return hit == std::string::npos ? -1 : std::stoll(log.substr(hit + needle.size()));
    }
    // Runs before the member child is destroyed, so there is still a process object to signal.
    ~Peer() { child.Signal(SIGTERM); }
    testsupport::Child child;
};

void Report(benchmark::State& state, const std::vector<double>& ms)
{
    if (ms.empty())
        return;
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    // The configured delay is taken off to show the cost of the work around it: a median of 212 ms
    // with a delay of 200 ms gives 12.
    state.counters["beyond_delay_p50_ms"] = Percentile(ms, 0.5) - double(state.range(0));
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

// Mixes one-, two- and three-byte UTF-8 characters: 19 bytes, so 38 hex digits in the peer's log.
// The space at the end separates the repeated pastes.
const wxString kText = wxString::FromUTF8("snippet äöü ✓ ");

// Stores one clip in a fresh history database and pastes that same entry in each run. The
// database, the peer and the paster are set up outside the timed part.
void HistoryPaste(benchmark::State& state)
{
    RegisterUnicodeSqlExtension();
    const wxString dbPath = wxFileName::CreateTempFileName("snippet-paste-bench");
    // CreateTempFileName leaves an empty file behind; it is removed so that Open starts without
    // one.
    wxRemoveFile(dbPath);
    MyDataProvider provider;
    if (!provider.Open(dbPath, wxString())) {
        state.SkipWithError("cannot open the history");
        return;
    }
    DuplicateList none(0, &provider);
    MCContentData clip;
    clip.AddTextFormat(kText);
    clip.type = ClipTypeText;
    clip.description = clip.title = "clip";
    const int id = provider.AddNewLogEntry(clip, &none, false);

    Peer peer("history paste peer");
    if (!peer.Start()) {
        state.SkipWithError("no peer window");
        return;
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
    std::string shown;
    std::vector<double> ms;
    for (auto _ : state) {
        // The peer's text adds up from run to run, so the expected text is extended before the
        // paste.
        shown += kText.utf8_string();
        const int64_t t0 = MonotonicNs();
        paster.PasteSelection({}, id, false, false, {});
        const int64_t arrived = peer.WaitFor(shown);
        if (arrived < 0) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        const double t = double(arrived - t0) / 1e6;
        // SetIterationTime wants seconds while the series is in milliseconds: 12,500,000 ns is
        // 12.5 ms, passed on as 0.0125.
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
    }
    Report(state, ms);
    provider.Close();
    wxRemoveFile(dbPath);
}

// The window around the tab: the real keystroke, every format kept.
class DesktopTabHost : public FakeTabHost
{
public:
    void SendPasteKeystroke() override { shell::SendPasteKeystroke(false); }
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return &filter; }
    MyUserFormatFilter filter;
};

void SnippetEnter(benchmark::State& state)
{
    const wxString folder = wxFileName::CreateTempFileName("snippet-enter-bench");
    // The temporary name exists as a file, which has to go before a directory can take its place.
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0700);
    delete wxConfigBase::Set(OpenConfigFile(folder + "/bench.cfg").release());
    DesktopTabHost host;
    host.databasePath = folder + "/snippets.sdb";
    host.live.Sleep = int(state.range(0));
    host.live.CollapseTreeAfterPasting = false;
    host.live.PastingClipIsDefaultAction = true;
    // The options live in the local host and are passed by address, so the pointer is withdrawn
    // before this function returns.
    SetLiveOptions(&host.live);
    // The tab is never shown: the peer keeps the keyboard.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Snippets");
    auto* tab = dynamic_cast<SNFrame*>(CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/1", wxID_ANY, host));
    tab->StartWork();
    SNDataPtr item = CreateSnippetData(SNT_TEXT);
    item->name = "bench";
    // The expected text is kText alone. If the macro were not expanded, the peer's text would
    // differ and the run would end as not arrived.
    item->data = kText + "{{REMARK not pasted}}";
    item->pid = 0;
    item->pos = 1;
    tab->GetProvider()->SaveSnippetData(item);
    tab->ClearFilter();
    SNTreeCtrl* tree = tab->GetSnTree();
    const wxTreeItemId row = tree->FindItemById(item->id);
    tree->SetFocusedItem(row);

    {
        // The inner block ends the peer before the tab, the clipboard and the settings are taken
        // down.
        Peer peer("snippet enter peer");
        if (!peer.Start()) {
            state.SkipWithError("no peer window");
        } else {
            std::string shown;
            std::vector<double> ms;
            for (auto _ : state) {
                shown += kText.utf8_string();
                const int64_t t0 = MonotonicNs();
                // What Enter on the focused row does: an activation of it.
                wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree->GetId());
                activated.SetEventObject(tree);
                activated.SetItem(row);
                // Handed straight to the tab's handler, so the tree needs no keyboard focus and
                // the peer can keep it.
                tab->GetEventHandler()->ProcessEvent(activated);
                const int64_t arrived = peer.WaitFor(shown);
                if (arrived < 0) {
                    state.SkipWithError("the text did not arrive");
                    break;
                }
                const double t = double(arrived - t0) / 1e6;
                state.SetIterationTime(t / 1000);
                ms.push_back(t);
            }
            Report(state, ms);
        }
    }
    frame->Destroy();
    // The frame is deleted during these 50 ms, while the host, live options and configuration it
    // was built with are still in place. The steps below then remove those, with the folder last.
    Pump(50);
    platform::clipboard::ReleaseOwnership();
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// With manual time, the figures come from SetIterationTime and leave out the polling after the
// arrival. The argument 0 shows the same way without a delay.
BENCHMARK(HistoryPaste)->Arg(200)->Arg(0)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SnippetEnter)->Arg(200)->Arg(0)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argv before the toolkit reads the rest.
    benchmark::Initialize(&argc, argv);
    // The application object has to be set first, because wxEntryStart makes one of its own when
    // it finds none.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    {
        // The loop is made active but not run: Yield works on the active loop and would handle
        // nothing without one. It goes out of scope before the toolkit is shut down.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
