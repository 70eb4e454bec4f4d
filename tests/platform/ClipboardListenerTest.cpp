// The clipboard listener on real notifications: xclip and a peer that
// changes the clipboard in bursts, on the headless display.

#include "core/shell/ClipboardListener.h"
#include "platform/Clipboard.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::clipboard;
using testsupport::Child;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

using Clock = std::chrono::steady_clock;

// The capturing tab's stand-in: reads the text on the clipboard, as a
// capture does (running the event loop while the owner answers).
struct ReadingSink : ClipboardCaptureSink
{
    void CatchClipboardData() override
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
        times.push_back(Clock::now());
    }
    std::vector<std::string> texts;
    std::vector<Clock::time_point> times;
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
        // Changes of earlier tests may still be on their way.
        OwnerWindow();
        PumpFor(50ms);
        listener.SetSink(&sink);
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
    ClipboardListener listener;
};

} // namespace

TEST_F(ClipboardListenerTest, XclipChangesReachTheSinkOnceEach)
{
    std::vector<std::unique_ptr<Child>> peers;
    for (int i = 1; i <= 3; ++i) {
        const std::string text = "xclip change " + std::to_string(i);
        peers.push_back(Xclip(text));
        ASSERT_TRUE(PumpUntil([&] { return sink.texts.size() >= std::size_t(i); })) << text;
        // Nothing more comes for the same change.
        PumpFor(300ms);
        ASSERT_EQ(sink.texts.size(), std::size_t(i));
        EXPECT_EQ(sink.texts.back(), text);
    }
}

TEST_F(ClipboardListenerTest, OwnWritesAreCapturedOnlyWhenAllowed)
{
    // A write that must not be captured: its notification comes after the
    // write has returned, and is still dropped.
    listener.BeginUncapturedWrite();
    const bool written = WriteText(u"not captured");
    listener.EndUncapturedWrite(written);
    ASSERT_TRUE(written);
    PumpFor(400ms);
    EXPECT_TRUE(sink.texts.empty());

    // A write for a paste falls inside the suppression window.
    listener.MarkPasteWrite();
    ASSERT_TRUE(WriteText(u"pasted"));
    PumpFor(400ms);
    EXPECT_TRUE(sink.texts.empty());

    // Other own writes are captured like any change.
    ASSERT_TRUE(WriteText(u"copied"));
    ASSERT_TRUE(PumpUntil([&] { return !sink.texts.empty(); }));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"copied"});

    // And another program's change after a dropped own write is not lost.
    listener.BeginUncapturedWrite();
    listener.EndUncapturedWrite(WriteText(u"again not captured"));
    PumpFor(300ms);
    auto peer = Xclip("from xclip");
    ASSERT_TRUE(PumpUntil([&] { return sink.texts.size() >= 2; }));
    EXPECT_EQ(sink.texts.back(), "from xclip");
}

TEST_F(ClipboardListenerTest, BurstOfChangesLeavesNoBacklog)
{
    // Counts what reaches the listener, to know the burst arrived.
    int notified = 0;
    ASSERT_TRUE(SetChangeHandler([&](const ChangeInfo& info) {
        ++notified;
        listener.OnClipboardChange(info);
    }));
    const long rssBefore = RssKiB();
    const auto start = Clock::now();
    Child burst({CLIP_PEER, "burst", "1000", "1000"}); // 1,000 changes in one second
    ASSERT_TRUE(PumpUntil([&] { return burst.WaitForStderr("done", 1ms); }, 20s)) << burst.StderrSoFar();
    const auto burstEnd = Clock::now();

    // The changes of the burst are each one check of the tick: a change
    // after it is captured as soon as it is reported, not after a queue of
    // work for the burst has run.
    PumpFor(200ms);
    const std::size_t duringBurst = sink.texts.size();
    EXPECT_GE(notified, 900);
    auto peer = Xclip("after the burst");
    ASSERT_TRUE(PumpUntil([&] { return !sink.texts.empty() && sink.texts.back() == "after the burst"; }, 10s));
    const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(sink.times.back() - burstEnd);
    EXPECT_LT(lag.count(), 2000) << "captured " << lag.count() << " ms after the burst";

    // A capture needs 150 ms without a change before it: a burst gives at
    // most one capture per 150 ms it lasts.
    const auto burstMs = std::chrono::duration_cast<std::chrono::milliseconds>(burstEnd - start).count();
    EXPECT_GE(duringBurst, 1u);
    EXPECT_LE(duringBurst, std::size_t(burstMs / 150 + 2)) << "burst of " << burstMs << " ms";

    const long rssAfter = RssKiB();
    EXPECT_LT(rssAfter - rssBefore, 16 * 1024) << rssBefore << " KiB before, " << rssAfter << " after";
    std::printf("burst of 1000 changes in %lld ms: %d reported, %zu captured, next change captured %lld ms after its end, "
                "RSS %+ld KiB\n",
                static_cast<long long>(burstMs), notified, duringBurst, static_cast<long long>(lag.count()),
                rssAfter - rssBefore);
}
