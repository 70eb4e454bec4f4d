// The real program started more than once under the headless session: a
// second start hands a request to the first copy and ends; a lock and socket
// left by a killed copy do not stop the next one; start-up problems with the
// data folder or the settings file are reported, never crashed on.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::AppTestEnv;
using testsupport::Child;

using testsupport::VisibleWindows;
using testsupport::WaitFor;

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}

// Resident memory of `pid` in KiB.
long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

size_t OpenDescriptors(pid_t pid)
{
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

int ConnectTo(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ClosedByPeer(int fd)
{
    char b[64];
    const ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

std::string ActiveWindow()
{
    auto r = testsupport::Run({"xdotool", "getactivewindow"}, {}, 5s);
    return r.out;
}

// The second start ends with 0 at once; the first copy shows its window for
// that one request, and a further start (with the window shown and active)
// hides it again.
TEST(SingleInstance, SecondStartTogglesTheFirstAndEnds)
{
    AppTestEnv env;
    Child first(env.Command());
    ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
    EXPECT_EQ(VisibleWindows(first.Pid()), "");

    // Lock and socket sit in the private data folder.
    struct stat st{};
    ASSERT_EQ(stat(env.DataFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(env.SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(testsupport::LockHolder(env.LockFile()), first.Pid());

    // The second start comes from another session (ssh, cron): another
    // runtime folder, or none at all. It still finds the first copy.
    auto second = testsupport::Run(env.Command({"XDG_RUNTIME_DIR=" + env.DataHome()}), {}, 15s);
    ASSERT_TRUE(second.finished) << "second copy still running";
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err.find("started"), std::string::npos) << "second copy started fully";

    ASSERT_TRUE(first.WaitForStderr("Main window shown", 10s)) << first.StderrSoFar();
    std::string shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = VisibleWindows(first.Pid())).empty(); }, 5s));
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == shown; }, 5s))
        << "active " << ActiveWindow() << ", ours " << shown;

    auto third = testsupport::Run({"env", "-u", "XDG_RUNTIME_DIR", "XDG_DATA_HOME=" + env.DataHome(), KESTRIVON_BINARY},
                                  {}, 15s);
    ASSERT_TRUE(third.finished);
    EXPECT_EQ(third.exitCode, 0) << third.err;
    ASSERT_TRUE(first.WaitForStderr("Main window hidden", 10s)) << first.StderrSoFar();
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first.Pid()).empty(); }, 5s));
    EXPECT_EQ(Count(first.StderrSoFar(), "Main window"), 2u) << first.StderrSoFar();

    first.Signal(SIGTERM);
    auto end = first.Wait(5s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
}

// kill -9 leaves the lock file and the socket behind; the next start takes
// over as the first copy and answers later starts. What the lock file holds
// (here the id of a living process) does not matter.
TEST(SingleInstance, StaleSocketOfAKilledCopyDoesNotBlock)
{
    AppTestEnv env;
    const std::string socket = env.SocketPath();
    {
        Child killed(env.Command());
        ASSERT_TRUE(killed.WaitForStderr("started", 15s)) << killed.StderrSoFar();
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.Wait(5s).has_value());
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "no stale socket to test with";
    std::ofstream(env.LockFile()) << getpid() << "\n";

    Child next(env.Command());
    ASSERT_TRUE(next.WaitForStderr("started", 15s)) << next.StderrSoFar();
    auto second = testsupport::Run(env.Command(), {}, 15s);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(next.WaitForStderr("Main window shown", 10s)) << next.StderrSoFar();
}

