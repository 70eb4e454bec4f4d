// Select-all in the history tab on a list of 50,000 rows (the view "All"),
// as GUI time: Ctrl+A, then the selected clips copied to the clipboard
// (their rows found, their texts joined by a worker, the clipboard written,
// the copied rows highlighted) and pasted (the same, then the paste
// keystroke into a window of another program that reads the clipboard, as
// an editor would: tests/peers/ReadPeer.cpp). Goal: each under 1 s of GUI
// time. copy_gui_ms / paste_gui_ms: the time the thread spent handling
// events from the command until the paste is over (an idle loop sleeps,
// which does not count); longest_stall_ms: the longest stretch in which the
// loop was not served (one handler, or a wait inside one); until_done_ms:
// the wall time until the clipboard holds the text (copy) or the paste is
// over (paste); target_reads: the reads the peer made (one a paste; 0 means
// the keystroke missed it and the paste waited out its bound). Needs a
// display: run it inside scripts/headless-session. KESTRIVON_BENCH_ROWS
// changes the row count. The tab's menu bar and toolbar are on the frame as
// in the program; list_paints counts the list's paint events during a copy
// or paste, and menu_open_ms is what opening the Labels and Clip menus
// costs with every row selected (their update-UI handlers).

#include "gui_bench.h"
#include "history_gen.h"

#include "core/options/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/history/HistorySearch.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryViews.h"
#include "history/HistoryPasting.h"
#include "kit/UiThemeSetup.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#ifdef READ_PEER
#include "support/Process.h"
#include "core/program/ConfigFile.h"
#endif

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The protected key path of the tab, as Ctrl+A reaches it.
class BenchTab : public CHFrame
{
public:
    BenchTab(wxWindow* parent, const wxString& group) : CHFrame(parent, group) {}
    void SelectAll() { SelectAllRows(); }
};

BenchTab* g_tab = nullptr;
int g_rows = 50000;
#ifdef READ_PEER
std::unique_ptr<testsupport::Child> g_peer;
platform::WindowId g_peerWindow = 0;
#endif

// The main window hands menu and update-UI events to its current tab.
class BenchFrame : public wxFrame
{
public:
    using wxFrame::wxFrame;
    bool TryAfter(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (g_tab && !m_forwarding && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI)) {
            m_forwarding = true;
            g_tab->GetEventHandler()->ProcessEventLocally(event);
            m_forwarding = false;
            return true;
        }
        return wxFrame::TryAfter(event);
    }

private:
    bool m_forwarding = false;
};

BenchFrame* g_frame = nullptr;
size_t g_listPaints = 0;

