// The history list at 100 and at 100,000 rows: filling it (rows put first,
// as with the oldest clips at the top), painting the rows in view into a
// memory DC, and a page scroll with its repaint on the screen. The painting
// costs must not grow with the row count. Needs a display: run it inside
// scripts/headless-session or on your desktop.

#include "gui_bench.h"
#include "history/CHTreeCtrl.h"
#include "kit/UiThemeSetup.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <cstdio>
#include <unistd.h>

namespace {

wxFrame* g_frame = nullptr;
CHTreeCtrl* g_list = nullptr;

void Fill(int rows, bool newestAtTop)
{
    g_list->DeleteAllItems();
    g_list->SetNewestAtTop(newestAtTop);
    g_list->AddRootItem("Clip List", 0);
    for (int i = rows; i > 0; --i)
        g_list->AddItem(wxString::Format("Clip number %d with a title of typical length, cut here", i), i,
                        1 + i % 5, i % 7 == 0, wxString());
    g_list->ChangeNumberIcon();
}

void Pump()
{
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void FillList(benchmark::State& state)
{
    const int rows = int(state.range(0));
    g_list->DeleteAllItems();
    const long before = ResidentKiB();
    for (auto _ : state)
        Fill(rows, false);
    state.counters["resident_growth_KiB"] = double(ResidentKiB() - before);
    state.counters["ns_per_row"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Pump();
}
BENCHMARK(FillList)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

// All rows in view drawn into a memory DC the size of the list.
void PaintRows(benchmark::State& state)
{
    Fill(int(state.range(0)), true);
    Pump();
    g_list->ScrollToRow((long long)g_list->GetRowCount() / 2);
    const wxSize size = g_list->GetClientSize();
    wxBitmap bmp(size);
    wxMemoryDC dc(bmp);
    size_t painted = 0;
    for (auto _ : state)
        painted = g_list->DrawRows(dc, wxRect(size));
    state.counters["rows_painted"] = double(painted);
}
BENCHMARK(PaintRows)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A page down: the scroll and the repaint of the rows in view.
void PageScroll(benchmark::State& state)
{
    Fill(int(state.range(0)), true);
    g_list->ScrollToRow(0);
    Pump();
    const wxSize size = g_list->GetClientSize();
    wxBitmap bmp(size);
    wxMemoryDC dc(bmp);
    const long long page = g_list->GetRowsPerPage();
    long long first = 0;
    for (auto _ : state) {
        first += page;
        if (first + page >= (long long)g_list->GetRowCount())
            first = 0;
        g_list->ScrollToRow(first);
        g_list->DrawRows(dc, wxRect(size));
    }
}
BENCHMARK(PageScroll)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A page down until the toolkit has painted it on the screen. GTK paints on
// its frame clock, so this includes the wait for the next frame.
void PageScrollOnScreen(benchmark::State& state)
{
    Fill(int(state.range(0)), true);
    g_list->ScrollToRow(0);
    Pump();
    int paints = 0;
    const auto counter = [&paints](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    };
    g_list->Bind(wxEVT_PAINT, counter);
    const long long page = g_list->GetRowsPerPage();
    long long first = 0;
    for (auto _ : state) {
        first += page;
        if (first + page >= (long long)g_list->GetRowCount())
            first = 0;
        const int before = paints;
        g_list->ScrollToRow(first);
        while (paints == before) {
            Pump();
            if (paints == before)
                wxMilliSleep(1);
        }
    }
    g_list->Unbind(wxEVT_PAINT, counter);
}
BENCHMARK(PageScrollOnScreen)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchgui::Session gui;
    if (!gui.Start(argc, argv))
        return 1;
    g_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(420, 640));
    g_list = new CHTreeCtrl(g_frame, 11002);
    g_list->SetFont(GetInterfaceFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(g_list, 1, wxEXPAND);
    g_frame->SetSizer(sizer);
    g_frame->Show();
    for (int i = 0; i < 200 && (!g_frame->IsShownOnScreen() || g_list->GetClientSize().y < 400); ++i) {
        Pump();
        wxMilliSleep(10);
    }
    Pump();
    fprintf(stderr, "list client %dx%d, %d rows per page\n", g_list->GetClientSize().x, g_list->GetClientSize().y,
            g_list->GetRowsPerPage());
    benchmark::RunSpecifiedBenchmarks();
    g_frame->Destroy();
    Pump();
    benchgui::EndToolkit();
    return 0;
}