// A copy started with --restart waits for the copy that started it to let
// go of the lock, then runs as the first copy; it hands the quitting copy
// no show request.
TEST(SingleInstance, ARestartedCopyTakesOverOnceTheOldOneLetsGo)
{
    AppTestEnv env;
    Child old(env.Command());
    ASSERT_TRUE(old.WaitForStderr("started", 15s)) << old.StderrSoFar();
    std::vector<std::string> command = env.Command();
    command.push_back("--restart");
    Child restarted(command);
    old.Signal(SIGTERM);
    auto end = old.Wait(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
    ASSERT_TRUE(restarted.WaitForStderr("started", 15s)) << restarted.StderrSoFar();
    EXPECT_EQ(testsupport::LockHolder(env.LockFile()), restarted.Pid());
    EXPECT_EQ(old.StderrSoFar().find("Main window shown"), std::string::npos) << old.StderrSoFar();
    restarted.Signal(SIGTERM);
    EXPECT_TRUE(restarted.Wait(10s).has_value());
}

// A data folder that cannot be made gives one clear error message and a
// non-zero exit once it is closed; nothing is left half-made.
TEST(SingleInstance, UnusableDataFolderIsReportedAndEnds)
{
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        AppTestEnv env;
        const std::string blocker = env.DataHome() + "/blocker";
        std::ofstream(blocker) << "a file where the data folder's parent should be";
        Child app(env.Command({"XDG_DATA_HOME=" + blocker, dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("cannot start", 15s)) << app.StderrSoFar();

        const std::string dialog = testsupport::WaitForWindow(app.Pid(), "Kestrivon");
        ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", dialog}, {}, 10s).finished);
        EXPECT_TRUE(testsupport::Screenshot(dialog, testsupport::ScreenshotFolder() /
                                                        ("startup-error-" + std::string(theme) + ".png"),
                                            dark)
                        .IsOk());

        ASSERT_TRUE(testsupport::PressKeysIn(dialog, {"Return"}));
        auto result = app.Wait(10s);
        ASSERT_TRUE(result.has_value()) << "still running after the error was closed";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 1);
        EXPECT_NE(app.StderrSoFar().find("Cannot create the folder"), std::string::npos) << app.StderrSoFar();
        EXPECT_TRUE(fs::is_regular_file(blocker));
    }
}

// A damaged settings file at start: restored from the backup, the damaged
// one kept aside, a message says so, and the program runs.
TEST(SingleInstance, DamagedSettingsAreRestoredAtStart)
{
    AppTestEnv env;
    const std::string good = std::string(testsupport::kSettledConfig) + "[Options]\nMarker=42\n";
    std::ofstream(env.ConfigFile() + ".bak") << good;
    std::ofstream(env.ConfigFile(), std::ios::binary) << std::string("\0\xff\x01garbage", 10);

    Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    EXPECT_NE(app.StderrSoFar().find("restored from its backup copy"), std::string::npos)
        << app.StderrSoFar();
    EXPECT_EQ(VisibleWindows(app.Pid()), "") << "a dialog was shown";
    std::ifstream in(env.ConfigFile());
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Marker=42"), std::string::npos) << text.str();
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(env.DataFolder()))
        kept += e.path().filename().string().find(".broken-") != std::string::npos;
    EXPECT_EQ(kept, 1u);

    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(5s).has_value());
}

} // namespace

