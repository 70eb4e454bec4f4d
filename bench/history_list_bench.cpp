// The history list at 100 and at 100,000 rows: filling it (rows put first,
// as with the oldest clips at the top), painting the rows in view into a
// memory DC, and a page scroll with its repaint on the screen. The painting
// costs must not grow with the row count. Needs a display: run it inside
// scripts/headless-session or on your desktop.

#include "history/CHTreeCtrl.h"
#include "kit/UiThemeSetup.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

namespace {

wxFrame* g_frame = nullptr;
CHTreeCtrl* g_list = nullptr;

void Fill(int rows, bool newestAtTop)
{
    g_list->DeleteAllItems();
    g_list->newestAtTop = newestAtTop;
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

void FillList(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state)
        Fill(rows, false);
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

// A page down and the repaint on the screen, as the user sees it.
void PageScroll(benchmark::State& state)
{
    Fill(int(state.range(0)), true);
    g_list->ScrollToRow(0);
    Pump();
    const long long page = g_list->GetRowsPerPage();
    long long first = 0;
    for (auto _ : state) {
        first += page;
        if (first + page >= (long long)g_list->GetRowCount())
            first = 0;
        g_list->ScrollToRow(first);
        g_list->Update();
        wxYield();
    }
}
BENCHMARK(PageScroll)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    g_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(420, 640));
    g_list = new CHTreeCtrl(g_frame, 11002);
    g_list->SetFont(GetInterfaceFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(g_list, 1, wxEXPAND);
    g_frame->SetSizer(sizer);
    g_frame->Show();
    Pump();
    benchmark::RunSpecifiedBenchmarks();
    g_frame->Destroy();
    Pump();
    wxEntryCleanup();
    return 0;
}
