// Which clipboard changes the listener hands to the capturing tab, on an
// injected millisecond clock with timers that fire as it moves.

#include "core/shell/ClipboardListener.h"
#include "core/shell/ClockFile.h"
#include "support/TempDir.h"
#include "support/FakeTimers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::clipboard::ChangeInfo;

using FakeClock = testsupport::FakeTimers;

// Counts captures; a capture may take time or report a change of its own.
struct FakeSink : ClipboardCaptureSink
{
    void CatchClipboardData() override
    {
        ++captures;
        if (clock)
            clock->now += captureTakes;
        if (nested)
            nested->OnClipboardChange({});
        if (during)
            during();
    }
    void CatchBurstEnd() override
    {
        ++burstEnds;
        burstEndTimes.push_back(clock ? clock->now : 0);
    }
    int captures = 0;
    int burstEnds = 0;
    std::vector<std::uint32_t> burstEndTimes;
    FakeClock* clock = nullptr;
    std::uint32_t captureTakes = 0;
    ClipboardListener* nested = nullptr;
    std::function<void()> during;
};

struct Fixture
{
    explicit Fixture(std::uint32_t start, std::int64_t compensator = 0)
        : listener(clock, clock.Factory())
    {
        clock.now = start;
        sink.clock = &clock;
        listener.SetSink(&sink);
        listener.SetDelayCompensator(compensator);
    }
    // Delivers a change at `at` and says whether it was captured at once
    // (timers that fall due on the way do not fire).
    bool ChangeAt(std::uint32_t at, bool own = false)
    {
        clock.now = at;
        const int before = sink.captures;
        listener.OnClipboardChange(ChangeInfo{own});
        return sink.captures > before;
    }
    FakeClock clock;
    FakeSink sink;
    ClipboardListener listener;
};

TEST(ClipboardListener, SecondChangeIsCapturedOnlyAfterTheWindow)
{
    struct Case
    {
        std::uint32_t first;
        std::uint32_t gap;
        std::int64_t compensator;
        bool secondCaptured;
    } cases[] = {
        {100000, 100, 0, false},
        {100000, 149, 0, false},
        {100000, 150, 0, true},
        {100000, 0, 0, false},
        // A positive compensator shortens the window; 150 switches it off.
        {100000, 0, 500, true},
        {100000, 0, 150, true},
        {100000, 0, 149, false},
        {100000, 1, 149, true},
        // A negative one moves it into the future: 500 to 649 ms are dropped.
        {100000, 100, -500, true},
        {100000, 499, -500, true},
        {100000, 500, -500, false},
        {100000, 649, -500, false},
        {100000, 650, -500, true},
        // The tick wraps past 2^32 between the two changes.
        {0xFFFFFF00u, 0x100, 0, true},
        {0xFFFFFFB0u, 0x95, 0, false}, // 149 across the wrap
        {0xFFFFFFB0u, 0x96, 0, true},  // 150 across the wrap
        // Only the low 32 bits of the compensator count.
        {100000, 0, (std::int64_t(1) << 32) + 500, true},
        {100000, 100, (std::int64_t(1) << 32), false},
    };
    for (const Case& c : cases) {
        Fixture f(0, c.compensator);
        EXPECT_TRUE(f.ChangeAt(c.first)) << c.first;
        EXPECT_EQ(f.ChangeAt(c.first + c.gap), c.secondCaptured)
            << "gap " << c.gap << " compensator " << c.compensator;
        EXPECT_TRUE(f.listener.IsListening());
    }
}

