// The program's log target: error and warning records from any thread
// reach the user as one notice per burst, without a dialog; every record
// still goes to stderr.

#include "shell/UserLog.h"

#include "core/shell/AssertHandler.h"

#include "support/EventWait.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <thread>
#include <vector>

namespace {

TEST(UserLog, BurstFromWorkerThreadsIsOneNotice)
{
    std::vector<LogBurst::Notice> told;
    testsupport::StderrCapture err;
    wxLog* old = wxLog::SetActiveTarget(new UserLog([&](const LogBurst::Notice& n) { told.push_back(n); }));

    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([i] { wxLogError("worker %d failed", i); });
    for (std::thread& t : workers)
        t.join();
    wxLogWarning("a warning on the GUI thread");
    wxLogMessage("only for the log");

    // The workers' records are handed to the target at idle time, as the
    // program's main loop does.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return !told.empty();
    }));
    ASSERT_TRUE(testsupport::Settle());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].error);
    // The GUI thread's record comes first (the workers' wait for idle
    // time); three texts are named, the fourth counted.
    EXPECT_TRUE(told[0].text.StartsWith("a warning on the GUI thread\n")) << told[0].text;
    EXPECT_TRUE(told[0].text.EndsWith("And 1 more problem.")) << told[0].text;
    EXPECT_FALSE(told[0].text.Contains("only for the log"));

    // A later record is a burst of its own.
    wxLogWarning("later");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told[1].text, "later");
    EXPECT_FALSE(told[1].error);

    wxLog::FlushActive();
    delete wxLog::SetActiveTarget(old);
    const std::string text = err.Text();
    for (const char* record : {"worker 0 failed", "worker 1 failed", "worker 2 failed", "a warning on the GUI thread",
                               "only for the log", "later"})
        EXPECT_NE(text.find(record), std::string::npos) << record << "\n" << text;
}

// A failed internal check of the toolkit, as the program's handler reports
// it, reaches the user as a plain sentence: no source file, line, function
// or condition in the notice. stderr keeps the details.
TEST(UserLog, ToolkitCheckIsToldInPlainWords)
{
    std::vector<LogBurst::Notice> told;
    testsupport::StderrCapture err;
    wxLog* old = wxLog::SetActiveTarget(new UserLog([&](const LogBurst::Notice& n) { told.push_back(n); }));
    const wxAssertHandler_t previous = wxSetAssertHandler(&LogFailedAssert);
    // An empty image has no width: the toolkit's own check says so.
    EXPECT_LE(wxImage().GetWidth(), 0);
    wxSetAssertHandler(previous);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !told.empty(); }));

    wxLog::FlushActive();
    delete wxLog::SetActiveTarget(old);
    const std::string details = err.Text();
    EXPECT_NE(details.find("image.cpp"), std::string::npos) << details;
    EXPECT_NE(details.find("invalid image"), std::string::npos) << details;
    ASSERT_EQ(told.size(), 1u);
    for (const char* inner : {"image.cpp", "invalid image", "IsOk", "GetWidth", "check failed"})
        EXPECT_FALSE(told[0].text.Contains(inner)) << inner << " in: " << told[0].text;
    EXPECT_EQ(told[0].text, "Kestrivon ran into an internal problem and carried on. If something does not work as "
                            "expected, please restart the program.");
}

} // namespace
