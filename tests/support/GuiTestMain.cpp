// Test main for areas that need the GUI toolkit: starts wx (and with it GTK)
// on the headless display, then runs the tests inside an active event loop
// so that timers, idle handlers and clipboard callbacks are dispatched.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <set>
#include <string>


namespace {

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

} // namespace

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
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxSetAssertHandler(FailTestOnAssert);
    int rc = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
