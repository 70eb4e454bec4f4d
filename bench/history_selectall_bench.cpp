// Select-all in the history tab on a list of 50,000 rows (the view "All"),
// as GUI time: Ctrl+A, then the selected clips copied to the clipboard
// (their rows found, their texts joined by a worker, the clipboard written,
// the copied rows highlighted) and pasted (the same; no window takes the
// keystroke). Goal: each under 1 s of GUI time; until_written_ms is the
// wall time until the clipboard holds the text. The tab's menu bar and
// toolbar are on the frame as in the program; list_paints counts the
// list's paint events during a copy or paste, and menu_open_ms is what
// opening the Labels and Clip menus costs with every row selected (their
// update-UI handlers). The paste's GUI time holds
// the paste sequence's waits in the event loop (for the keyboard, then up to
// a second for a target that never reads here), which do not grow with the
// rows. Needs a display: run it inside
// scripts/headless-session. KESTRIVON_BENCH_ROWS changes the row count.

#include "gui_bench.h"
#include "history_gen.h"

#include "core/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/history/HistorySearch.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/UiThemeSetup.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// The protected key path of the tab, as Ctrl+A reaches it.
class BenchTab : public CHFrame
{
public:
    BenchTab(wxWindow* parent, const wxString& group) : CHFrame(parent, group) {}
    void SelectAll() { SelectAllRows(); }
};

BenchTab* g_tab = nullptr;
int g_rows = 50000;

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

double Ms(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// arg 0: 0 copy, 1 paste (Enter).
void SelectAllThen(benchmark::State& state)
{
    CHTreeCtrl* list = g_tab->GetList();
    double selectMs = 0, actionMs = 0, doneMs = 0, menuMs = 0;
    size_t paints = 0;
    int runs = 0;
    for (auto _ : state) {
        list->UnselectAll();
        list->SelectNewestItem();
        Pump();
        const auto t0 = Clock::now();
        g_tab->SelectAll();
        Pump();
        const double s = Ms(t0);
        const size_t paintsBefore = g_listPaints;
        const auto t1 = Clock::now();
        if (state.range(0) == 0)
            g_tab->CopySelection(false);
        else
            g_tab->PasteSelection(false);
        Pump();
        // GUI time: the call and every event handled until the clipboard
        // holds the joined text; the worker's reading in between is not.
        double a = Ms(t1);
        while (g_tab->IsJoinRunning() && Ms(t1) < 600000) {
            wxMilliSleep(1);
            // Only what the loop hands out counts; an idle loop sleeps.
            const auto t2 = Clock::now();
            bool any = wxTheApp->HasPendingEvents();
            wxTheApp->ProcessPendingEvents();
            while (wxTheApp->Pending()) {
                wxTheApp->Dispatch();
                any = true;
            }
            if (any)
                wxTheApp->ProcessIdle();
            a += Ms(t2);
        }
        const double done = Ms(t1);
        paints += g_listPaints - paintsBefore;
        // A menu of the bar runs its update-UI handlers when it opens.
        const auto t3 = Clock::now();
        if (wxMenuBar* bar = g_frame->GetMenuBar())
            for (size_t i = 0; i < bar->GetMenuCount(); ++i)
                if (bar->GetMenuLabelText(i) == "Labels" || bar->GetMenuLabelText(i) == "Clip")
                    g_frame->DoMenuUpdates(bar->GetMenu(i));
        menuMs += Ms(t3);
        state.SetIterationTime((s + a) / 1000);
        selectMs += s;
        actionMs += a;
        doneMs += done;
        ++runs;
        if (list->GetSelectedCount() != size_t(g_rows))
            state.SkipWithError("not every row was selected");
    }
    state.counters["rows"] = double(list->GetRowCount());
    state.counters["select_all_ms"] = selectMs / runs;
    state.counters[state.range(0) == 0 ? "copy_gui_ms" : "paste_gui_ms"] = actionMs / runs;
    state.counters["until_written_ms"] = doneMs / runs;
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
    auto* config = new wxFileConfig("Kestrivon", wxString(), cfgPath, wxString(), wxCONFIG_USE_LOCAL_FILE);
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
    g_tab->SetClipCount(historycmd::ClipCountAll);
    const auto t0 = Clock::now();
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
    benchmark::RunSpecifiedBenchmarks();
    g_frame->Destroy();
    Pump();
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxRemoveFile(path);
    wxRemoveFile(cfgPath);
    wxEntryCleanup();
    return 0;
}
