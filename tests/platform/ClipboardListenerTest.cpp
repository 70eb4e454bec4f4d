// The clipboard listener on real notifications: xclip and a peer that
// changes the clipboard in bursts, on the headless display.

#include "core/shell/ClipboardListener.h"
#include "platform/Clipboard.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::clipboard;
using testsupport::Child;
using testsupport::PumpPending;
using testsupport::PumpUntil;

namespace {

// The capturing tab's stand-in: reads the text on the clipboard, as a
// capture does (running the event loop while the owner answers).
struct ReadingSink : ClipboardCaptureSink
{
    void CatchClipboardData() override
    {
        ++starts;
        Read();
    }
    void CatchBurstEnd() override
    {
        ++ends;
        Read();
    }
    void Read()
    {
        std::string text;
        if (Open()) {
            std::vector<std::uint8_t> bytes;
            if (GetData(kUnicodeText, bytes))
                for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                    if (bytes[i] || bytes[i + 1])
                        text += char(bytes[i]); // the tests use ASCII
            Close();
        }
        texts.push_back(text);
    }
    std::vector<std::string> texts;
    int starts = 0; // changes handed on as new ones
    int ends = 0;   // states bursts ended in
};

bool WriteText(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text + u'\0') {
        bytes.push_back(std::uint8_t(c & 0xFF));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    if (!Open())
        return false;
    Empty();
    SetData(kUnicodeText, bytes.data(), bytes.size());
    return Close();
}

long RssKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class ClipboardListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Changes of earlier tests may still be on their way: a round trip
        // to the server brings them in, one pass of the loop delivers them.
        OwnerWindow();
        PumpPending();
        listener.SetSink(&sink);
        // The tests move the listener's clock by hand, faster than the
        // server's runs; the one that measures by the server turns it on.
        listener.UseServerTimes(false);
        ASSERT_TRUE(listener.Start());
    }
    void TearDown() override
    {
        listener.Stop();
        ReleaseOwnership();
    }

    std::unique_ptr<Child> Xclip(const std::string& text)
    {
        const std::string file = dir.File("clip-" + std::to_string(++files));
        std::ofstream(file) << text;
        return std::make_unique<Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
    }

    testsupport::TempDir dir;
    int files = 0;
    ReadingSink sink;
    // The listener's clock: the system's, or held where the test puts it and
    // moved on by `stride` at every reading.
    std::optional<std::uint32_t> heldTick;
    std::uint32_t stride = 0;
    struct HeldClock final : Clock
    {
        HeldClock(std::optional<std::uint32_t>& held, const std::uint32_t& stride) : held(held), stride(stride) {}
        std::int64_t SteadyMs() const override
        {
            return held ? std::int64_t(*held += stride) : SystemClock().SteadyMs();
        }
        std::int64_t WallSeconds() const override { return SystemClock().WallSeconds(); }
        std::optional<std::uint32_t>& held;
        const std::uint32_t& stride;
    } clock{heldTick, stride};
    ClipboardListener listener{clock};
    // Notifications that reached the listener, once CountNotifications ran.
    int notified = 0;
    void CountNotifications()
    {
        ASSERT_TRUE(SetChangeHandler([this](const ChangeInfo& info) {
            ++notified;
            listener.OnClipboardChange(info);
        }));
    }
};

} // namespace

TEST_F(ClipboardListenerTest, XclipChangesReachTheSinkOnceEach)
{
    // A second passes at every reading of the listener's clock: no
    // notification falls inside the window, a doubled one becomes a capture.
    heldTick = 1000000;
    stride = 1000;
    std::vector<std::unique_ptr<Child>> peers;
    for (int i = 1; i <= 3; ++i) {
        const std::string text = "xclip change " + std::to_string(i);
        peers.push_back(Xclip(text));
        ASSERT_TRUE(PumpUntil([&] { return sink.texts.size() >= std::size_t(i); })) << text;
        EXPECT_EQ(sink.texts.back(), text);
    }
    // Nothing more comes for the same change: a second capture of one of
    // them would come before the capture of a later change.
    peers.push_back(Xclip("later change"));
    ASSERT_TRUE(PumpUntil([&] { return sink.texts.back() == "later change"; }));
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"xclip change 1", "xclip change 2", "xclip change 3", "later change"}));
}

