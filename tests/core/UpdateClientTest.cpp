// The update client's schedule and offers with a fake clock and fake jobs:
// which ticks start a check, what a finished check leaves behind, and when
// the offer is shown or opened.

#include "core/updates/UpdateClient.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace AppUpdate;

namespace {

// The stored times in these tests are offsets from this fixed moment, so the boundary cases are
// exact to the second and do not depend on the real date.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

// Each call from the client leaves a trace here in a list, a counter or a flag, while idle,
// outcome and applies decide what the client gets back. A test has to set those before the call
// they are meant to steer.
struct FakeHost : UpdateClient::Host
{
    bool idle = true;
    bool polling = false;
    std::vector<wxString> shown;
    int removed = 0;
    std::vector<JobPtr> dialogs; // the job each dialog run got
    UpdateClient::DialogOutcome outcome;
    std::vector<JobPtr> applied;
    bool applies = true;
    int applyFailures = 0;

    bool IsIdle() override { return idle; }
    void StartPolling() override { polling = true; }
    void StopPolling() override { polling = false; }
    void ShowNotification(const wxString& version) override { shown.push_back(version); }
    void RemoveNotification() override { ++removed; }
    UpdateClient::DialogOutcome RunDialog(const JobPtr& offer) override
    {
        dialogs.push_back(offer);
        return outcome;
    }
    bool ApplyUpdate(const JobPtr& download) override
    {
        applied.push_back(download);
        return applies;
    }
    void ReportApplyFailure() override { ++applyFailures; }
};

// The tests drive the client by hand: they call the timer handlers, move the clock and end a check
// with Finish(). No thread or network takes part, because the job starter passed to the client
// only creates a Job and keeps it in started.
class UpdateClientTest : public ::testing::Test
{
protected:
    UpdateClientTest()
        : client(host, config,
                 [this](bool download, const FeedInfo&) {
                     // The test keeps the same Job it hands to the client, which is how Finish()
                     // can later fill in what a worker would deliver. Nothing runs the job, so a
                     // check stays open until the test ends it.
                     auto job = std::make_shared<Job>();
                     job->download = download;
                     started.push_back(job);
                     return job;
                 },
                 clock)
    {
    }

    void SetTime(const char* key, std::int64_t t) { config.Write(key, wxString::Format("%lld", (long long)t)); }
    std::int64_t Time(const char* key) { return ReadUpdateTimestamp(config, key); }

    // The running check ends with the given feed version (empty: failed).
    void Finish(const wxString& version)
    {
        // An ASSERT in a helper leaves only the helper, so the calling test goes on after a
        // failure here.
        ASSERT_FALSE(started.empty());
        JobPtr job = started.back();
        // The feed and the result are filled in before done is set, and OnPoll() comes last
        // because that call is where the client picks up a finished job.
        job->feed.version = version;
        job->result = !version.empty();
        job->done = true;
        client.OnPoll();
    }

    // Members are built in this order and destroyed in reverse. The settings file needs the
    // folder, config refers to what settings owns, and client comes last because its constructor
    // is handed host, config and clock.
    testsupport::TempDir dir;
    std::unique_ptr<wxConfigBase> settings = testsupport::OpenSettings(dir.File("k.cfg"));
    wxConfigBase& config = *settings;
    FakeHost host;
    std::vector<JobPtr> started;
    TestClock clock{1000, kNow};
    UpdateClient client;
};

} // namespace