// With the server's time of each change, the window lies between the
// changes themselves: a program that gets to them late (its clock stands
// still here) still tells copies 200 ms apart from a burst.
TEST(ClipboardListener, WithServerTimesTheWindowLiesBetweenTheChanges)
{
    struct Case
    {
        std::uint32_t firstServer;
        std::uint32_t serverGap;
        std::int64_t compensator;
        bool secondCaptured;
    } cases[] = {
        {50000, 200, 0, true},
        {50000, 149, 0, false},
        {50000, 150, 0, true},
        {50000, 0, 500, true},
        {50000, 100, -500, true},
        {50000, 500, -500, false},
        {50000, 650, -500, true},
        {0xFFFFFFB0u, 0x95, 0, false}, // 149 across the wrap
        {0xFFFFFFB0u, 0x96, 0, true},  // 150 across the wrap
    };
    for (const Case& c : cases) {
        Fixture f(0, c.compensator);
        f.clock.now = 100000;
        f.listener.OnClipboardChange(ChangeInfo{false, c.firstServer});
        EXPECT_EQ(f.sink.captures, 1);
        // Reported at the same moment of the program's clock.
        f.listener.OnClipboardChange(ChangeInfo{false, c.firstServer + c.serverGap});
        EXPECT_EQ(f.sink.captures == 2, c.secondCaptured)
            << "server gap " << c.serverGap << " compensator " << c.compensator;
    }

    // A capture that takes long does not move the window: the next copy,
    // 200 ms after by the server, reported while the capture still runs,
    // is taken as a copy of its own once things are quiet.
    Fixture slow(0);
    slow.clock.now = 100000;
    slow.sink.captureTakes = 1000;
    slow.sink.during = [&] { slow.listener.OnClipboardChange(ChangeInfo{false, 50200}); };
    slow.listener.OnClipboardChange(ChangeInfo{false, 50000});
    slow.sink.during = nullptr;
    slow.sink.captureTakes = 0;
    slow.clock.Advance(ClipboardListener::kQuietMs);
    EXPECT_EQ(slow.sink.captures, 2);
    EXPECT_EQ(slow.sink.burstEnds, 0);

    // A paste's own write falls inside the window that its mark opened; the
    // next change of another program is measured from the write's own.
    Fixture paste(0);
    paste.clock.now = 100000;
    paste.listener.OnClipboardChange(ChangeInfo{false, 50000});
    paste.clock.now = 200000;
    paste.listener.MarkPasteWrite();
    paste.listener.OnClipboardChange(ChangeInfo{true, 60000});
    EXPECT_EQ(paste.sink.captures, 1);
    paste.listener.OnClipboardChange(ChangeInfo{false, 60100});
    EXPECT_EQ(paste.sink.captures, 1);
    paste.listener.OnClipboardChange(ChangeInfo{false, 60300});
    EXPECT_EQ(paste.sink.captures, 2);

    // A test that moves the clock by hand: the server's times are ignored.
    Fixture held(0);
    held.listener.UseServerTimes(false);
    held.clock.now = 100000;
    held.listener.OnClipboardChange(ChangeInfo{false, 50000});
    held.listener.OnClipboardChange(ChangeInfo{false, 50200});
    EXPECT_EQ(held.sink.captures, 1);
}

// A change reported while a capture runs, 150 ms or more after the
// captured one by the server, is a copy of its own: it is read as soon as
// the capture ends, before the next copy can replace it. Closer to the
// captured one it belongs to its burst, which stays one clip.
TEST(ClipboardListener, ACopyReportedDuringACaptureIsReadWhenTheCaptureEnds)
{
    const struct
    {
        std::uint32_t serverGap; // from the captured change to the one reported during it
        std::vector<std::string> read;
    } cases[] = {
        {200, {"A", "B", "C"}},
        {150, {"A", "B", "C"}},
        {149, {"A", "C"}},
    };
    for (const auto& c : cases) {
        Fixture f(0);
        f.clock.now = 100000;
        std::string clipboard = "A";
        std::vector<std::string> read;
        bool reported = false;
        f.sink.during = [&] {
            read.push_back(clipboard);
            if (std::exchange(reported, true))
                return;
            // The machine is loaded: the capture takes a second, and the
            // next copy is reported while it runs.
            f.clock.now += 1000;
            clipboard = "B";
            f.listener.OnClipboardChange(ChangeInfo{false, 50000 + c.serverGap});
        };
        f.listener.OnClipboardChange(ChangeInfo{false, 50000});
        // The copy after it, 200 ms later by the server, reaches the
        // program a moment after the capture ended.
        f.clock.Advance(10);
        clipboard = "C";
        f.listener.OnClipboardChange(ChangeInfo{false, 50000 + c.serverGap + 200});
        f.clock.Advance(1000);
        EXPECT_EQ(read, c.read) << "server gap " << c.serverGap;
        EXPECT_EQ(f.sink.burstEnds, 0) << "server gap " << c.serverGap;
    }
}

TEST(ClipboardListener, EveryChangeRestartsTheWindow)
{
    // A burst of changes 100 ms apart: only the first is captured, because a
    // dropped change moves the tick as well.
    Fixture f(0);
    EXPECT_TRUE(f.ChangeAt(10000));
    EXPECT_FALSE(f.ChangeAt(10100));
    EXPECT_FALSE(f.ChangeAt(10200));
    EXPECT_FALSE(f.ChangeAt(10349));
    EXPECT_TRUE(f.ChangeAt(10499));
    EXPECT_EQ(f.listener.CatchTick(), 10499u);
}

