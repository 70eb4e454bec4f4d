// A crash writes its report from inside the signal and still ends the
// process with that signal; the next start finds the report once.

#include "platform/CrashReport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Kept out of line so the faulting store has a stack frame of its own for the backtrace.
[[gnu::noinline]] void CrashWithNullWrite()
{
    // Pointer and target are both volatile, so the compiler must load the pointer and perform the
    // store. With a plain null pointer it could drop the write or emit a trap, and the child might
    // die of another signal than SIGSEGV.
    volatile int* volatile p = nullptr;
    *p = 1;
}

// Runs `crash` in a child that installed the writer; returns its wait status.
template <typename F>
int CrashChild(const platform::CrashReportSetup& setup, F crash)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so only the child loses its core file limit.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (!platform::InstallCrashReportWriter(setup))
            _exit(3);
        crash();
        // Leaves without running exit handlers or flushing buffers copied from the test process.
        // Status 4 means the crash function returned, 3 that the writer could not be installed.
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(CrashReport, WrittenInsideTheSignalAndOfferedOnce)
{
    testsupport::TempDir dir;
    const std::string config = dir.File("kestrivon.cfg");
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // child is forked.
    std::ofstream(config) << "[Options]\nConfigOK=1\nSleep=250\n";
    platform::CrashReportSetup setup{dir.File("data/CrashReport"), config, "Kestrivon", "5.7.5"};

    const struct
    {
        const char* what;
        int signal;
        void (*crash)();
    } cases[] = {
        {"null write", SIGSEGV, &CrashWithNullWrite},
        {"abort", SIGABRT, [] { std::abort(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports pile up across the cases: the first goes from 0 to 1, the second from 1 to 2.
        const auto before = platform::PendingCrashReports(setup.folder);
        const int status = CrashChild(setup, c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const auto reports = platform::PendingCrashReports(setup.folder);
        ASSERT_EQ(reports.size(), before.size() + 1);
        // Relies on the list putting the newest report last.
        const std::string& report = reports.back();
        struct stat st{};
        ASSERT_EQ(stat(report.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const std::string text = ReadAll(report);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(text.rfind("Kestrivon 5.7.5 crash report\n", 0), 0u) << text;
        EXPECT_NE(text.find("signal: " + std::to_string(c.signal)), std::string::npos) << text;
        EXPECT_NE(text.find("backtrace:\n"), std::string::npos) << text;
        // Frames of the program carry the name it was started by.
        EXPECT_NE(text.find(std::string(program_invocation_name) + "("), std::string::npos)
            << "no frame of ours:\n" << text;
        EXPECT_NE(text.find("configuration file:\n[Options]\nConfigOK=1\nSleep=250\n"), std::string::npos) << text;
    }

    struct stat st{};
    ASSERT_EQ(stat(setup.folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Offered at the next start, then not again.
    for (const std::string& report : platform::PendingCrashReports(setup.folder))
        EXPECT_TRUE(platform::RetireCrashReport(report));
    EXPECT_TRUE(platform::PendingCrashReports(setup.folder).empty());
}
