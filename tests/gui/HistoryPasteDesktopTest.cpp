// The history tab's paste engine on the desktop: a stored clip written to
// the clipboard, the paste keystroke, the text arriving in a peer window,
// and the clipboard afterwards.

#include "tabs/HistoryPasteHost.h"

#include "HistoryTestClips.h"
#include "TextPeer.h"
#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/FakeDesktop.h"
#include "support/FakeTimers.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <wx/timer.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

class HistoryPasteDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterUnicodeSqlExtension();
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
        DuplicateList none(0, &provider);
        for (const char* t : {"first clip", "zweiter Clip: äöü ✓", "third 😀 clip"})
            ids.push_back(provider.AddNewLogEntry(historytest::TextClip(wxString::FromUTF8(t)), &none, false));
        host.SetProvider(&provider);
        host.SetPlainTextFilter(&plain);
        host.SetCaptureFilter(&capture);
        options.pasteDelayMs = 50;
        ASSERT_TRUE(SetClipboardText("held before"));
        ASSERT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
        ASSERT_TRUE(peer.Start());
    }

    testsupport::TempDir dir;
    MyDataProvider provider;
    MyPlaintTextFormatFilter plain;
    MyClipboardBaseFormatFilter capture;
    std::vector<int> ids;
    HistoryPasteHost host;
    PasteOptions options;
    testpeer::TextPeer peer;
};

TEST_F(HistoryPasteDesktop, OneClipArrivesAndTheClipboardIsPutBack)
{
    HistoryPaster paster(host, options);
    ASSERT_TRUE(paster.PasteSelection({}, ids[1], false, false, {}));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("zweiter Clip: äöü ✓"))) << peer.Last();
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; })) << GetClipboardText();
    EXPECT_EQ(platform::input::ModifiersDown(), 0u);

    // Without restoring, the pasted clip stays, on PRIMARY too (Shift+Insert
    // in a terminal).
    options.restoreClipboard = false;
    paster.SetOptions(options);
    ASSERT_TRUE(paster.PasteSelection({}, ids[2], false, false, {}));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("zweiter Clip: äöü ✓third 😀 clip"))) << peer.Last();
    EXPECT_EQ(GetClipboardText(), wxString::FromUTF8("third 😀 clip"));
    EXPECT_TRUE(testpeer::PrimaryHolds("third 😀 clip"));
}

