// Expanding the macros of a 100 KB snippet text holding 1,000 macros
// (DATE, TIME, EXTIME, RANDOM and REMARK in turn) in a plain string, and in
// the same text as a rich text document of alternating bold and plain lines.

#include "core/rtf/RtfWriter.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/snippets/SnippetItems.h"
#include "core/snippets/SnippetMacros.h"
#include "core/clips/ClipData.h"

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

// A text and an RTF snippet of 1,000 macros to the clip that is pasted
// (expansion, conversion, the clipboard formats); goal: under 50 ms.
void BM_SnippetToPastedClip(benchmark::State& state)
{
    const bool rich = state.range(0) == 1;
    SNDataPtr item = CreateSnippetData(rich ? 1 : 2);
    if (rich) {
        rtf::Document doc = DocumentFromPlainText(MakeText());
        for (size_t i = 0; i < doc.paragraphs.size(); i += 2)
            for (rtf::Run& run : doc.paragraphs[i].runs)
                run.format.bold = true;
        const std::string bytes = rtf::Write(doc);
        item->data = wxString::FromUTF8(bytes.data(), bytes.size());
    } else {
        item->data = MakeText();
    }
    MacroEnvironment env = MacroEnvironment::Process();
    state.SetLabel(rich ? "RTF item" : "text item");
    for (auto _ : state) {
        const std::shared_ptr<MCContentDataBase> clip = item->GetMCContentDataBase(env);
        benchmark::DoNotOptimize(clip ? clip->GetDataSize() : 0);
    }
}

// 1 MB of one macro kind (or of a mix), and a 100 MB snippet without
// macros; goal: 1 MB of any mix under 100 ms.
wxString Repeat(const wxString& unit, size_t size)
{
    wxString text;
    text.reserve(size + unit.length());
    while (text.length() < size)
        text += unit;
    return text;
}

void BM_ExpandMegabyte(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const wxString units[] = {"{{RANDOM 1,9}}", "{{REMARK x}}", "{{CLIPTEXT}}",
                              "{{DATE}}{{RANDOM}}{{REMARK y}}{{TIME}}{{EXTIME %H}}{{ENVVAR HOME}}"};
    const wxString text = Repeat(units[kind], 1000000);
    const wxString clipboard = Repeat("{{RANDOM 1,9}}", 1000000);
    MacroEnvironment env = MacroEnvironment::Process();
    env.clipboardText = [&clipboard] { return clipboard; };
    const char* names[] = {"RANDOM", "REMARK", "CLIPTEXT over 1 MB of macros", "mix"};
    state.SetLabel(names[kind]);
    for (auto _ : state) {
        StringMacroText t(kind == 2 ? wxString("{{CLIPTEXT}}") : text);
        ExpandMacros(t, env);
        benchmark::DoNotOptimize(t.Text().length());
    }
}

void BM_ExpandPlain100MB(benchmark::State& state)
{
    const wxString text = Repeat("plain words without any macro ", 100000000);
    MacroEnvironment env = MacroEnvironment::Process();
    for (auto _ : state) {
        StringMacroText t(text);
        ExpandMacros(t, env);
        benchmark::DoNotOptimize(t.Text().length());
    }
}

} // namespace

BENCHMARK(BM_ExpandMegabyte)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpandPlain100MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SnippetToPastedClip)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExpandMacros)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExpandMacrosRich)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
