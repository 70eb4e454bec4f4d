// Expanding the macros of a 100 KB snippet text holding 1,000 macros
// (DATE, TIME, EXTIME, RANDOM and REMARK in turn) in a plain string, and in
// the same text as a rich text document of alternating bold and plain lines.

#include "core/rtf/RtfWriter.h"
#include "core/snippets/DocumentMacroText.h"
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

void BM_ExpandMacrosRich(benchmark::State& state)
{
    rtf::Document doc = DocumentFromPlainText(MakeText());
    for (size_t i = 0; i < doc.paragraphs.size(); i += 2)
        for (rtf::Run& run : doc.paragraphs[i].runs)
            run.format.bold = true;
    MacroEnvironment env = MacroEnvironment::Process();
    for (auto _ : state) {
        DocumentMacroText t(doc);
        ExpandMacros(t, env);
        benchmark::DoNotOptimize(rtf::Write(t.Document()).size());
    }
    state.counters["paragraphs"] = static_cast<double>(doc.paragraphs.size());
}

} // namespace

BENCHMARK(BM_ExpandMacros)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExpandMacrosRich)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