// A paste delay raised above the default is for a target that holds the
// keyboard before it can take a paste: the keystroke waits all of it, though
// the target has the keyboard from the start.
TEST_F(HistoryPasteDesktop, APasteDelayAboveTheDefaultIsWaitedInFull)
{
    options.pasteDelayMs = 1000;
    HistoryPaster paster(host, options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(paster.PasteSelection({}, ids[0], false, false, {}));
    ASSERT_TRUE(peer.Shows("first clip")) << peer.Last();
    EXPECT_GE(peer.LastChangeAt() - start, std::chrono::milliseconds(options.pasteDelayMs));
}

// A paste saves the clipboard to put it back. When that is the host's own
// last write (a huge joined text, say), the kept clip is taken: reading it
// through the display would have this thread serve all of it to itself.
TEST_F(HistoryPasteDesktop, ItsOwnLastWriteIsKeptNotReadBack)
{
    const wxString text = wxString::FromUTF8("kept ✓ text\r\nline 2");
    ASSERT_TRUE(host.WriteClip(historytest::TextClip(text), false));
    const uint64_t served = platform::clipboard::DataRequestsServed();
    const MCContentDataBasePtr kept = host.ReadClipboard(false);
    EXPECT_EQ(platform::clipboard::DataRequestsServed(), served);
    ASSERT_TRUE(kept && kept->GetFormat(CF_UNICODETEXT));

    // The same text as a read through the display.
    g_currentFormatFilter = &capture;
    MCContentDataBase read;
    {
        MyClipboardBase clipboard(nullptr, true);
        ASSERT_TRUE(clipboard.IsOpened());
        read = MCContentDataBase(clipboard);
    }
    ASSERT_TRUE(read.GetFormat(CF_UNICODETEXT));
    const MCFormatDataPtr a = kept->GetFormat(CF_UNICODETEXT), b = read.GetFormat(CF_UNICODETEXT);
    ASSERT_EQ(a->GetSize(), b->GetSize());
    EXPECT_EQ(0, memcmp(a->GetBytes(), b->GetBytes(), a->GetSize()));

    // Another writer of this program: the clipboard is read again.
    ASSERT_TRUE(SetClipboardText("written elsewhere"));
    const MCContentDataBasePtr other = host.ReadClipboard(false);
    ASSERT_TRUE(other && other->GetFormat(CF_UNICODETEXT));
    EXPECT_EQ(TextFromUtf16Le(other->GetFormat(CF_UNICODETEXT)->GetBytes(), other->GetFormat(CF_UNICODETEXT)->GetSize()),
              "written elsewhere");

    // A paste over the host's own write puts that write back.
    ASSERT_TRUE(host.WriteClip(historytest::TextClip(text), false));
    HistoryPaster paster(host, options);
    ASSERT_TRUE(paster.PasteSelection({}, ids[0], false, false, {}));
    EXPECT_TRUE(peer.Shows("first clip")) << peer.Last();
    EXPECT_TRUE(PumpUntil([&] { return GetClipboardText() == text; })) << GetClipboardText();
}

TEST_F(HistoryPasteDesktop, ThreeSelectedClipsArriveAsOneTextOldestFirst)
{
    HistoryPaster paster(host, options);
    const std::vector<PasteRow> newestFirst = {{ids[2], 1}, {ids[1], 1}, {ids[0], 1}};
    std::vector<int> highlight;
    ASSERT_TRUE(paster.PasteSelection(newestFirst, ids[2], true, false,
                                      [&](const std::vector<int>& pasted) { highlight = pasted; }));
    const wxString joined = wxString::FromUTF8("first clip\r\n\r\nzweiter Clip: äöü ✓\r\n\r\nthird 😀 clip");
    wxString unixLines = joined;
    unixLines.Replace("\r\n", "\n");
    EXPECT_TRUE(PumpUntil([&] { return peer.Shows(joined, 20ms) || peer.Shows(unixLines, 20ms); })) << peer.Last();
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
    EXPECT_TRUE(PumpUntil([&] { return highlight.size() == 3u; })) << highlight.size();
}

TEST_F(HistoryPasteDesktop, TypeInTypesTheClipWithoutTouchingTheClipboard)
{
    HistoryPaster paster(host, options);
    ASSERT_TRUE(paster.TypeIn(ids[2], ClipTypeText));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("third 😀 clip"), 10s)) << peer.Last();
    EXPECT_EQ(GetClipboardText(), "held before");
}

TEST_F(HistoryPasteDesktop, QuickPastePreviousThenNextPastesOnceTheKeysAreUp)
{
    HistoryPaster paster(host, options);
    host.OnDelayedPaste = [&] { paster.OnDelayedPasteTimer(); };
    paster.ResetQuickPaste(ids[2]);
    paster.QuickPaste(false, false, true);
    paster.QuickPaste(false, false, true);
    paster.QuickPaste(true, false, true);
    EXPECT_EQ(paster.QuickPasteStep(), 2);
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("zweiter Clip: äöü ✓"))) << peer.Last();
    EXPECT_FALSE(host.IsDelayedPasteTimerRunning());
    // The quick paste leaves its clip on the clipboard.
    EXPECT_EQ(GetClipboardText(), wxString::FromUTF8("zweiter Clip: äöü ✓"));
}

TEST_F(HistoryPasteDesktop, PlainTextPasteOfTheClipboard)
{
    HistoryPaster paster(host, options);
    paster.PasteClipboardAsPlainText();
    EXPECT_TRUE(peer.Shows("held before")) << peer.Last();
}

} // namespace

namespace {

// The desktop side with recording keys and windows and the real clipboard:
// the paste's waits run on timers that fire only when the test moves their
// clock on.
struct FakeDesktopPaste
{
    FakeDesktopPaste()
    {
        options.restoreClipboard = false;
        input.onSend = [this](const std::string& what) {
            if (what == "ctrl+v" || what == "shift+insert")
                keystrokeAt.push_back(int(timers.now));
        };
    }
    testsupport::FakeInput input;
    testsupport::FakeWindows windows;
    testsupport::FakeTimers timers;
    HistoryPasteHost host{input, windows, timers.Factory()};
    PasteOptions options;
    std::vector<int> keystrokeAt;
};

} // namespace