TEST_F(ClipboardListenerTest, OwnWritesAreCapturedOnlyWhenAllowed)
{
    CountNotifications();
    // The clock stands still unless the test moves it past the window.
    heldTick = 1000000;
    // A write that must not be captured: its notification comes after the
    // write has returned, and is still dropped.
    int before = notified;
    listener.BeginUncapturedWrite();
    const bool written = WriteText(u"not captured");
    listener.EndUncapturedWrite(written);
    ASSERT_TRUE(written);
    ASSERT_TRUE(PumpUntil([&] { return notified > before; }));
    EXPECT_TRUE(sink.texts.empty());

    // A write for a paste falls inside the suppression window.
    *heldTick += 1000;
    before = notified;
    listener.MarkPasteWrite();
    ASSERT_TRUE(WriteText(u"pasted"));
    ASSERT_TRUE(PumpUntil([&] { return notified > before; }));
    EXPECT_TRUE(sink.texts.empty());

    // Other own writes are captured like any change.
    *heldTick += 1000;
    ASSERT_TRUE(WriteText(u"copied"));
    ASSERT_TRUE(PumpUntil([&] { return !sink.texts.empty(); }));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"copied"});

    // And another program's change after a dropped own write is not lost.
    *heldTick += 1000;
    before = notified;
    listener.BeginUncapturedWrite();
    listener.EndUncapturedWrite(WriteText(u"again not captured"));
    ASSERT_TRUE(PumpUntil([&] { return notified > before; }));
    EXPECT_EQ(sink.texts.size(), 1u);
    *heldTick += 1000;
    auto peer = Xclip("from xclip");
    ASSERT_TRUE(PumpUntil([&] { return sink.texts.size() >= 2; }));
    EXPECT_EQ(sink.texts.back(), "from xclip");
}

TEST_F(ClipboardListenerTest, BurstOfChangesLeavesNoBacklog)
{
    // Counts what reaches the listener, to know the burst arrived. The
    // listener's clock stands still during the burst: every change of it
    // falls inside the window of the one before.
    CountNotifications();
    heldTick = 1000000;
    const long rssBefore = RssKiB();
    Child burst({CLIP_PEER, "burst", "1000", "1000"}); // 1,000 changes in one second
    ASSERT_TRUE(PumpUntil([&] { return burst.WaitForStderr("done", 1ms); }, 20s)) << burst.StderrSoFar();

    // The changes of the burst are each one check of the tick: a change
    // after it is captured once it is reported, not after a queue of work
    // for the burst has run.
    // A round trip to the server brings in every change of the burst; one
    // pass of the loop hands them out. Only then does the clock move on.
    OwnerWindow();
    PumpPending();
    EXPECT_GE(notified, 900);
    *heldTick += 1000;
    auto peer = Xclip("after the burst");
    ASSERT_TRUE(PumpUntil([&] { return !sink.texts.empty() && sink.texts.back() == "after the burst"; }, 10s));

    // A capture needs 150 ms without a change before it: a burst gives a
    // few captures, not one per change.
    const std::size_t duringBurst = sink.texts.size() - 1;
    EXPECT_GE(duringBurst, 1u);
    EXPECT_LT(duringBurst, std::size_t(notified / 10)) << notified << " changes reported";

    const long rssAfter = RssKiB();
    EXPECT_LT(rssAfter - rssBefore, 16 * 1024) << rssBefore << " KiB before, " << rssAfter << " after";
}

// A program slowed down gets to changes 200 ms apart at the same moment (the
// listener's clock stands still): measured between the changes themselves,
// by the server's times, they are two copies, not a burst.
TEST_F(ClipboardListenerTest, ChangesApartByTheServerAreNotMergedWhenTheProgramIsLate)
{
    struct Case
    {
        const char* micros;
        int starts;
        int ends;
    };
    listener.UseServerTimes(true);
    CountNotifications();
    heldTick = 1000000;
    for (const Case c : {Case{"250000", 2, 0}, Case{"20000", 1, 1}}) {
        SCOPED_TRACE(c.micros);
        sink.starts = sink.ends = 0;
        // Each case begins a window of its own.
        listener.SetCatchTick(*heldTick - 1000);
        const int before = notified;
        Child burst({CLIP_PEER, "burst", "2", c.micros});
        ASSERT_TRUE(PumpUntil([&] { return burst.WaitForStderr("done", 1ms); }, 20s)) << burst.StderrSoFar();
        OwnerWindow();
        ASSERT_TRUE(PumpUntil([&] { return notified >= before + 2; })) << notified - before << " reported";
        ASSERT_TRUE(PumpUntil([&] { return !listener.IsBurstEndPending() && listener.IsListening(); }));
        EXPECT_EQ(sink.starts, c.starts);
        EXPECT_EQ(sink.ends, c.ends);
    }
}
