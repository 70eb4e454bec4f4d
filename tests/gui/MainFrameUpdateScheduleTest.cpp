// The main window's update schedule when automatic checks are off at start
// and turned on while the program runs: the next tick checks without a
// restart, and a tick while they are off checks nothing.

#include "shell/MainFrame.h"

#include "core/program/ShellPaths.h"
#include "core/program/StartStatistics.h"
#include "core/shell/UpdateCheckSchedule.h"
#include "core/updates/UpdateClient.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/TestClock.h"
#include "updates/AppUpdater.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <fstream>

namespace {

class UpdateScheduleFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_programFolder = wxString::FromUTF8(m_dir.Path()) + "/";
        g_dataFolder = g_programFolder;
        // Nothing listens there: a check that starts fails at once.
        m_feed = g_linkUpdateFeed;
        g_linkUpdateFeed = "http://127.0.0.1:9/updates.php";
        std::ofstream(m_dir.File("kestrivon.cfg")) << "[Options]\nConfigOK=1\nExitConfirmation=0\n"
                                                      "[updates]\nCCheckForUpdates=0\n[Stat]\nWizard=1\n";
        testsupport::InstallSettings(m_dir.File("kestrivon.cfg"));
        frame = new MainFrame(clock);
        alive = frame;
        ASSERT_TRUE(frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition,
                                  wxSize(450, 730), wxDEFAULT_FRAME_STYLE, false, false));
    }
    void TearDown() override
    {
        if (alive)
            alive->Destroy();
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        delete wxConfigBase::Set(nullptr);
        g_linkUpdateFeed = m_feed;
    }

    std::int64_t LastAttempt() { return AppUpdate::ReadUpdateTimestamp(*wxConfigBase::Get(), "/updates/LastAttempt"); }

    // The timer's tick once the clock has passed the time it waits for.
    void Tick(std::int64_t ms)
    {
        clock.Advance(ms);
        wxTimer* timer = frame->UpdateCheckTimer();
        ASSERT_NE(timer, nullptr) << "no update schedule: automatic checks were off at start";
        ASSERT_TRUE(timer->IsRunning());
        timer->Notify();
    }

    testsupport::TempDir m_dir;
    wxString m_feed;
    TestClock clock{1000000, 1'800'000'000};
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> alive;
};

TEST_F(UpdateScheduleFrame, ChecksTurnedOnWhileRunningStartAtTheNextTick)
{
    ASSERT_NE(frame->Updater(), nullptr);
    // Off: the first tick after start checks nothing, and the schedule
    // goes on.
    Tick(UpdateCheckSchedule::kFirstDelayMs);
    EXPECT_EQ(LastAttempt(), 0);
    EXPECT_FALSE(frame->Updater()->Client().CheckRunning());

    // Turned on as the update dialog's box stores it, with no restart.
    AppUpdate::WriteCheckForUpdatesOption(*wxConfigBase::Get(), true);
    Tick(UpdateCheckSchedule::kPeriodMs);
    EXPECT_EQ(LastAttempt(), clock.WallSeconds()) << "the daily tick started no check";

    // Off again: the next day's tick checks nothing.
    AppUpdate::WriteCheckForUpdatesOption(*wxConfigBase::Get(), false);
    const std::int64_t before = LastAttempt();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->Updater()->Client().CheckRunning() &&
                                                     !frame->Updater()->Polling(); }));
    Tick(UpdateCheckSchedule::kPeriodMs);
    EXPECT_EQ(LastAttempt(), before);
}

} // namespace
