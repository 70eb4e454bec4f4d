// RTF to plain text of a 1 MB document: our reader (file read + conversion)
// against `unrtf --text` on the same file (Debian package unrtf; process
// start included, as that is how a converter program is used). Both run in
// this one program; the ratio ours/unrtf is printed at the end.

#include "core/rtf/RtfReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A word processor's kind of document: tables, formatting runs, Latin-1 and
// Cyrillic escapes, \u characters, fields, hidden text and unknown
// destinations, about 1 MB.
std::string MakeDocument(size_t size)
{
    // The fixed seed makes each run of a build read the same text, so times from different runs
    // can be compared.
    std::mt19937 rng(7);
    // Exactly 16 entries, as the rng() % 16 picks below index this array without a bounds check.
    const char* words[] = {"clipboard", "history", "the", "and", "window", "paste", "meeting", "tomorrow",
                           "caf\\'e9", "na\\'efve", "\\u1087?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?", "\\'c4pfel",
                           "https://example.org", "document", "value", "regards"};
    std::string s =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
        "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\froman\\fcharset0 Times New Roman;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;\\red255\\green255\\blue0;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}{\\info{\\author example}}\\viewkind4\\uc1\r\n";
    int n = 0;
    // Size is checked only between paragraphs, so the result runs past `size` by at most one
    // paragraph and the closing brace, and no group is cut in half.
    while (s.size() < size) {
        s += "\\pard\\sa200\\sl276\\slmult1";
        s += (n % 7 == 0) ? "\\qc" : "\\ql";
        // \fs counts half points: 20 to 28 gives 10 to 14 pt. Paragraph 8 gets \ql, \f2 and \fs26.
        s += "\\f" + std::to_string(n % 3) + "\\fs" + std::to_string(20 + 2 * (n % 5)) + " ";
        for (int w = 0; w < 40; ++w) {
            // Cases 0 to 5 come up about once in ten words each; 6 to 9 fall to the default, so
            // some four in ten are bare words.
            switch (rng() % 10) {
            case 0: s += "\\b "; s += words[rng() % 16]; s += "\\b0 "; break;
            case 1: s += "{\\i "; s += words[rng() % 16]; s += "}"; break;
            case 2: s += "\\cf" + std::to_string(1 + rng() % 2) + " " + words[rng() % 16] + "\\cf0 "; break;
            case 3: s += "{\\field{\\*\\fldinst HYPERLINK \"https://example.org\"}{\\fldrslt link}}"; break;
            case 4: s += "{\\v hidden}"; break;
            case 5: s += "{\\*\\bkmkstart b" + std::to_string(n) + "}"; break;
            default: s += words[rng() % 16]; break;
            }
            s += ' ';
        }
        s += "\\par\r\n";
        ++n;
    }
    s += "}";
    return s;
}

std::string g_path;
// Seconds per iteration, left by the benchmarks for main's ratio. The library may call a benchmark
// several times while it settles the iteration count; the last call's value stays.
double g_ours = 0, g_unrtf = 0, g_unrtfCpu = 0;

// User plus system time of children that have ended and been waited for. It is a running total, so
// callers subtract an earlier reading.
double ChildCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Prepare()
{
    // Both benchmarks, and repeated calls of each, share one file. The path is set only after a
    // full write, so a non-empty path means a complete document.
    if (!g_path.empty())
        return;
    // mkstemp writes the real name over the X's, so this must be a writable array.
    char name[] = "/tmp/kestrivon-rtf-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return;
    const std::string doc = MakeDocument(1 << 20);
    if (write(fd, doc.data(), doc.size()) != ssize_t(doc.size())) {
        close(fd);
        return;
    }
    close(fd);
    g_path = name;
}

double SecondsPerIteration(benchmark::State& state, std::chrono::steady_clock::duration total)
{
    return std::chrono::duration<double>(total).count() / double(state.iterations());
}

void BM_OursPlainText(benchmark::State& state)
{
    Prepare();
    std::chrono::steady_clock::duration total{};
    size_t chars = 0;
    for (auto _ : state) {
        // Opening and reading the file is inside the timed part because unrtf has to do the same.
        // The text is freed after the clock stops, so the library's own figure can be slightly
        // higher than g_ours.
        const auto start = std::chrono::steady_clock::now();
        // Opening at the end lets tellg give the size for a single allocation; seekg then goes
        // back to the start.
        std::ifstream in(g_path, std::ios::binary | std::ios::ate);
        std::string bytes(size_t(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        rtf::ReadError error;
        const wxString text = rtf::ToPlainText(bytes, &error);
        total += std::chrono::steady_clock::now() - start;
        chars = text.length();
        if (error != rtf::ReadError::None)
            state.SkipWithError("our reader failed on the benchmark document");
    }
    state.counters["chars"] = double(chars);
    g_ours = SecondsPerIteration(state, total);
}

void BM_UnrtfText(benchmark::State& state)
{
    Prepare();
    std::chrono::steady_clock::duration total{};
    // Output is thrown away so that the speed of a terminal or disk does not enter the time.
    const std::string cmd = "unrtf --text '" + g_path + "' > /dev/null 2>&1";
    const double cpuBefore = ChildCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        total += std::chrono::steady_clock::now() - start;
        // Non-zero both when the shell cannot find unrtf and when unrtf itself reports failure.
        if (rc != 0) {
            state.SkipWithError("unrtf --text failed (is the Debian package unrtf installed?)");
            break;
        }
    }
    g_unrtf = SecondsPerIteration(state, total);
    // CPU of the shell and unrtf, without waiting for the process to start.
    g_unrtfCpu = (ChildCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["child_cpu_ms"] = g_unrtfCpu * 1e3;
}

BENCHMARK(BM_OursPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a command line filter leaves its time at 0, and then no ratio is
    // printed. Below 1 means ours is faster: 5 ms against 20 ms gives 0.250.
    if (g_ours > 0 && g_unrtf > 0)
        std::printf("RTF to plain text, 1 MB: ours %.2f ms, unrtf %.2f ms (%.2f ms CPU), ratio %.3f\n",
                    g_ours * 1e3, g_unrtf * 1e3, g_unrtfCpu * 1e3, g_ours / g_unrtf);
    if (!g_path.empty())
        std::remove(g_path.c_str());
    return 0;
}
