// How long hostile or huge input takes in the readers that must stay fast
// on it. Goals: each RTF case under 2 s (a reader that walked the input
// more than once took minutes); the preview of a 50 MB text under 100 ms
// (it is cut before it is measured).

#include "core/history/PreviewLayout.h"
#include "core/rtf/RtfReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string HostileRtf(int which)
{
    switch (which) {
    case 0: return "{\\rtf1 abc" + std::string(100000, '{') + "x";
    case 1: return "{\\rtf1 abc\\" + std::string(4 << 20, 'a') + " x}";
    case 2: return "{\\rtf1 abc\\fs" + std::string(1 << 20, '9') + " x}";
    default: {
        std::string s = "{\\rtf1 ";
        for (int i = 0; i < 200000; ++i)
            s += "\\par";
        return s + "}";
    }
    }
}

void BM_HostileRtf(benchmark::State& state)
{
    const std::string rtf = HostileRtf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf::Read(rtf));
}
// 100000 nested groups, a 4 MB control word, a 1 MB parameter, 200000 \par.
BENCHMARK(BM_HostileRtf)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PreviewOfHugeText(benchmark::State& state)
{
    const wxString huge(wxUniChar('x'), 50u * 1024 * 1024);
    PreviewFonts fonts;
    fonts.footerWidth = [](const wxString& s) { return int(s.length()) * 6; };
    fonts.footerCharHeight = 11;
    fonts.bodyWidth = [](const wxString& s) { return int(s.length()) * 7; };
    fonts.bodyCharHeight = 15;
    const PreviewSettings settings;
    const PreviewMetrics metrics = MakePreviewMetrics(settings, [](int v) { return v; });
    for (auto _ : state) {
        PreviewContent content;
        content.body = CutPreviewBody(huge);
        benchmark::DoNotOptimize(LayoutPreview(content, settings, metrics, fonts, 0, 0));
    }
}
BENCHMARK(BM_PreviewOfHugeText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
