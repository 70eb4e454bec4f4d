// First draw of a 24-pixel icon: uncached (parse and render the SVG) against
// cached (a hit in the icon cache). Needs a display: run it inside
// scripts/headless-session or on your desktop.

#include "kit/FluentIcons.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>

namespace {

const wxColour kColour(27, 27, 27);

void Uncached(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FluentIcons::ClearCache();
        state.ResumeTiming();
        wxBitmap bmp = FluentIcons::Get(FLUENT_DELETE_24_REGULAR, kColour, wxSize(24, 24)).GetBitmap(wxSize(24, 24));
        benchmark::DoNotOptimize(bmp);
    }
}
BENCHMARK(Uncached)->Unit(benchmark::kMicrosecond);

void Cached(benchmark::State& state)
{
    FluentIcons::ClearCache();
    FluentIcons::Get(FLUENT_DELETE_24_REGULAR, kColour, wxSize(24, 24)).GetBitmap(wxSize(24, 24));
    for (auto _ : state) {
        wxBitmap bmp = FluentIcons::Get(FLUENT_DELETE_24_REGULAR, kColour, wxSize(24, 24)).GetBitmap(wxSize(24, 24));
        benchmark::DoNotOptimize(bmp);
    }
}
BENCHMARK(Cached)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
