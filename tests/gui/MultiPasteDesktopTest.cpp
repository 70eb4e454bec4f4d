// Multiple pasting on the desktop: the stored clips of three rows arrive in
// a peer window of another program one by one with the keys between them.

#include "tabs/HistoryPasteHost.h"

#include "HistoryTestClips.h"
#include "TextPeer.h"
#include "core/clips/ClipboardAccess.h"
#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/history/MyDataProvider.h"
#include "core/history/MultiPasteSettings.h"
#include "db/UnicodeFunctions.h"
#include "platform/Clipboard.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

// What the clipboard held and where the paste stood, for a failure message.
struct Watch
{
    wxString lastText;
    int ended = -1; // -1 running, else whether it pasted

    bool Holds(const wxString& text)
    {
        lastText = GetClipboardText();
        return lastText == text;
    }
    std::string Says(const HistoryPaster& paster) const
    {
        std::ostringstream s;
        s << "clipboard \"" << lastText.utf8_string() << "\" (own: " << platform::clipboard::OwnedByThisProgram()
          << ", reads served " << platform::clipboard::DataRequestsServed() << "), paste "
          << (ended < 0 ? (paster.IsPasting() ? "still running" : "not running, never ended") : "ended")
          << (ended > 0 ? " pasted" : ended == 0 ? " not pasted" : "");
        return s.str();
    }
};

// A history of stored clips pasted through the real host, with "held
// before" on the clipboard to be put back.
class MultiPasteDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterUnicodeSqlExtension();
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
        host.SetProvider(&provider);
        host.SetPlainTextFilter(&plain);
        host.SetCaptureFilter(&capture);
        options.pasteDelayMs = 50;
        ASSERT_TRUE(SetClipboardText("held before"));
        ASSERT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
    }

    PasteRow Add(const char* text)
    {
        return {provider.AddNewLogEntry(historytest::TextClip(wxString::FromUTF8(text)), &none, false), 1};
    }

    testsupport::TempDir dir;
    MyDataProvider provider;
    DuplicateList none{0, &provider};
    MyPlaintTextFormatFilter plain;
    MyClipboardBaseFormatFilter capture;
    HistoryPasteHost host;
    PasteOptions options;
};

TEST_F(MultiPasteDesktop, ClipsArriveOneByOneWithTheKeysBetween)
{
    const std::vector<PasteRow> rows = {Add("alpha"), Add("beta ✓"), Add("gamma")};
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());

    HistoryPaster paster(host, options);
    MultiPasteSettings settings;
    settings.asPlainText = false;
    settings.separatorType = 1; // 2*Enter
    Watch watch;
    ASSERT_TRUE(paster.PasteMultiple(rows, false, settings.Join(), settings.Control(),
                                     [&watch](bool pasted) { watch.ended = pasted; }));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("alpha\n\nbeta ✓\n\ngamma"), 10s)) << peer.Last();
    EXPECT_TRUE(PumpUntil([&] { return watch.Holds("held before"); }))
        << "the clipboard is put back: " << watch.Says(paster);

    // Reversed, with a typed separator of two lines pasted between.
    settings.isReverse = true;
    settings.separatorType = 3;
    settings.separator = "-\n-";
    ASSERT_TRUE(paster.PasteMultiple({rows[0], rows[2]}, false, settings.Join(), settings.Control()));
    const wxString crlf = wxString::FromUTF8("alpha\n\nbeta ✓\n\ngammagamma-\r\n-alpha");
    const wxString lf = wxString::FromUTF8("alpha\n\nbeta ✓\n\ngammagamma-\n-alpha");
    EXPECT_TRUE(PumpUntil([&] { return peer.Shows(crlf, 20ms) || peer.Shows(lf, 20ms); }, 10s)) << peer.Last();
}

// A read of the clipboard by this program (a capture, a menu asking what is
// on offer) runs the event loop while its owner answers. The paste's steps
// that fall due meanwhile wait for the read to end: inside it the clipboard
// cannot be written, and the one that puts back what it held was lost.
TEST_F(MultiPasteDesktop, TheClipboardIsPutBackAfterAReadThatWaitedForItsOwner)
{
    const PasteRow row = Add("pasted");
    const uint64_t before = platform::clipboard::CurrentOwnWrite();

    HistoryPaster paster(host, options);
    MultiPasteSettings settings;
    settings.asPlainText = false;
    Watch watch;
    ASSERT_TRUE(paster.PasteMultiple({row}, false, settings.Join(), settings.Control(),
                                     [&watch](bool pasted) { watch.ended = pasted; }));
    // Nothing reads the clip: the paste waits its whole bound for the target.
    ASSERT_TRUE(PumpUntil([&] {
        const uint64_t now = platform::clipboard::CurrentOwnWrite();
        return now != 0 && now != before;
    }));
    // Another program takes the clipboard and never answers: each read
    // waits in the loop for as long as it allows an owner, one after the
    // other, until the paste has had its time to end.
    testsupport::Child hung({CLIP_PEER, "hang"});
    ASSERT_TRUE(hung.WaitForStderr("ready", 5s)) << hung.StderrSoFar();
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (watch.ended < 0 && std::chrono::steady_clock::now() < end)
        EXPECT_EQ(GetClipboardText(), wxString());

    EXPECT_TRUE(PumpUntil([&] { return watch.ended >= 0; })) << watch.Says(paster);
    EXPECT_TRUE(PumpUntil([&] { return watch.Holds("held before"); }))
        << "the clipboard is put back: " << watch.Says(paster);
}

} // namespace