TEST(UpdateSchedule, Rules)
{
    struct Case
    {
        const char* name;
        // Startup wants ten days since the last check and one day since the last attempt; the
        // daily tick looks at the attempt alone. With a check 3 days old and an attempt 2 days
        // old, startup says no (3 < 10) and daily says yes (2 >= 1). A time ahead of the clock
        // counts as due, so setting the clock back cannot block checks.
        std::int64_t lastCheck, lastAttempt;
        bool startup, daily;
    } cases[] = {
        {"never checked", 0, 0, true, true},
        {"checked three days ago, tried two days ago", kNow - 3 * kDay, kNow - 2 * kDay, false, true},
        {"checked ten days ago to the second", kNow - 10 * kDay, 0, true, true},
        {"checked a second less than ten days ago", kNow - 10 * kDay + 1, 0, false, true},
        {"tried a second less than a day ago", 0, kNow - kDay + 1, false, false},
        {"tried a day ago to the second", 0, kNow - kDay, true, true},
        {"attempt in the future", 0, kNow + 100, true, true},
        {"check in the future", kNow + 100, 0, true, true},
        {"negative times", -5, -5, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartupCheckDue(kNow, c.lastCheck, c.lastAttempt), c.startup) << c.name;
        EXPECT_EQ(DailyCheckDue(kNow, c.lastAttempt), c.daily) << c.name;
    }
    EXPECT_TRUE(OfferMayShow("5.8", "", kNow, 0));
    EXPECT_FALSE(OfferMayShow("5.8", "5.8", kNow, 0));
    EXPECT_TRUE(OfferMayShow("5.8", "5.80", kNow, 0)) << "the skipped text compares exactly";
    // A full day must pass since the last offer: 86399 seconds are too few and 86400 are enough. A
    // stamp in the future does not hold the offer back.
    EXPECT_FALSE(OfferMayShow("5.8", "", kNow, kNow - kDay + 1));
    EXPECT_TRUE(OfferMayShow("5.8", "", kNow, kNow - kDay));
    EXPECT_TRUE(OfferMayShow("5.8", "", kNow, kNow + 10));
}

TEST_F(UpdateClientTest, ScheduledTicksStartChecksAndStampTheAttempt)
{
    SetTime("/updates/LastCheck", kNow - 3 * kDay);
    SetTime("/updates/LastAttempt", kNow - 2 * kDay);
    client.OnStartupTimer();
    EXPECT_TRUE(started.empty()) << "a check three days ago is recent enough at start";
    client.OnDailyTimer();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0]->download);
    EXPECT_TRUE(host.polling);
    // The attempt is stamped while the check is still open, so a check that fails later has used
    // up the day's attempt too.
    EXPECT_EQ(Time("/updates/LastAttempt"), kNow);
    client.OnDailyTimer();
    EXPECT_EQ(started.size(), 1u) << "one check at a time";

    // 5.75 is the program's own version, as UpdateFeedTest expects of GetCurrentVersion(), so this
    // check succeeds without leaving an offer.
    Finish("5.75");
    EXPECT_FALSE(host.polling);
    EXPECT_EQ(Time("/updates/LastCheck"), kNow);
    EXPECT_EQ(client.Offer(), nullptr) << "the same version is no offer";
    clock.Advance((kDay - 1) * 1000);
    client.OnDailyTimer();
    EXPECT_EQ(started.size(), 1u) << "less than a day after the last attempt";
    clock.Advance(1000);
    client.OnDailyTimer();
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(UpdateClientTest, OptionOffStartsNothingAndDropsALateOffer)
{
    config.Write("/updates/CCheckForUpdates", false);
    client.OnStartupTimer();
    client.OnDailyTimer();
    EXPECT_TRUE(started.empty());

    config.Write("/updates/CCheckForUpdates", true);
    // This start also shows that the ticks above stamped no attempt while the option was off; a
    // stamp from the same moment would hold the check back for a day.
    client.OnStartupTimer();
    ASSERT_EQ(started.size(), 1u);
    // The option goes off while the check is running, so it has to be looked at again when the
    // result arrives.
    config.Write("/updates/CCheckForUpdates", false);
    Finish("5.9");
    EXPECT_EQ(client.Offer(), nullptr);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(UpdateClientTest, OfferIsShownOnceADayAndNeverForTheSkippedVersion)
{
    client.OnStartupTimer();
    Finish("5.9");
    ASSERT_NE(client.Offer(), nullptr);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], "5.9");

    // A failed check later keeps the offer.
    clock.Advance(kDay * 1000);
    client.OnDailyTimer();
    Finish("");
    EXPECT_NE(client.Offer(), nullptr);

    // Opening it runs the dialog on the offered job and stamps LastOffered.
    clock.Advance(100 * 1000);
    host.outcome.offered = true;
    host.idle = false;
    EXPECT_FALSE(client.OpenOfferedUpdate()) << "not while the main window is busy";
    host.idle = true;
    // The test takes its own reference because the client drops its offer when the dialog is
    // opened.
    const JobPtr offered = client.Offer();
    EXPECT_TRUE(client.OpenOfferedUpdate());
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0], offered);
    EXPECT_EQ(client.Offer(), nullptr);
    // This is 100 seconds after the last daily attempt. The next jump, to 50 seconds short of a
    // day after the dialog, is therefore 86450 seconds after that attempt: late enough for a new
    // check, too early for a new offer.
    const std::int64_t dialogTime = clock.WallSeconds();
    EXPECT_EQ(Time("/updates/LastOffered"), dialogTime);
    EXPECT_GE(host.removed, 1);

    // The next day's check finds it again, but within a day of the dialog
    // there is no notification and a hotkey does not open it.
    clock.SetWallSeconds(dialogTime + kDay - 50);
    client.OnDailyTimer();
    ASSERT_TRUE(client.CheckRunning());
    Finish("5.9");
    EXPECT_NE(client.Offer(), nullptr);
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_FALSE(client.OpenOfferedUpdate());
    clock.SetWallSeconds(dialogTime + 2 * kDay);
    client.OnDailyTimer();
    ASSERT_TRUE(client.CheckRunning());
    Finish("5.9");
    EXPECT_EQ(host.shown.size(), 2u);

    config.Write("/updates/SkippedVersion", "5.9");
    EXPECT_FALSE(client.IsOfferAllowed());
    // The window is idle and the dialog was two days ago, so what refuses here is the skipped
    // version.
    EXPECT_FALSE(client.OpenOfferedUpdate());
    EXPECT_EQ(host.dialogs.size(), 1u);
}

