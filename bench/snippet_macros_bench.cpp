// Expanding the macros of a 100 KB snippet text holding 1,000 macros
// (DATE, TIME, EXTIME, RANDOM and REMARK in turn) in a plain string.

#include "core/snippets/SnippetMacros.h"

#include <benchmark/benchmark.h>

namespace {

wxString MakeText()
{
    const char* macros[] = {"{{DATE}}", "{{TIME}}", "{{EXTIME %Y-%m-%d %H:%M}}", "{{RANDOM 1, 1000}}",
                            "{{REMARK a note}}"};
    wxString text;
    for (int i = 0; i < 1000; ++i) {
        text += wxString('x', 90);
        text += " ";
        text += macros[i % 5];
        text += "\n";
    }
    return text;
}

void BM_ExpandMacros(benchmark::State& state)
{
    const wxString text = MakeText();
    MacroEnvironment env = MacroEnvironment::Process();
    for (auto _ : state) {
        StringMacroText t(text);
        ExpandMacros(t, env);
        benchmark::DoNotOptimize(t.Text().length());
    }
    state.counters["input_KB"] = static_cast<double>(text.length()) / 1000.0;
}

} // namespace

BENCHMARK(BM_ExpandMacros)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
