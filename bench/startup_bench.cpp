// Time from exec of the real program to its main event loop (the "started"
// line): with settings that hold only a language and no history, and with a
// history tab over 1,000, 10,000 and 100,000 generated clips. Needs a display: run inside
// scripts/headless-session.

#include "history_gen.h"

#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folders
{
    fs::path root;
    // `history`: a history file copied in as the history tab's database.
    explicit Folders(int n, const std::string& history = {})
    {
        root = fs::temp_directory_path() / ("kestrivon-startup-" + std::to_string(getpid()) + "-" + std::to_string(n));
        fs::create_directories(root / "share/Kestrivon");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(root / "share/Kestrivon/kestrivon.cfg")
            << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";
        if (!history.empty()) {
            const fs::path db = root / "share/Kestrivon/bench-history.db";
            fs::copy_file(history, db);
            // Keep every clip: the default limit would delete half of them.
            std::ofstream(root / "share/Kestrivon/kestrivon.cfg", std::ios::app)
                << "[Tab/1]\ntype=1\nCountStoredItems=1000000\nDBPath=" << db.string() << "\n";
        }
    }
    ~Folders() { fs::remove_all(root); }
};

// Seconds from fork to the "started" line; negative when it never came.
double StartOnce(int n, const std::string& history = {})
{
    Folders folders(n, history);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return -1;
    const std::string dataHome = "XDG_DATA_HOME=" + (folders.root / "share").string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + (folders.root / "runtime").string();
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        putenv(const_cast<char*>(dataHome.c_str()));
        putenv(const_cast<char*>(runtime.c_str()));
        // KESTRIVON_BENCH_BINARY: another build, e.g. the one before a change, in the same run.
        const char* other = std::getenv("KESTRIVON_BENCH_BINARY");
        const char* binary = other && *other ? other : KESTRIVON_BINARY;
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    double seconds = -1;
    pollfd p{err[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char buf[4096];
        const ssize_t got = read(err[0], buf, sizeof buf);
        if (got <= 0)
            break;
        text.append(buf, size_t(got));
        if (text.find("started") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(err[0]);
    return seconds;
}

void BM_ExecToEventLoop_EmptyHistory(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const double s = StartOnce(n++);
        if (s < 0) {
            state.SkipWithError("the program did not reach its event loop");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ExecToEventLoop_EmptyHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The history tab opens the file, checks its limits and fills the list with
// the default row limit before the event loop starts.
void BM_ExecToEventLoop_History(benchmark::State& state)
{
    historygen::Options options;
    options.clips = int(state.range(0));
    const std::string history = historygen::EnsureHistoryFile(options);
    int n = 1000;
    for (auto _ : state) {
        const double s = StartOnce(n++, history);
        if (s < 0) {
            state.SkipWithError("the program did not reach its event loop");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ExecToEventLoop_History)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The history generator uses wxBase.
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