TEST(ClipboardListener, TheWindowStartsWhenTheCaptureHasEnded)
{
    Fixture f(0);
    f.sink.captureTakes = 300; // the capture reads the clipboard for 300 ms
    EXPECT_TRUE(f.ChangeAt(10000));
    EXPECT_EQ(f.listener.CatchTick(), 10300u);
    EXPECT_FALSE(f.ChangeAt(10449)); // 449 after the start, 149 after the end
    f.sink.captureTakes = 0;
    EXPECT_TRUE(f.ChangeAt(10449 + 150));
}

TEST(ClipboardListener, ChangesReportedDuringACaptureEndTheBurstOnceQuiet)
{
    Fixture f(0);
    f.sink.nested = &f.listener;
    f.sink.captureTakes = 1000;
    EXPECT_TRUE(f.ChangeAt(10000));
    EXPECT_EQ(f.sink.captures, 1);
    EXPECT_TRUE(f.listener.IsListening());
    // What the change during the capture left is taken once it is quiet.
    f.clock.Advance(1000);
    EXPECT_EQ(f.sink.captures, 1);
    EXPECT_EQ(f.sink.burstEnds, 1);
}

// Changes `gap` ms apart: the first of a burst is captured at once, the
// dropped ones leave one capture of the state the burst ends in, 150 ms
// after its last change.
TEST(ClipboardListener, TheStateABurstEndsInIsCapturedOnceQuiet)
{
    for (const std::uint32_t gap : {60u, 100u, 149u, 160u}) {
        Fixture f(0);
        const std::uint32_t start = 100000;
        for (std::uint32_t i = 0; i < 4; ++i) {
            f.clock.AdvanceTo(start + i * gap);
            f.listener.OnClipboardChange(ChangeInfo{});
        }
        f.clock.Advance(1000);
        const bool burst = gap < 150;
        EXPECT_EQ(f.sink.captures, burst ? 1 : 4) << "gap " << gap;
        ASSERT_EQ(f.sink.burstEnds, burst ? 1 : 0) << "gap " << gap;
        if (burst) {
            EXPECT_EQ(f.sink.burstEndTimes[0], start + 3 * gap + 150) << "gap " << gap;
        }
        EXPECT_FALSE(f.listener.IsBurstEndPending());
    }
}

TEST(ClipboardListener, ANewBurstOrAnOwnWriteSupersedesAPendingEnd)
{
    Fixture f(0);
    EXPECT_TRUE(f.ChangeAt(10000));
    EXPECT_FALSE(f.ChangeAt(10100));
    ASSERT_TRUE(f.listener.IsBurstEndPending());
    // Our own paste write: the clipboard holds our data now.
    f.listener.MarkPasteWrite();
    EXPECT_FALSE(f.ChangeAt(10120, true));
    f.clock.Advance(1000);
    EXPECT_EQ(f.sink.burstEnds, 0);

    // A change let through reads the newest state itself.
    EXPECT_TRUE(f.ChangeAt(20000));
    EXPECT_FALSE(f.ChangeAt(20100));
    EXPECT_TRUE(f.ChangeAt(20300)); // 200 ms after the dropped one
    f.clock.Advance(1000);
    EXPECT_EQ(f.sink.burstEnds, 0);
    EXPECT_EQ(f.sink.captures, 3);

    // Stopped: nothing more.
    EXPECT_TRUE(f.ChangeAt(30000));
    EXPECT_FALSE(f.ChangeAt(30100));
    f.listener.Stop();
    f.clock.Advance(1000);
    EXPECT_EQ(f.sink.burstEnds, 0);
}

TEST(ClipboardListener, WithoutACapturingTabChangesOnlyMoveTheTick)
{
    Fixture f(0);
    f.listener.SetSink(nullptr);
    f.ChangeAt(10000);
    EXPECT_EQ(f.listener.CatchTick(), 10000u);
    f.listener.SetSink(&f.sink);
    EXPECT_FALSE(f.ChangeAt(10100));
    EXPECT_TRUE(f.ChangeAt(10300));
}

