// Waiting for released modifier keys on timers: at once when they are up,
// when they come up, at the bound when they never do, in order.

#include "core/shell/ModifierReleaseWait.h"

#include "support/FakeTimers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned kCtrl = 1, kAlt = 2, kShift = 4;

// The fake timers' time, so that the bound and the polls agree.
class TimersClock final : public Clock
{
public:
    explicit TimersClock(const testsupport::FakeTimers& timers) : m_timers(timers) {}
    std::int64_t SteadyMs() const override { return m_timers.now; }
    std::int64_t WallSeconds() const override { return m_timers.now / 1000; }

private:
    const testsupport::FakeTimers& m_timers;
};

class ModifierReleaseWaitTest : public ::testing::Test
{
protected:
    testsupport::FakeTimers timers;
    TimersClock clock{timers};
    unsigned down = 0;
    std::string ran;
    ModifierReleaseWait wait{[this] { return down; }, clock, timers.Factory()};
};

} // namespace

TEST_F(ModifierReleaseWaitTest, RunsAtOnceWhenTheKeysAreUp)
{
    down = kShift; // not one of those waited for
    wait.Run(kCtrl | kAlt, [this] { ran += "a"; });
    EXPECT_EQ(ran, "a");
    EXPECT_FALSE(wait.IsWaiting());
    EXPECT_FALSE(timers.AnyRunning());
}

TEST_F(ModifierReleaseWaitTest, RunsOnceTheKeysComeUpWithoutBlocking)
{
    down = kCtrl | kAlt;
    wait.Run(kCtrl | kAlt, [this] { ran += "a"; });
    EXPECT_EQ(ran, "") << "Run returns while the keys are down";
    EXPECT_TRUE(wait.IsWaiting());
    timers.Advance(400);
    EXPECT_EQ(ran, "");
    down = kAlt;
    timers.Advance(ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "") << "one key is still down";
    down = 0;
    timers.Advance(ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "a");
    EXPECT_FALSE(wait.IsWaiting());
    EXPECT_FALSE(timers.AnyRunning()) << "no polling once done";
}

TEST_F(ModifierReleaseWaitTest, AKeyThatNeverComesUpHoldsTheActionForTheBoundOnly)
{
    down = kCtrl;
    wait.Run(kCtrl, [this] { ran += "a"; });
    timers.Advance(ModifierReleaseWait::kBoundMs - ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "");
    timers.Advance(ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "a");
    EXPECT_FALSE(timers.AnyRunning());
}

TEST_F(ModifierReleaseWaitTest, LaterActionsRunAfterTheWaitingOneInOrder)
{
    down = kCtrl;
    wait.Run(kCtrl, [this] { ran += "a"; });
    wait.Run(0, [this] { ran += "b"; }); // needs no key up, but comes second
    wait.Run(kShift, [this] {
        ran += "c";
        wait.Run(0, [this] { ran += "e"; }); // asked for from inside an action
        ran += "d";
    });
    EXPECT_EQ(ran, "");
    down = kShift;
    timers.Advance(ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "ab");
    down = 0;
    timers.Advance(ModifierReleaseWait::kPollMs);
    EXPECT_EQ(ran, "abcde");
    EXPECT_FALSE(wait.IsWaiting());
}
