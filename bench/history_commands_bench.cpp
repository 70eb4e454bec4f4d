// The history tab's clip commands on a realistic 100,000-clip history, on
// the screen (run it inside scripts/headless-session):
//   DeleteSelected    10,000 selected rows of the 100,000 shown, deleted
//                     with the Delete command up to the list's repaint (the
//                     GUI time); store_written_ms: until the store's thread
//                     is done; the list and the store are compared then
//   DeleteRowByRow    the same rows taken out of the list one Delete at a
//                     time (how the list lost rows before the bulk delete)
//   ClipMenu          the clip menu from its call (the hotkey's handler) to
//                     the menu mapped on the screen; p50 and p95 counters

#include "history_gen.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryViews.h"
#include "history/HistoryClipCommands.h"
#include "history/ClipMenu.h"
#include "platform/GtkTheme.h"
#include "core/program/ConfigFile.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string g_source;     // the generated 100,000-clip file
std::string g_work;       // the copy each run deletes from
LiveOptions g_live;

// The benchmark runs no main loop of its own: wxYield runs the toolkit's
// (paints, timers) until nothing is pending.
void Pump()
{
    wxYield();
    wxTheApp->ProcessIdle();
}

struct TabOnScreen
{
    wxFrame* frame = nullptr;
    CHFrame* tab = nullptr;

    TabOnScreen()
    {
        wxCopyFile(wxString::FromUTF8(g_source), wxString::FromUTF8(g_work), true);
        wxConfigBase::Get()->Write("/Tab/1/DBPath", wxString::FromUTF8(g_work));
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(460, 640));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
        sizer->Add(tab, 1, wxEXPAND);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        frame->Show();
        frame->Layout();
        tab->Views().SetClipCount(historycmd::ClipCountAll);
        Pump();
    }
    ~TabOnScreen()
    {
        frame->Destroy();
        Pump();
    }
};

void DeleteSelected(benchmark::State& state)
{
    bool agree = true;
    size_t shown = 0;
    double storeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TabOnScreen s;
        CHTreeCtrl* list = s.tab->GetList();
        shown = list->GetRowCount();
        list->UnselectAll();
        for (size_t i = 5; i < shown; i += 10)
            list->SelectItem(list->GetItemAtRow(i));
        Pump();
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        s.tab->ClipCommands().DeleteSelection();
        s.frame->Update();
        Pump();
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        state.PauseTiming();
        // The store is written on its own thread meanwhile.
        while (s.tab->ClipCommands().IsDeleteRunning())
            wxYield();
        storeMs += std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        const int stored = s.tab->GetProvider()->GetCountClipInDatabase(std::make_shared<FilterHelper>());
        agree = agree && size_t(stored) == list->GetRowCount();
        state.ResumeTiming();
    }
    state.counters["rows_shown"] = double(shown);
    state.counters["store_written_ms"] = storeMs / double(state.iterations());
    state.counters["list_equals_store"] = agree ? 1 : 0;
}
BENCHMARK(DeleteSelected)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void DeleteRowByRow(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TabOnScreen s;
        CHTreeCtrl* list = s.tab->GetList();
        std::vector<wxTreeItemId> rows;
        for (size_t i = 5; i < list->GetRowCount(); i += 10)
            rows.push_back(list->GetItemAtRow(i));
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        list->Freeze();
        for (const wxTreeItemId& row : rows)
            list->Delete(row);
        list->Thaw();
        s.frame->Update();
        Pump();
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    }
}
// The two halves of DeleteSelected: the statement in the store, and the
// rows taken out of the list in one pass.
void DeleteParts(benchmark::State& state)
{
    double store = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TabOnScreen s;
        CHTreeCtrl* list = s.tab->GetList();
        std::vector<wxTreeItemId> items;
        std::vector<int32_t> ids;
        for (size_t i = 5; i < list->GetRowCount(); i += 10) {
            items.push_back(list->GetItemAtRow(i));
            ids.push_back(list->GetMyItemId(items.back()));
        }
        state.ResumeTiming();
        auto t0 = SteadyClock::now();
        s.tab->GetProvider()->DeleteClip(ids, s.tab->GetDuplicateList());
        auto t1 = SteadyClock::now();
        list->DeleteItems(items);
        s.frame->Update();
        Pump();
        auto t2 = SteadyClock::now();
        store += std::chrono::duration<double, std::milli>(t1 - t0).count();
        rows += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["store_ms"] = store / double(state.iterations());
    state.counters["list_ms"] = rows / double(state.iterations());
}
BENCHMARK(DeleteParts)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(DeleteRowByRow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ClipMenu(benchmark::State& state)
{
    TabOnScreen s;
    s.tab->Views().SetClipCount(historycmd::ClipCountLess);
    CClipMenu::Links links;
    links.historyTab = [&] { return s.tab; };
    links.tabs = [] { return std::vector<MyTabFrameBase*>(); };
    auto* menu = new CClipMenu(nullptr, links);
    std::vector<double> ms;
    SteadyClock::time_point start;
    menu->SetWhileOpen([&](wxMenu& open) {
        while (!platform::gtk::IsMenuShown(open.m_menu))
            wxYield();
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        platform::gtk::PopdownMenu(open.m_menu);
    });
    for (auto _ : state) {
        start = SteadyClock::now();
        menu->ShowMenu();
        state.SetIterationTime(ms.empty() ? 0 : ms.back() / 1000.0);
        Pump();
    }
    menu->Destroy();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    }
}
BENCHMARK(ClipMenu)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs a display: run it inside scripts/headless-session\n");
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->CallOnInit();
    RegisterUnicodeSqlExtension();
    historygen::Options options;
    g_source = historygen::EnsureHistoryFile(options);
    g_work = g_source + ".commands-bench.db";
    wxConfigBase* config = OpenConfigFile(wxString::FromUTF8(g_source + ".bench.cfg")).release();
    delete wxConfigBase::Set(config);
    config->Write("/Tab/1/type", 1);
    // Every clip of the file stays (the default limit would drop half).
    config->Write("/Tab/1/CountStoredItems", 1000000);
    g_live.MonitorClipBoard = false;
    g_live.ShowTooltipInMainWindow = false;
    SetLiveOptions(&g_live);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxRemoveFile(wxString::FromUTF8(g_work));
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return 0;
}
