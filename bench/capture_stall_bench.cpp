// The thread that captures (the GUI thread) while another process floods the
// disk with syncs: 1,000 captures of small texts, a new one every 20 ms, on a
// history file with the duplicate test over the last 5 clips, once with
// every clip written on the capturing thread ("on_thread", the program
// before) and once with every clip written on the store's thread ("away",
// the program now). The capture's timers run on the real clock in a loop of
// this thread, which stands for the event loop.
//
// Prints per mode: stall_max_ms (the longest single turn of the loop: what
// the window would freeze for), stall_p99_ms, fsync_gui (fsync and
// fdatasync calls made on this thread, counted by wrappers of the libc
// calls), fsync_other (on other threads), stored (rows at the end) and
// store_ms_p50/max (from the change to the committed row's answer).
//
// Then "close_held": a clip is being written while another connection holds
// the file, and its history closes for a moment (as for a password change);
// prints how long the capturing thread spent in that close and whether the
// clip was kept to be stored later.
//
//   build/bench/bench_capture_stall_bench [captures] [--no-flood]

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/ClipCapture.h"
#include "core/capture/HistoryClipStore.h"
#include "support/FakeTimers.h"

#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<long> g_mainThread{0};
std::atomic<int> g_syncsMain{0};
std::atomic<int> g_syncsOther{0};

void CountSync()
{
    (long(syscall(SYS_gettid)) == g_mainThread.load() ? g_syncsMain : g_syncsOther)++;
}

} // namespace

// SQLite in this program calls these; the definitions here come first.
extern "C" int fsync(int fd)
{
    CountSync();
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    CountSync();
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

namespace {

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Another process: small writes, each followed by a sync, as fast as the
// disk takes them, in the same folder.
pid_t StartFlood(const std::filesystem::path& folder)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const std::string file = (folder / "flood.bin").string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(64 << 10, 'f');
    for (long i = 0;; ++i) {
        if (::pwrite(fd, block.data(), block.size(), off_t((i % 256) * block.size())) < 0)
            _exit(1);
        syscall(SYS_fsync, fd);
    }
}

struct Source : capture::ClipSource
{
    bool Read(MyClipboardBaseFormatFilter*, MCContentData& clip) override
    {
        clip = MCContentData();
        clip.AddTextFormat(text);
        clip.DetermineType();
        clip.MakeDescription();
        return true;
    }
    wxString text;
};

void RunMode(const char* name, std::size_t awayFromBytes, int captures, bool flood)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrivon-stall-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    MyDataProvider provider;
    if (!provider.Open((folder / "history.db").string(), wxString())) {
        std::fprintf(stderr, "history not opened\n");
        std::exit(1);
    }
    DuplicateList duplicates(5, &provider);
    capture::HistoryClipStore store(provider, duplicates, awayFromBytes);
    testsupport::FakeTimers timers;
    const SteadyClock::time_point start = SteadyClock::now();
    const auto now = [&] { return std::uint32_t(Ms(SteadyClock::now() - start)); };
    timers.now = now();
    Source source;
    capture::ClipCapture service(source, [] { return capture::CaptureOptions{true, 0}; }, SystemClock(),
                                 timers.Factory());
    std::vector<double> storeMs;
    SteadyClock::time_point changedAt;
    int stored = 0;
    service.SetObserver([&](const capture::Result& r) {
        if (r.outcome == capture::Outcome::Stored) {
            ++stored;
            storeMs.push_back(Ms(SteadyClock::now() - changedAt));
        }
    });
    service.SetStore(&store);

    const pid_t flooder = flood ? StartFlood(folder) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the flood is under way
    g_syncsMain = 0;
    g_syncsOther = 0;

    std::vector<double> turns;
    SteadyClock::time_point nextChange = SteadyClock::now();
    int changed = 0;
    while (changed < captures || service.IsWritingClip() || service.KeptForBusyDatabase() > 0) {
        const SteadyClock::time_point turn = SteadyClock::now();
        if (changed < captures && turn >= nextChange) {
            source.text = wxString::Format("bench clip %d of this run", changed);
            changedAt = turn;
            service.OnChange(false);
            ++changed;
            nextChange = turn + std::chrono::milliseconds(20);
        }
        timers.AdvanceTo(now());
        turns.push_back(Ms(SteadyClock::now() - turn));
        // The event loop sleeps until its next event.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (flooder > 0) {
        kill(flooder, SIGKILL);
        waitpid(flooder, nullptr, 0);
    }
    std::sort(turns.begin(), turns.end());
    std::sort(storeMs.begin(), storeMs.end());
    const auto at = [](const std::vector<double>& v, double q) { return v.empty() ? 0.0 : v[std::size_t(q * (v.size() - 1))]; };
    std::printf("%-10s captures=%d stored=%d stall_max_ms=%.1f stall_p99_ms=%.2f fsync_gui=%d fsync_other=%d "
                "store_ms_p50=%.1f store_ms_max=%.1f\n",
                name, captures, stored, turns.empty() ? 0.0 : turns.back(), at(turns, 0.99), g_syncsMain.load(),
                g_syncsOther.load(), at(storeMs, 0.5), storeMs.empty() ? 0.0 : storeMs.back());
    std::fflush(stdout);
    service.SetStore(nullptr);
    provider.Close();
    std::filesystem::remove_all(folder);
}

void RunCloseWhileHeld()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrivon-held-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "history.db").string();
    MyDataProvider provider;
    if (!provider.Open(file, wxString())) {
        std::fprintf(stderr, "history not opened\n");
        std::exit(1);
    }
    DuplicateList duplicates(5, &provider);
    capture::HistoryClipStore store(provider, duplicates, 0);
    testsupport::FakeTimers timers;
    Source source;
    capture::ClipCapture service(source, [] { return capture::CaptureOptions{true, 0}; }, SystemClock(),
                                 timers.Factory());
    service.SetStore(&store);
    wxSQLite3::Database other;
    other.Open(file);
    other.ExecuteUpdate("BEGIN IMMEDIATE;");
    source.text = "written while the file is held";
    service.OnChange(false);
    // The writer is inside its wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const SteadyClock::time_point start = SteadyClock::now();
    service.SetStore(nullptr, true);
    const double closeMs = Ms(SteadyClock::now() - start);
    std::printf("close_held close_ms=%.1f kept=%zu\n", closeMs, service.KeptForBusyDatabase());
    std::fflush(stdout);
    other.ExecuteUpdate("ROLLBACK;");
    other.Close();
    provider.Close();
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    g_mainThread = long(syscall(SYS_gettid));
    int captures = 1000;
    bool flood = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-flood") == 0)
            flood = false;
        else
            captures = std::atoi(argv[i]);
    }
    RunMode("on_thread", std::size_t(-1), captures, flood);
    RunMode("away", 0, captures, flood);
    RunCloseWhileHeld();
    return 0;
}
