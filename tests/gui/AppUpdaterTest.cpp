// The update client in the window system: the offer's desktop notification
// (dunst on the session's private bus) whose click opens the dialog, the
// tray balloon path, and the real modal dialog run around the main window.

#include "gui/ThemedConfigTest.h"

#include "platform/NestedLoops.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TestClock.h"
#include "updates/AppUpdater.h"
#include "updates/UpdateDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>

using namespace std::chrono_literals;
using namespace AppUpdate;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

class Dunst
{
public:
    Dunst() : m_child({"dunst", "-config", "/dev/null"}) {}
    bool WaitReady()
    {
        return testsupport::PumpUntil(
            [] { return testsupport::Run({"dunstctl", "count", "displayed"}, {}, 2s).exitCode == 0; }, 10s);
    }
    static std::string Ctl(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"dunstctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::Run(argv, {}, 5s).out;
    }
    static int Displayed() { return std::atoi(Ctl({"count", "displayed"}).c_str()); }

private:
    testsupport::Child m_child;
};

class AppUpdaterTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(240, 160));
    }
    void TearDown() override
    {
        updater.reset();
        testsupport::DestroyAndWait(frame);
        ThemedConfigTest::TearDown();
    }

    void Make(bool trayIconShown, bool fakeDialog = true)
    {
        AppUpdater::Links links;
        links.frame = frame;
        // As the main window answers: not while a dialog of the program runs.
        links.isIdle = [] { return !platform::loops::AnyOpen(); };
        links.showTrayBalloon = [this, trayIconShown](const wxString& title, const wxString& text) {
            if (trayIconShown)
                balloons.push_back(title + "|" + text);
            return trayIconShown;
        };
        links.clearTrayBalloon = [this] { ++balloonsCleared; };
        links.portable = true;
        links.clock = &clock;
        links.startJob = [this](bool download, const FeedInfo&) {
            auto job = std::make_shared<Job>();
            job->download = download;
            started.push_back(job);
            return job;
        };
        if (fakeDialog)
            links.runDialog = [this](const JobPtr& offer) {
                dialogs.push_back(offer);
                return UpdateClient::DialogOutcome{true, nullptr};
            };
        updater = std::make_unique<AppUpdater>(std::move(links));
    }

    // A background check a day after the last one that finds 5.9.
    void OfferFromBackgroundCheck()
    {
        clock.Advance(86400 * 1000);
        const std::size_t before = started.size();
        updater->OnDailyTimer();
        ASSERT_EQ(started.size(), before + 1);
        EXPECT_TRUE(updater->Polling());
        started.back()->feed.version = "5.9";
        started.back()->result = true;
        started.back()->done = true;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !updater->Polling(); })) << "the poll timer never saw the end";
        ASSERT_NE(updater->Client().Offer(), nullptr);
    }

    void SaveShot(const platform::ScreenRect& r, const std::vector<std::uint8_t>& rgb, const std::string& name)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxImage img(r.width, r.height);
        std::copy(rgb.begin(), rgb.end(), img.GetData());
        const wxString dir = wxFileName(KESTRIVON_BINARY).GetPath() + "/../screenshots";
        wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(img.SaveFile(dir + "/" + name + (GetParam() ? "-dark" : "-light") + ".png", wxBITMAP_TYPE_PNG));
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<AppUpdater> updater;
    TestClock clock{1000, kNow};
    std::vector<JobPtr> started;
    std::vector<JobPtr> dialogs;
    std::vector<wxString> balloons;
    int balloonsCleared = 0;
};

} // namespace

TEST_P(AppUpdaterTest, OwnNotificationClickOpensTheOffer)
{
    Dunst dunst;
    ASSERT_TRUE(dunst.WaitReady());
    Make(/*trayIconShown*/ false);

    // dunst draws in the screen's top right corner.
    const platform::ScreenSize screen = platform::VirtualScreenSize();
    const platform::ScreenRect corner{screen.width - 420, 0, 420, 160};
    const auto before = platform::CaptureScreen(corner);

    OfferFromBackgroundCheck();
    EXPECT_TRUE(updater->OwnNotificationShown());
    ASSERT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 1; }, 10s));
    std::vector<std::uint8_t> shot;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        shot = platform::CaptureScreen(corner);
        return shot != before;
    })) << "the notification never appeared on the screen";
    SaveShot(corner, shot, "update-notification");

    // The default action: a click. The daemon may still be settling the
    // notification it just drew and drop the first request; once acted on,
    // the notification is gone, so a repeat cannot open a second dialog.
    bool clicked = false;
    for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
        Dunst::Ctl({"action", "0"});
        clicked = testsupport::PumpUntil([&] { return !dialogs.empty(); }, 3s);
    }
    ASSERT_TRUE(clicked);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], started[0]) << "the dialog gets the offered check";
    EXPECT_FALSE(updater->OwnNotificationShown());
    EXPECT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 0; }, 10s));
    EXPECT_EQ(ReadUpdateTimestamp(*m_cfg, "/updates/LastOffered"), clock.WallSeconds());
}

