// Owners that answer, but so slowly that a read of theirs would never end:
// a read keeps a pace, and the read of an owner that lost the clipboard to
// a new one goes on to its end.

#include "platform/Clipboard.h"
#include "platform/WindowInfo.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <chrono>
#include <csignal>
#include <fstream>

// Last: Xlib's macros clash with names in the headers above.
#include "platform/X11.h"
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using namespace platform::clipboard;
using testsupport::Child;
using testsupport::PumpUntil;

namespace {

bool WaitForOwnerProcess(pid_t pid)
{
    return PumpUntil([&] { return platform::ProcessOfWindow(OwnerWindow()) == pid; }, 5s);
}

std::unique_ptr<Child> StartOwner(const std::vector<std::string>& argv)
{
    auto peer = std::make_unique<Child>(argv);
    EXPECT_TRUE(peer->WaitForStderr("ready", 5s)) << peer->StderrSoFar();
    EXPECT_TRUE(WaitForOwnerProcess(peer->Pid()));
    return peer;
}

class ClipboardOwnersTest : public ::testing::Test
{
protected:
    void TearDown() override { ReleaseOwnership(); }
    testsupport::TempDir m_dir;
};

} // namespace

// 100 bytes every half second keep each chunk's own time-out alive; the
// read gives up long before the owner would have finished (or exited).
TEST_F(ClipboardOwnersTest, TricklingOwnerDoesNotHoldTheReadForever)
{
    auto peer = StartOwner({CLIP_PEER, "trickle", "100", "500", "1000000"});
    ASSERT_TRUE(Open());
    std::vector<std::uint8_t> data;
    EXPECT_NE(GetDataUpTo(kUnicodeText, data, 16 << 20), ReadResult::Ok);
    EXPECT_TRUE(data.empty());
    Close();
    EXPECT_TRUE(peer->WaitForStderr("trickling", 1s)) << "the owner never sent a chunk";
    EXPECT_FALSE(peer->WaitForStderr("ended", 1ms)) << "the read ended only because the owner went away";
}

// A program that copies while a transfer of a fast enough owner runs does
// not end it: the old owner goes on serving what it was asked for, the read
// gets all of its data, and the new owner's data is what the next read gets.
TEST_F(ClipboardOwnersTest, TheReadOfAnOwnerThatLostTheClipboardGoesOnToItsEnd)
{
    auto slow = StartOwner({CLIP_PEER, "trickle", "65536", "20", std::to_string(16 << 20)});
    const std::string file = m_dir.File("new.txt");
    std::ofstream(file) << "the new owner";
    std::unique_ptr<Child> next;
    wxTimer takeOver;
    takeOver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!next && slow->WaitForStderr("trickling", 1ms))
            next = std::make_unique<Child>(std::vector<std::string>{CLIP_PEER, "serve", "UTF8_STRING=" + file});
    });
    takeOver.Start(10);

    ASSERT_TRUE(Open());
    std::vector<std::uint8_t> data;
    EXPECT_EQ(GetDataUpTo(kUnicodeText, data, 64 << 20), ReadResult::Ok);
    EXPECT_FALSE(OwnerStoppedAnswering());
    Close();
    takeOver.Stop();
    ASSERT_TRUE(next) << "the read ended before the owner changed";
    EXPECT_EQ(data.size(), ((std::size_t(16) << 20) + 1) * 2) << "not all of the old owner's text";
    EXPECT_TRUE(slow->WaitForStderr("ended", 5s)) << "the old owner's transfer did not end";

    ASSERT_TRUE(next->WaitForStderr("ready", 5s));
    ASSERT_TRUE(WaitForOwnerProcess(next->Pid()));
    ASSERT_TRUE(Open());
    ASSERT_EQ(GetDataUpTo(kUnicodeText, data, 1 << 20), ReadResult::Ok);
    Close();
    const std::string expected = "the new owner";
    ASSERT_GE(data.size(), expected.size() * 2);
    std::string text;
    for (std::size_t i = 0; i + 1 < data.size() && data[i]; i += 2)
        text.push_back(char(data[i]));
    EXPECT_EQ(text, expected);
}

// While another program's large clip comes in chunk by chunk, the GUI
// thread only runs its loop: it sends the server no request (a round trip
// then waited for a server busy with the transfer, and froze the window
// for seconds under load). The owner is still watched: one that goes away
// mid-transfer ends the read, and that is told.
TEST_F(ClipboardOwnersTest, TheGuiThreadAsksTheServerNothingWhileAClipComesIn)
{
    Display* gui = platform::x11::MainDisplay();
    ASSERT_NE(gui, nullptr);
    const struct
    {
        const char* name;
        bool ownerKilled;  // after a few chunks
    } cases[] = {{"read to its end", false}, {"the owner killed mid-transfer", true}};
    const std::size_t total = 3u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = StartOwner({CLIP_PEER, "trickle", "65536", "20", std::to_string(total)});
        bool trickling = false, killed = false;
        unsigned long first = 0, last = 0;
        int ticks = 0;
        wxTimer sample;
        sample.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!trickling && !peer->WaitForStderr("trickling", 1ms))
                return;
            if (!trickling) {
                trickling = true;
                first = XNextRequest(gui);
            }
            last = XNextRequest(gui);
            if (c.ownerKilled && !killed && ++ticks == 5) {
                killed = true;
                peer->Signal(SIGKILL);
            }
        });
        sample.Start(5);
        ASSERT_TRUE(Open());
        std::vector<std::uint8_t> data;
        const ReadResult read = GetDataUpTo(kUnicodeText, data, 16 << 20);
        const bool told = OwnerStoppedAnswering();
        Close();
        sample.Stop();
        ASSERT_TRUE(trickling) << "the loop never ran during the transfer";
        EXPECT_EQ(last - first, 0u) << "requests the GUI thread sent while the clip came in";
        if (c.ownerKilled) {
            EXPECT_TRUE(killed);
            EXPECT_NE(read, ReadResult::Ok);
            EXPECT_TRUE(told);
        } else {
            EXPECT_EQ(read, ReadResult::Ok);
            EXPECT_EQ(data.size(), (total + 1) * 2);
            EXPECT_FALSE(told);
        }
        peer->Signal(SIGTERM);
        peer->Wait(5s);
    }
}

// An owner offering tens of thousands of targets: only the first targets
// are considered (their names fetched in one batch), so the work and the
// format names registered stay bounded; the text among them still reads.
TEST_F(ClipboardOwnersTest, OwnerWithTensOfThousandsOfTargetsIsReadWithinTheCap)
{
    for (const int count : {10000, 30000}) {
        SCOPED_TRACE(count);
        const auto owner = StartOwner({CLIP_PEER, "many", std::to_string(count), "text first"});
        const std::size_t before = RegisteredFormatCount();
        ASSERT_TRUE(Open());
        const std::vector<FormatId> formats = EnumFormats();
        std::vector<std::uint8_t> text;
        EXPECT_TRUE(GetData(kUnicodeText, text));
        Close();
        const std::size_t after = RegisteredFormatCount();
        EXPECT_LE(formats.size(), 128u + 2u);
        EXPECT_GE(formats.size(), 100u) << "the first targets are all considered";
        EXPECT_NE(std::find(formats.begin(), formats.end(), kUnicodeText), formats.end());
        EXPECT_LE(after - before, 128u) << "names registered for one read";
        const std::u16string expected = u"text first";
        ASSERT_EQ(text.size(), (expected.size() + 1) * 2);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(text[2 * i], std::uint8_t(expected[i]));
    }
}