TEST_F(UpdateClientTest, ManualCheckAndDownloadOutcome)
{
    client.OnStartupTimer();
    client.CheckNow();
    EXPECT_TRUE(host.dialogs.empty()) << "nothing while a background check runs";
    Finish("5.75");

    // The dialog's outcome carries a download that is already complete, so the client can go
    // straight on to ApplyUpdate() without polling for it.
    auto download = std::make_shared<Job>();
    download->download = true;
    download->result = true;
    download->done = true;
    host.outcome.download = download;
    client.CheckNow();
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0], nullptr) << "a manual check gives the dialog no job";
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0], download) << "a finished download is started at once";
    EXPECT_EQ(host.applyFailures, 0);
    EXPECT_EQ(Time("/updates/LastOffered"), 0) << "the dialog showed no newer version";

    // While the started update runs, no check and no dialog.
    ASSERT_TRUE(client.Launched());
    // With a full day gone the daily check would be due, so it is the launched state that holds it
    // back.
    clock.Advance(kDay * 1000);
    client.OnDailyTimer();
    client.CheckNow();
    EXPECT_FALSE(client.CheckRunning());
    EXPECT_EQ(host.dialogs.size(), 1u);
    client.LaunchEnded();

    // A start that fails is reported, and checks go on.
    host.applies = false;
    // The outcome still carries the finished download from above, so this dialog leads to a second
    // ApplyUpdate(), which now returns false.
    client.CheckNow();
    EXPECT_EQ(host.applyFailures, 1);
    EXPECT_FALSE(client.Launched());

    clock.Advance(kDay * 1000);
    client.OnDailyTimer();
    ASSERT_TRUE(client.CheckRunning());
    // The reference is taken before Stop() so that the cancel flag can still be read once the
    // client has let go of the job.
    const JobPtr running = started.back();
    client.Stop();
    EXPECT_TRUE(running->cancel.load());
    EXPECT_FALSE(client.CheckRunning());
    EXPECT_FALSE(host.polling);
}
