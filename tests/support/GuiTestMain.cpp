// Test main for areas that need the GUI toolkit: starts wx (and with it GTK)
// on the headless display, then runs the tests inside an active event loop
// so that timers, idle handlers and clipboard callbacks are dispatched.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>


namespace {

// A failed assertion fails the running test; the toolkit's own handler
// would open a modal dialog that nobody answers under the headless session.
void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion \"" << cond.utf8_string() << "\" failed in "
                                          << func.utf8_string() << ": " << msg.utf8_string();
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