TEST(ClipboardListener, PasteWritesFallInsideTheWindow)
{
    Fixture f(0);
    EXPECT_TRUE(f.ChangeAt(10000));
    f.clock.now = 20000;
    f.listener.MarkPasteWrite();
    EXPECT_FALSE(f.ChangeAt(20003, true));
    // The next change of another program, well after, is captured.
    EXPECT_TRUE(f.ChangeAt(21000));
    // An own write without the mark is captured like any change (the tab
    // itself decides about repeats).
    EXPECT_TRUE(f.ChangeAt(22000, true));
}

TEST(ClipboardListener, UncapturedWritesAreNotCapturedWhenReportedLater)
{
    // The notification of the write comes after the write has returned.
    Fixture f(0);
    f.listener.BeginUncapturedWrite();
    EXPECT_FALSE(f.listener.IsListening());
    f.listener.EndUncapturedWrite(true);
    EXPECT_TRUE(f.listener.IsListening());
    EXPECT_FALSE(f.ChangeAt(10000, true));
    EXPECT_EQ(f.listener.CatchTick(), 0u) << "a dropped own write is not a change";
    EXPECT_TRUE(f.ChangeAt(10001));
    EXPECT_TRUE(f.ChangeAt(11000, true)) << "only the one write is skipped";

    // Reported while the write was still in progress.
    f.listener.BeginUncapturedWrite();
    f.ChangeAt(12000, true);
    f.listener.EndUncapturedWrite(true);
    EXPECT_TRUE(f.ChangeAt(13000, true));

    // A write that failed reports nothing, so nothing is skipped.
    f.listener.BeginUncapturedWrite();
    f.listener.EndUncapturedWrite(false);
    EXPECT_TRUE(f.ChangeAt(14000, true));

    // Two writes, two notifications.
    for (int i = 0; i < 2; ++i) {
        f.listener.BeginUncapturedWrite();
        f.listener.EndUncapturedWrite(true);
    }
    EXPECT_FALSE(f.ChangeAt(15000, true));
    EXPECT_FALSE(f.ChangeAt(16000, true));
    EXPECT_TRUE(f.ChangeAt(17000, true));

    // Another program's change before the own one: the own one is lost and
    // does not swallow a later own write that must be captured.
    f.listener.BeginUncapturedWrite();
    f.listener.EndUncapturedWrite(true);
    EXPECT_TRUE(f.ChangeAt(18000));
    EXPECT_TRUE(f.ChangeAt(19000, true));

    // The notification comes while a capture runs the event loop: it is
    // ignored there, and the next own write is captured.
    f.sink.during = [&] {
        f.listener.BeginUncapturedWrite();
        f.listener.EndUncapturedWrite(true);
        f.listener.OnClipboardChange(ChangeInfo{true});
    };
    EXPECT_TRUE(f.ChangeAt(20000));
    f.sink.during = {};
    EXPECT_EQ(f.sink.captures, 8);
    EXPECT_TRUE(f.ChangeAt(21000, true));

    // An earlier write's notification that comes during a later uncaptured
    // write belongs to the earlier one: the later one's is dropped too.
    f.listener.BeginUncapturedWrite();
    f.listener.EndUncapturedWrite(true);
    f.listener.BeginUncapturedWrite();
    f.ChangeAt(22000, true);
    f.listener.EndUncapturedWrite(true);
    EXPECT_FALSE(f.ChangeAt(23000, true));
    EXPECT_TRUE(f.ChangeAt(24000, true));
}

TEST(ClipboardListener, StoppedListenerCapturesNothing)
{
    Fixture f(0);
    f.listener.Stop();
    EXPECT_FALSE(f.listener.IsListening());
    EXPECT_FALSE(f.ChangeAt(100000));
    EXPECT_FALSE(f.listener.Start());
    EXPECT_EQ(f.sink.captures, 0);
}

// The clock a test sets for a running copy: what the file says, and the
// last good reading while it is missing or unreadable.
TEST(ClockFile, ReadsTheTimeTheFileHolds)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("clock");
    ClockFile clock(path);
    EXPECT_EQ(clock.Now(), 0u) << "no file yet";
    const struct
    {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"1000000\n", 1000000}, {"1000200", 1000200}, {"", 1000200}, {"soon\n", 1000200},
        {"12x\n", 1000200},     {"4294967295\n", 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(clock.Now(), c.expected);
    }
    std::remove(path.c_str());
    EXPECT_EQ(clock.Now(), 4294967295u);
}

} // namespace
