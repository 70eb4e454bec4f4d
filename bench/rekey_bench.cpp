// Giving a 100,000-clip history a new key (the set-password dialog's work):
//   CopyAndRename   the dialog's way: a copy with the new key beside the file,
//                   flushed and renamed over it (a crash leaves old or new)
//   InPlace         the baseline: SQLite's own re-key of the open file
// for setting, changing and removing a password. Each run starts from a
// fresh copy of the generated history (the copy is not timed). One run each:
// the file is about a gigabyte.

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "core/tools/HistoryReKey.h"
#include "db/UnicodeFunctions.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::string g_plainPath;
std::string g_encryptedPath;
std::string g_workPath;
constexpr int kRuns = 1;

const wxString kFirst = "first key";
const wxString kSecond = "second key";

struct Change
{
    const char* name;
    wxString oldKey;
    wxString newKey;
};
const Change kChanges[] = {{"set", "", kFirst}, {"change", kFirst, kSecond}, {"remove", kFirst, ""}};

void FreshCopy(const wxString& oldKey)
{
    wxCopyFile(wxString::FromUTF8(oldKey.empty() ? g_plainPath : g_encryptedPath), wxString::FromUTF8(g_workPath),
               true);
}

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void CopyAndRename(benchmark::State& state)
{
    const Change& c = kChanges[state.range(0)];
    state.SetLabel(c.name);
    for (auto _ : state) {
        FreshCopy(c.oldKey);
        const auto start = std::chrono::steady_clock::now();
        const ReKeyResult r = ReKeyHistoryFile(wxString::FromUTF8(g_workPath), c.oldKey, c.newKey);
        state.SetIterationTime(Ms(start) / 1000);
        if (!r.ok)
            state.SkipWithError(r.message.utf8_string().c_str());
    }
}

void InPlace(benchmark::State& state)
{
    const Change& c = kChanges[state.range(0)];
    state.SetLabel(c.name);
    for (auto _ : state) {
        FreshCopy(c.oldKey);
        MyDataProvider provider;
        if (!provider.Open(wxString::FromUTF8(g_workPath), c.oldKey)) {
            state.SkipWithError("cannot open");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        provider.ReKey(c.newKey);
        state.SetIterationTime(Ms(start) / 1000);
    }
}

BENCHMARK(CopyAndRename)->DenseRange(0, 2)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(InPlace)->DenseRange(0, 2)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    RegisterUnicodeSqlExtension();
    historygen::Options options;
    bool made = false;
    g_plainPath = historygen::EnsureHistoryFile(options, &made);
    g_encryptedPath = g_plainPath + ".rekey-source";
    g_workPath = g_plainPath + ".rekey-work";
    // The encrypted source for the change and removal runs, made once.
    wxCopyFile(wxString::FromUTF8(g_plainPath), wxString::FromUTF8(g_encryptedPath), true);
    const ReKeyResult prepared = ReKeyHistoryFile(wxString::FromUTF8(g_encryptedPath), "", kFirst);
    if (!prepared.ok) {
        std::fprintf(stderr, "cannot prepare the encrypted copy: %s\n", prepared.message.utf8_string().c_str());
        return 1;
    }
    wxStructStat st;
    wxStat(wxString::FromUTF8(g_plainPath), &st);
    std::fprintf(stderr, "history %s: %.1f MB\n", g_plainPath.c_str(), double(st.st_size) / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxRemoveFile(wxString::FromUTF8(g_encryptedPath));
    wxRemoveFile(wxString::FromUTF8(g_workPath));
    return 0;
}