TEST_P(AppUpdaterTest, TrayBalloonPath)
{
    Make(/*trayIconShown*/ true);
    EXPECT_FALSE(updater->OnBalloonClick()) << "no balloon of ours is shown";
    OfferFromBackgroundCheck();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0], "Kestrivon updates|Kestrivon 5.9 is available. Click here to update.");
    EXPECT_TRUE(updater->BalloonViaTray());
    EXPECT_FALSE(updater->OwnNotificationShown());

    // Another notification of the program took the balloon's place, or it
    // timed out: a later click on some other balloon is not ours.
    updater->WithdrawNotification();
    EXPECT_EQ(balloonsCleared, 1);
    EXPECT_FALSE(updater->OnBalloonClick());
    OfferFromBackgroundCheck();
    EXPECT_TRUE(updater->BalloonViaTray());
    updater->BalloonGone();
    EXPECT_FALSE(updater->OnBalloonClick());
    EXPECT_TRUE(dialogs.empty());
    // A hotkey opens the offer instead of the history window.
    EXPECT_TRUE(updater->OpenOfferedUpdate());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(updater->OpenOfferedUpdate()) << "the offer was taken";
}

TEST_P(AppUpdaterTest, ManualCheckRunsTheDialogOverTheMainWindow)
{
    Make(/*trayIconShown*/ false, /*fakeDialog*/ false);
    ASSERT_FALSE(frame->IsShown());
    // The check the dialog starts fails at once; then its close button.
    bool closed = false;
    bool modalSeen = false;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<UpdateDialog*>(w);
            if (!dlg || !dlg->IsModal() || dlg->Status()->GetLabel() != "Unable to retrieve update information.")
                continue;
            EXPECT_TRUE(frame->IsShown()) << "the main window is shown under the dialog";
            // The list of loops knows it as the innermost dialog.
            EXPECT_EQ(platform::loops::InnermostDialog(), dlg->GetHandle());
            modalSeen = true;
            EXPECT_TRUE(updater->DialogOpen());
            wxCommandEvent ev(wxEVT_BUTTON, wxID_CANCEL);
            dlg->GetEventHandler()->ProcessEvent(ev);
            closed = true;
            driver.Stop();
        }
    });
    driver.Start(50);
    // Inside the dialog's loop, the check it started fails.
    wxTheApp->CallAfter([&] {
        if (!started.empty())
            started[0]->done = true;
    });
    updater->CheckNow(); // runs modally until the driver closes it
    EXPECT_TRUE(closed);
    EXPECT_FALSE(updater->DialogOpen());
    EXPECT_TRUE(modalSeen);
    EXPECT_FALSE(platform::loops::AnyOpen());
    EXPECT_FALSE(frame->IsShown()) << "a hidden main window is hidden again";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0]->cancel.load());
}

// Check for updates as the menu runs it, ending without release notes: no
// empty notes box (with its caret) stays in the dialog.
TEST_P(AppUpdaterTest, ManualCheckWithoutNotesShowsNoNotesBox)
{
    struct Case
    {
        const char* name;
        bool ok;
        const char* status;
    };
    const Case cases[] = {
        {"update-up-to-date-menu", true, "You are using the latest version of Kestrivon."},
        {"update-check-failed-menu", false, "Unable to retrieve update information."},
    };
    Make(/*trayIconShown*/ false, /*fakeDialog*/ false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        bool seen = false;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<UpdateDialog*>(w);
                if (!dlg || !dlg->IsModal() || dlg->Status()->GetLabel() != c.status)
                    continue;
                driver.Stop();
                seen = true;
                EXPECT_FALSE(dlg->Notes()->IsShown()) << "an empty notes box";
                dlg->Raise();
                testsupport::WaitPainted(dlg);
                testsupport::Settle();
                const wxRect r = dlg->GetScreenRect();
                const platform::ScreenRect rect{r.x, r.y, r.width, r.height};
                SaveShot(rect, platform::CaptureScreen(rect), c.name);
                wxCommandEvent ev(wxEVT_BUTTON, wxID_CANCEL);
                dlg->GetEventHandler()->ProcessEvent(ev);
                return;
            }
        });
        driver.Start(50);
        wxTheApp->CallAfter([&] {
            ASSERT_EQ(started.size(), 1u);
            started[0]->feed.version = AppUpdate::GetCurrentVersion();
            started[0]->result = c.ok;
            started[0]->done = true;
        });
        updater->CheckNow(); // runs modally until the driver closes it
        EXPECT_TRUE(seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, AppUpdaterTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });
