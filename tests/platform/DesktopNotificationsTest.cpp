// Desktop notifications when the service is missing or hangs: the caller
// is never blocked and hears of the failure through its callback.

#include "platform/DesktopNotifications.h"

#include "support/EventWait.h"
#include "support/NotificationDaemon.h"

#include <gtest/gtest.h>

#include <wx/timer.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

TEST(DesktopNotifications, WithoutASessionBusTheFailureIsReportedAtOnce)
{
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::optional<std::uint32_t> id;
    {
        platform::DesktopNotifications n("Kestrivon");
        n.Show("Kestrivon", "no bus", -1, [&](std::uint32_t got) { id = got; });
        EXPECT_FALSE(id) << "reported inside the call";
        EXPECT_TRUE(testsupport::PumpUntil([&] { return id.has_value(); }, 2s));
    }
    if (!bus.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    EXPECT_EQ(id, 0u);
}

TEST(DesktopNotifications, AServiceThatDoesNotAnswerNeverBlocksTheCaller)
{
    // The service takes its name, then stops answering.
    testsupport::NotificationDaemon dunst;
    ASSERT_TRUE(dunst.WaitReady());
    dunst.Signal(SIGSTOP);

    int ticks = 0;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    ticker.Start(50);

    std::optional<std::uint32_t> id;
    int ticksAtAnswer = -1;
    platform::DesktopNotifications n("Kestrivon");
    n.Show("Kestrivon", "hung service", -1, [&](std::uint32_t got) {
        id = got;
        ticksAtAnswer = ticks;
    });
    n.Show("Kestrivon", "second", -1);
    n.CloseLast();
    EXPECT_FALSE(id) << "answered inside the call";
    // The event loop keeps running while the call waits for its deadline.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return id.has_value(); },
                                       std::chrono::milliseconds(platform::DesktopNotifications::kReplyTimeoutMs) + 3s));
    EXPECT_EQ(id, 0u);
    // The answer (none) came after the loop had served the timer; how long
    // the call waits is measured in bench/, not asserted here.
    EXPECT_GT(ticksAtAnswer, 0);
}

// The object may go while a call is under way; the late answer is dropped.
TEST(DesktopNotifications, DestroyedWhileACallIsPending)
{
    testsupport::NotificationDaemon dunst;
    ASSERT_TRUE(dunst.WaitReady());
    bool called = false;
    // A call made after the first on the same connection is answered after it.
    std::optional<std::uint32_t> later;
    platform::DesktopNotifications n("Kestrivon");
    {
        platform::DesktopNotifications gone("Kestrivon");
        gone.Show("Kestrivon", "gone before the answer", 1000, [&](std::uint32_t) { called = true; });
        n.Show("Kestrivon", "after", 1000, [&](std::uint32_t got) { later = got; });
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return later.has_value(); }, 10s));
    EXPECT_NE(later, 0u);
    EXPECT_FALSE(called);
}

} // namespace
