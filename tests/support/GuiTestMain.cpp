// Test main for areas that need the GUI toolkit: starts wx (and with it GTK)
// on the headless display, then runs the tests inside an active event loop
// so that timers, idle handlers and clipboard callbacks are dispatched.

#include "support/GuiTestMain.h"

#include "platform/NestedLoops.h"
#include "platform/ToolkitStart.h"
#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>


namespace {

std::vector<wxEventFilter*>& FiltersForEveryTest()
{
    static std::vector<wxEventFilter*> filters;
    return filters;
}

// A failed assertion fails the running test; the toolkit's own handler
// would open a modal dialog that nobody answers under the headless session.
void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion \"" << cond.utf8_string() << "\" failed in "
                                          << func.utf8_string() << ": " << msg.utf8_string();
}

// The tests of one area share a program, test_<area>; started through its
// link test_<area>_<File>, it runs the tests of tests/<area>/<File>.cpp
// alone. An explicit filter is left as given. False: the name names no file.
bool KeepTestsOfFileInName(const char* argv0)
{
    std::string name = argv0;
    name = name.substr(name.find_last_of('/') + 1);
    const std::size_t areaEnd = name.find('_', 5);
    if (name.rfind("test_", 0) != 0 || areaEnd == std::string::npos)
        return true;
    if (GTEST_FLAG_GET(filter) != "*")
        return true;
    const std::string file = name.substr(areaEnd + 1) + ".cpp";
    std::set<std::string> suites;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string path = suite.GetTestInfo(j)->file();
            if (path.size() >= file.size() + 1 && path.compare(path.size() - file.size(), file.size(), file) == 0
                && path[path.size() - file.size() - 1] == '/')
                suites.insert(suite.name());
        }
    }
    if (suites.empty()) {
        fprintf(stderr, "%s: no tests come from %s\n", name.c_str(), file.c_str());
        return false;
    }
    std::string filter;
    for (const std::string& suite : suites)
        filter += (filter.empty() ? "" : ":") + suite + ".*";
    GTEST_FLAG_SET(filter, filter);
    return true;
}

// The program's standard error runs through a pipe: a reader passes
// everything on to the real stderr at once (a test that hangs still shows
// what it printed) and keeps what the current test wrote; at the end of
// each test a toolkit warning in it fails that test (GTK and GLib print
// theirs there; a test that captures stderr itself hands its text on when
// done).
class ToolkitWarningGuard : public ::testing::EmptyTestEventListener
{
public:
    ToolkitWarningGuard()
    {
        int fds[2];
        std::fflush(stderr);
        m_real = dup(STDERR_FILENO);
        if (m_real < 0 || pipe2(fds, O_CLOEXEC) != 0)
            return;
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        m_reader = std::thread([this, in = fds[0]] { Read(in); });
        m_reader.detach(); // children may hold the pipe open past the end
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        testsupport::FailOnToolkitWarnings(Take(), "the test program");
    }

    // What was written since the last call: a mark goes through the pipe,
    // and everything before it is in once the reader has seen it.
    std::string Take()
    {
        if (m_real < 0)
            return {};
        const std::string mark = "\x01guard-mark-" + std::to_string(++m_marks) + "\x01";
        std::fflush(stderr);
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, mark.data(), mark.size());
        std::unique_lock<std::mutex> lock(m_mutex);
        m_seen.wait_for(lock, std::chrono::seconds(10), [&] { return m_text.find(mark) != std::string::npos; });
        std::string text = m_text.substr(0, std::min(m_text.find(mark), m_text.size()));
        m_text.erase(0, std::min(m_text.find(mark) + mark.size(), m_text.size()));
        return text;
    }

private:
    void Read(int in)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(in, buf, sizeof buf);
            if (n <= 0)
                break;
            std::string got(buf, size_t(n));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text += got;
            // The marks stay out of the real stderr.
            std::string shown = got;
            for (size_t at; (at = shown.find("\x01guard-mark-")) != std::string::npos;)
                shown.erase(at, shown.find('\x01', at + 1) + 1 - at);
            for (size_t done = 0; done < shown.size();) {
                const ssize_t w = write(m_real, shown.data() + done, shown.size() - done);
                if (w <= 0)
                    break;
                done += size_t(w);
            }
            m_seen.notify_all();
        }
    }

    int m_real = -1;
    int m_marks = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_seen;
    std::string m_text;
};

} // namespace

testsupport::FilterForEveryTest::FilterForEveryTest(wxEventFilter& filter)
{
    FiltersForEveryTest().push_back(&filter);
}

// Outside an anonymous namespace: the macro below defines wxGetApp() for it.
class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr());
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!KeepTestsOfFileInName(argv[0]))
        return 2;
    // Listing needs no display (test discovery runs every program, also for
    // a run of the core tests alone). The flag is gone from argv by now.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Before the toolkit starts: what it says at start counts for the first test.
    auto* guard = new ToolkitWarningGuard;
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    // As the program does once the toolkit is up.
    platform::ToolkitStarted();
    platform::loops::FollowLoops();
    wxTheApp->CallOnInit();
    wxSetAssertHandler(FailTestOnAssert);
    for (wxEventFilter* filter : FiltersForEveryTest())
        wxEvtHandler::AddFilter(filter);
    // The guard belongs to gtest from here on (its OnTestEnd runs before
    // the printer's, so a failure it adds is reported with its test).
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    int rc = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        rc = RUN_ALL_TESTS();
    }
    // Warnings printed after the last test (while windows are destroyed).
    const std::vector<std::string> late = testsupport::ToolkitWarningLines(guard->Take());
    if (!late.empty()) {
        fprintf(stderr, "toolkit warnings after the last test:\n");
        for (const std::string& line : late)
            fprintf(stderr, "  %s\n", line.c_str());
        rc = 1;
    }
    // Its reader runs until the process ends: the guard is kept past the
    // listeners' end.
    ::testing::UnitTest::GetInstance()->listeners().Release(guard);
    for (wxEventFilter* filter : FiltersForEveryTest())
        wxEvtHandler::RemoveFilter(filter);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