void Pump()
{
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

double Ms(SteadyClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// A paste that runs on in the event loop after the command returned; a
// build whose paste ends inside the command has none.
template <class Tab>
bool PasteRunning(Tab* tab)
{
    if constexpr (requires { tab->IsPasting(); })
        return tab->IsPasting();
    else
        return false;
}

int PeerReads()
{
#ifdef READ_PEER
    if (!g_peer)
        return 0;
    g_peer->WaitForStderr("\x01", std::chrono::milliseconds(1));
    const std::string& err = g_peer->StderrSoFar();
    int reads = 0;
    for (size_t at = err.find("READ "); at != std::string::npos; at = err.find("READ ", at + 1))
        reads += err.compare(at, 7, "READ -1") != 0;
    return reads;
#else
    return 0;
#endif
}

// The peer's last report of a read ("READ <bytes>").
std::string LastPeerRead()
{
#ifdef READ_PEER
    if (!g_peer)
        return {};
    g_peer->WaitForStderr("\x01", std::chrono::milliseconds(1));
    const std::string& err = g_peer->StderrSoFar();
    const size_t at = err.rfind("READ ");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
#else
    return {};
#endif
}

// The peer holds the keyboard, as the window a paste goes to would.
void FocusPeer()
{
#ifdef READ_PEER
    const auto until = SteadyClock::now() + std::chrono::seconds(5);
    while (g_peerWindow && platform::TopLevelWindow(platform::ForegroundWindow()) != g_peerWindow &&
           SteadyClock::now() < until) {
        platform::ActivateWindow(g_peerWindow);
        const auto step = SteadyClock::now() + std::chrono::milliseconds(50);
        while (SteadyClock::now() < step) {
            Pump();
            wxMilliSleep(2);
        }
    }
#endif
}

// arg 0: 0 copy, 1 paste (Enter).
void SelectAllThen(benchmark::State& state)
{
    CHTreeCtrl* list = g_tab->GetList();
    const bool paste = state.range(0) == 1;
    double selectMs = 0, actionMs = 0, doneMs = 0, stallMs = 0, menuMs = 0;
    size_t paints = 0;
    int runs = 0;
    SteadyClock::time_point longestAt, longestEnd;
    int longestDispatches = 0;
    const int readsBefore = PeerReads();
    for (auto _ : state) {
        list->UnselectAll();
        list->SelectNewestItem();
        Pump();
        if (paste)
            FocusPeer();
        const auto t0 = SteadyClock::now();
        g_tab->SelectAll();
        Pump();
        const double s = Ms(t0);
        const size_t paintsBefore = g_listPaints;
        const auto t1 = SteadyClock::now();
        if (paste)
            g_tab->Pasting().PasteSelection(false);
        else
            g_tab->Pasting().CopySelection(false);
        Pump();
        // GUI time: the call and every event handled until the clipboard
        // holds the joined text and the paste is over; the worker's
        // reading and the loop's sleeping in between are not.
        double a = Ms(t1);
        double longest = a;
        longestAt = t1;
        longestEnd = SteadyClock::now();
        longestDispatches = 0;
        while ((g_tab->Pasting().IsJoinRunning() || PasteRunning(g_tab)) && Ms(t1) < 600000) {
            wxMilliSleep(1);
            // Only what the loop hands out counts; an idle loop sleeps.
            const auto t2 = SteadyClock::now();
            bool any = wxTheApp->HasPendingEvents();
            wxTheApp->ProcessPendingEvents();
            int dispatches = 0;
            while (wxTheApp->Pending()) {
                wxTheApp->Dispatch();
                any = true;
                ++dispatches;
            }
            if (any)
                wxTheApp->ProcessIdle();
            const double d = Ms(t2);
            a += d;
            if (d > longest) {
                longest = d;
                longestAt = t2;
                longestEnd = SteadyClock::now();
                longestDispatches = dispatches;
            }
        }
        if (std::getenv("KESTRIVON_BENCH_STAMPS"))
            fprintf(stderr, "STALL %.6f %.6f ms=%.1f dispatches=%d %s\n",
                    std::chrono::duration<double>(longestAt.time_since_epoch()).count(),
                    std::chrono::duration<double>(longestEnd.time_since_epoch()).count(), longest,
                    longestDispatches, LastPeerRead().c_str());
        const double done = Ms(t1);
        paints += g_listPaints - paintsBefore;
        // A menu of the bar runs its update-UI handlers when it opens.
        const auto t3 = SteadyClock::now();
        if (wxMenuBar* bar = g_frame->GetMenuBar())
            for (size_t i = 0; i < bar->GetMenuCount(); ++i)
                if (bar->GetMenuLabelText(i) == "Labels" || bar->GetMenuLabelText(i) == "Clip")
                    g_frame->DoMenuUpdates(bar->GetMenu(i));
        menuMs += Ms(t3);
        state.SetIterationTime((s + a) / 1000);
        selectMs += s;
        actionMs += a;
        doneMs += done;
        stallMs = std::max(stallMs, longest);
        ++runs;
        if (list->GetSelectedCount() != size_t(g_rows))
            state.SkipWithError("not every row was selected");
    }
    state.counters["rows"] = double(list->GetRowCount());
    state.counters["select_all_ms"] = selectMs / runs;
    state.counters[paste ? "paste_gui_ms" : "copy_gui_ms"] = actionMs / runs;
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["until_done_ms"] = doneMs / runs;
    if (paste)
        state.counters["target_reads"] = PeerReads() - readsBefore;
    state.counters["list_paints"] = double(paints) / runs;
    state.counters["menu_open_ms"] = menuMs / runs;
}
BENCHMARK(SelectAllThen)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* rows = std::getenv("KESTRIVON_BENCH_ROWS"))
        g_rows = std::max(1, std::atoi(rows));
    benchgui::Session gui;
    if (!gui.Start(argc, argv))
        return 1;
    RegisterUnicodeSqlExtension();

    historygen::Options options;
    options.clips = g_rows;
    const std::string source = historygen::EnsureHistoryFile(options);
    // The tab writes to its history: work on a copy.
    const wxString path = wxFileName::CreateTempFileName("selectall-bench");
    if (!wxCopyFile(wxString::FromUTF8(source), path)) {
        fprintf(stderr, "cannot copy %s\n", source.c_str());
        return 1;
    }
    const wxString cfgPath = path + ".cfg";
    wxConfigBase* config = OpenConfigFile(cfgPath).release();
    delete wxConfigBase::Set(config);
    config->Write("/Tab/1/type", 1);
    config->Write("/Tab/1/DBPath", path);
    config->Write("/Options/Sleep", 0);
    LiveOptions live;
    live.MonitorClipBoard = false;
    live.PastedItemsHighlightStyle = 1;
    SetLiveOptions(&live);

    g_frame = new BenchFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(480, 640));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    g_frame->SetSizer(sizer);
    g_tab = new BenchTab(g_frame, "/Tab/1");
    sizer->Add(g_tab, 1, wxEXPAND);
    g_tab->ApplyInterfaceSettings(false);
    g_tab->StartWork();
    g_tab->GetList()->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
        ++g_listPaints;
        event.Skip();
    });
    g_frame->Show();
    g_tab->ActivatePanel(true);
    g_tab->Views().SetClipCount(historycmd::ClipCountAll);
    const auto t0 = SteadyClock::now();
    while (g_tab->GetList()->GetRowCount() < size_t(g_rows) && Ms(t0) < 120000) {
        Pump();
        wxMilliSleep(5);
    }
    fprintf(stderr, "%zu rows in the list\n", g_tab->GetList()->GetRowCount());
    if (g_tab->GetList()->GetRowCount() < size_t(g_rows))
        return 1;
    // One starred clip among them: "Remove star" and "Remove label" then
    // have something to offer when the menus open.
    g_tab->GetList()->SelectNewestItem();
    wxCommandEvent star(wxEVT_MENU, historycmd::AddStar);
    g_tab->GetEventHandler()->ProcessEvent(star);
    Pump();
#ifdef READ_PEER
    g_peer = std::make_unique<testsupport::Child>(std::vector<std::string>{READ_PEER, "select-all paste target"});
    for (const auto until = SteadyClock::now() + std::chrono::seconds(10);
         !g_peer->WaitForStderr("READY ", std::chrono::milliseconds(20)) && SteadyClock::now() < until;)
        Pump();
    if (const size_t at = g_peer->StderrSoFar().find("READY "); at != std::string::npos)
        g_peerWindow = platform::WindowId(std::stoul(g_peer->StderrSoFar().substr(at + 6)));
    if (!g_peerWindow)
        fprintf(stderr, "no paste target: the paste waits out its bound\n");
#endif
    benchmark::RunSpecifiedBenchmarks();
#ifdef READ_PEER
    if (g_peer)
        g_peer->Signal(SIGTERM);
    g_peer.reset();
#endif
    g_frame->Destroy();
    Pump();
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxRemoveFile(path);
    wxRemoveFile(cfgPath);
    benchgui::EndToolkit();
    return 0;
}