// Ctrl's release got lost: the paste goes out after five seconds, not when
// the key comes up a minute later.
TEST(HistoryPasteFakeDesktop, AStuckModifierHoldsThePasteBackFiveSecondsAtMost)
{
    FakeDesktopPaste d;
    HistoryPaster paster(d.host, d.options);
    d.input.modifiers = platform::keys::ModCtrl;
    bool done = false;
    ASSERT_TRUE(paster.PasteClips(MakeTextClip("stuck modifier"), false, nullptr, {}, [&](bool) { done = true; }));
    d.timers.AdvanceTo(60000);
    EXPECT_TRUE(done);
    ASSERT_EQ(d.keystrokeAt.size(), 1u);
    EXPECT_GE(d.keystrokeAt[0], HistoryPaster::kModifierWaitMs);
    EXPECT_LE(d.keystrokeAt[0],
              HistoryPaster::kModifierWaitMs + HistoryPaster::KeyboardWaitBound(d.options.pasteDelayMs) + 15);
    EXPECT_TRUE(paster.ModifierWaitGaveUp());
}

// A read of this program holds the clipboard open (here the test's own; in
// use a capture that waits for a slow owner, running the event loop) when
// the paste's steps fall due. Inside it the clip could not be written and a
// keystroke would paste what was there before: nothing goes out until the
// read is over, and then the paste goes on. (A write that fails for good is
// the core paste test's.)
TEST(HistoryPasteFakeDesktop, APasteWaitsForAReadThatHoldsTheClipboardOpen)
{
    ASSERT_TRUE(SetClipboardText("held before"));
    FakeDesktopPaste d;
    HistoryPaster paster(d.host, d.options);
    testsupport::LogCapture log;
    ASSERT_TRUE(platform::clipboard::Open());
    bool done = false, pasted = false;
    paster.PasteClips(MakeTextClip("written after the read"), false, nullptr, {}, [&](bool ok) {
        done = true;
        pasted = ok;
    });
    d.timers.Advance(HistoryPaster::kTargetReadWaitMs);
    platform::clipboard::Close();
    EXPECT_FALSE(done);
    EXPECT_TRUE(d.keystrokeAt.empty()) << testing::PrintToString(d.input.sent);
    EXPECT_EQ(GetClipboardText(), "held before");

    d.timers.Advance(HistoryPaster::kClipboardReadyWaitMs + HistoryPaster::kTargetReadWaitMs);
    EXPECT_TRUE(done);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(d.keystrokeAt.size(), 1u) << testing::PrintToString(d.input.sent);
    EXPECT_EQ(log.Text().Find("could not be put on the clipboard"), wxNOT_FOUND) << log.All();
    EXPECT_EQ(GetClipboardText(), "written after the read");
}

// The paste waits for a target that never reads the clipboard (none here):
// the call has returned long before and the event loop runs on, so a timer
// started after the call fires during the wait. The kept clipboard comes
// back at the bound.
TEST(HistoryPasteLoop, TheLoopRunsWhileThePasteWaitsForItsTarget)
{
    ASSERT_TRUE(SetClipboardText("held before"));
    ASSERT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
    MyClipboardBaseFormatFilter capture;
    HistoryPasteHost host;
    host.SetCaptureFilter(&capture);
    PasteOptions options;
    options.pasteDelayMs = 0;
    HistoryPaster paster(host, options);

    bool fired = false, firedWhilePasting = false, done = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        fired = true;
        firedWhilePasting = paster.IsPasting();
    });
    ASSERT_TRUE(paster.PasteClips(MakeTextClip("nobody reads this"), true, nullptr, {}, [&](bool) { done = true; }));
    EXPECT_TRUE(paster.IsPasting());
    timer.StartOnce(1);
    ASSERT_TRUE(PumpUntil([&] { return fired; }));
    EXPECT_TRUE(firedWhilePasting);
    EXPECT_TRUE(PumpUntil([&] { return done; }, 10s));
    EXPECT_FALSE(paster.IsPasting());
    EXPECT_EQ(GetClipboardText(), "held before");
}