namespace {

// Broken and hostile local programs on the running copy's socket: none
// makes it allocate or keep descriptors, and a real second start still gets
// through while they are connected.
TEST(SingleInstance, HostileSocketClients)
{
    AppTestEnv env;
    Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    const long baseKiB = ResidentKiB(app.Pid());
    const size_t baseFds = OpenDescriptors(app.Pid());
    ASSERT_GT(baseKiB, 0);

    const std::string bomb("\n\xf0\xff\xff\xff", 5);            // the toolkit's connect with a 4 GiB topic
    const std::string execBomb = std::string("\n\x09\0\0\0Kestrivon", 14) +
                                 std::string("\x01\x01\x00\x00\x00\x10", 6); // an execute announcing 256 MiB
    struct Attack
    {
        const char* name;
        std::string send;
        int connections;
        bool hangUp; // close at once instead of staying connected
    } attacks[] = {
        {"length bomb", bomb, 1, false},
        {"length bomb after a handshake", execBomb, 1, false},
        {"long line", std::string(1 << 20, 'A'), 1, false},
        {"partial request", "Kestrivon\texec", 20, false},
        {"idle flood", "", 1000, false},
        {"early disconnects", "Kestrivon\tex", 300, true},
        {"whole requests, then gone", "Kestrivon commands\trequest\tnothing\n", 50, true},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        std::vector<int> held;
        for (int i = 0; i < a.connections; ++i) {
            const int fd = ConnectTo(env.SocketPath());
            if (fd < 0)
                continue; // the queue is full: refused by the kernel
            if (!a.send.empty())
                (void)send(fd, a.send.data(), a.send.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (a.hangUp)
                close(fd);
            else
                held.push_back(fd);
        }
        // A real second start gets through while the attack is connected.
        auto second = testsupport::Run(env.Command(), {}, 30s);
        EXPECT_TRUE(second.finished);
        EXPECT_EQ(second.exitCode, 0) << second.err;

        // Every held connection is hung up on by the program.
        EXPECT_TRUE(WaitFor([&] {
            for (int& fd : held)
                if (fd >= 0 && ClosedByPeer(fd)) {
                    close(fd);
                    fd = -1;
                }
            return std::all_of(held.begin(), held.end(), [](int fd) { return fd < 0; });
        }, 30s));
        for (int fd : held)
            if (fd >= 0)
                close(fd);
        const long kib = ResidentKiB(app.Pid());
        const size_t fds = OpenDescriptors(app.Pid());
        std::printf("[ figures  ] %-32s memory %+6ld KiB, descriptors %zu (at start %zu)\n", a.name, kib - baseKiB,
                    fds, baseFds);
        EXPECT_LT(kib - baseKiB, 64 * 1024) << "memory grew";
        EXPECT_LE(fds, baseFds + 4);
        EXPECT_EQ(app.StderrSoFar().find("another user"), std::string::npos) << app.StderrSoFar();
    }
    // The window went up and down once per second start.
    EXPECT_TRUE(app.WaitForStderr("Main window shown", 10s)) << app.StderrSoFar();
    app.Signal(SIGTERM);
    auto end = app.Wait(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
}

// Ten starts at once on one data folder: exactly one runs, each of the
// others hands its request over and ends without a box.
TEST(SingleInstance, SimultaneousStartsLeaveOneCopy)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AppTestEnv env;
        std::vector<std::unique_ptr<Child>> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(std::make_unique<Child>(env.Command()));
        std::vector<std::optional<testsupport::ProcessResult>> ended(starts.size());
        auto endedCount = [&] { return size_t(std::count_if(ended.begin(), ended.end(), [](auto& r) { return r.has_value(); })); };
        EXPECT_TRUE(WaitFor([&] {
            for (size_t i = 0; i < starts.size(); ++i)
                if (!ended[i])
                    ended[i] = starts[i]->Wait(10ms);
            return endedCount() >= starts.size() - 1;
        }, 60s));
        int running = 0, handedOver = 0;
        Child* first = nullptr;
        for (size_t i = 0; i < starts.size(); ++i) {
            if (!ended[i]) {
                ++running;
                first = starts[i].get();
                continue;
            }
            handedOver += ended[i]->exitCode == 0 && ended[i]->signal == 0;
            EXPECT_EQ(ended[i]->err.find("too busy"), std::string::npos) << ended[i]->err;
            EXPECT_EQ(ended[i]->err.find("does not answer"), std::string::npos) << ended[i]->err;
        }
        EXPECT_EQ(running, 1);
        EXPECT_EQ(handedOver, 9);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->WaitForStderr("started", 15s)) << first->StderrSoFar();
        EXPECT_EQ(testsupport::LockHolder(env.LockFile()), first->Pid());
        first->Signal(SIGTERM);
        EXPECT_TRUE(first->Wait(10s).has_value());
    }
}

// The running copy is stopped (SIGSTOP): a second start says so in a box
// with a title within a few seconds, and ends.
TEST(SingleInstance, HungFirstCopyIsReported)
{
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        AppTestEnv env;
        Child first(env.Command());
        ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
        // GTK grabs the X server for a moment to find the window under the
        // pointer (a tooltip's query); stopped inside that, the copy would
        // freeze the whole display, not only itself. Stopped again then.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                first.Signal(SIGSTOP);
                const auto probe = testsupport::Run({"xdpyinfo"}, {}, 2s);
                if (probe.finished && probe.exitCode == 0)
                    return true;
                first.Signal(SIGCONT);
                return false;
            },
            30s))
            << "the X server stopped answering with the first copy";

        Child second(env.Command({dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));
        ASSERT_TRUE(second.WaitForStderr("does not answer", 30s)) << second.StderrSoFar();
        const std::string box = testsupport::WaitForWindow(second.Pid(), "Kestrivon");
        ASSERT_FALSE(box.empty()) << "no box titled Kestrivon";
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", box}, {}, 10s).finished);
        testsupport::Screenshot(box, testsupport::ScreenshotFolder() / ("instance-not-answering-" + std::string(theme) + ".png"),
                                dark);
        ASSERT_TRUE(testsupport::PressKeysIn(box, {"Return"}));
        auto result = second.Wait(10s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 1);

        first.Signal(SIGCONT);
        first.Signal(SIGTERM);
        auto end = first.Wait(10s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, 0);
    }
}

} // namespace
