// The history tab's paste engine on the desktop: a stored clip written to
// the clipboard, the paste keystroke, the text arriving in a peer window,
// and the clipboard afterwards.

#include "history/HistoryPasteHost.h"

#include "HistoryTestClips.h"
#include "core/ClipboardAccess.h"
#include "core/FormatFilter.h"
#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "platform/Input.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

std::string Hex(const wxString& text)
{
    std::string out;
    char buf[3];
    for (unsigned char c : text.utf8_string()) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The receiving window belongs to a program of its own, as in real use.
class TextPeer
{
public:
    TextPeer() : m_child({TEXT_PEER, "paste peer"}) {}

    bool Start()
    {
        if (!testsupport::PumpUntil([&] { return m_child.WaitForStderr("READY ", 20ms); }, 10s))
            return false;
        const std::string& err = m_child.StderrSoFar();
        const size_t at = err.find("READY ") + 6;
        id = platform::WindowId(std::stoul(err.substr(at, err.find('\n', at) - at)));
        return Focus();
    }

    bool Focus()
    {
        return PumpUntil([&] {
            if (platform::TopLevelWindow(platform::ForegroundWindow()) == id)
                return true;
            platform::ActivateWindow(id);
            testsupport::PumpFor(20ms);
            return false;
        });
    }

    // Waits until the window holds exactly `text`.
    bool Shows(const wxString& text, std::chrono::milliseconds deadline = 5s)
    {
        const std::string needle = "TEXT " + Hex(text) + "\n";
        return PumpUntil([&] { return m_child.WaitForStderr(needle, 20ms); }, deadline);
    }
    std::string Last() const
    {
        const std::string& err = m_child.StderrSoFar();
        const size_t at = err.rfind("TEXT ");
        return at == std::string::npos ? std::string() : err.substr(at);
    }

    platform::WindowId id = 0;

private:
    testsupport::Child m_child;
};

// Whether xclip reads `text` from PRIMARY; the event loop runs meanwhile,
// since this program serves the selection it owns.
bool PrimaryHolds(const std::string& text)
{
    testsupport::Child xclip({"/bin/sh", "-c", "xclip -o -selection primary 1>&2; echo '<end>' 1>&2"});
    PumpUntil([&] { return xclip.WaitForStderr("<end>", 20ms); });
    return xclip.StderrSoFar() == text + "<end>\n";
}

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
    TextPeer peer;
};

TEST_F(HistoryPasteDesktop, OneClipArrivesAndTheClipboardIsPutBack)
{
    HistoryPaster paster(host, options);
    ASSERT_TRUE(paster.PasteSelection({}, ids[1], false, false, nullptr));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("zweiter Clip: äöü ✓"))) << peer.Last();
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; })) << GetClipboardText();
    EXPECT_EQ(platform::input::ModifiersDown(), 0u);

    // Without restoring, the pasted clip stays, on PRIMARY too (Shift+Insert
    // in a terminal).
    options.restoreClipboard = false;
    paster.SetOptions(options);
    ASSERT_TRUE(paster.PasteSelection({}, ids[2], false, false, nullptr));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("zweiter Clip: äöü ✓third 😀 clip"))) << peer.Last();
    EXPECT_EQ(GetClipboardText(), wxString::FromUTF8("third 😀 clip"));
    EXPECT_TRUE(PrimaryHolds("third 😀 clip"));
}

TEST_F(HistoryPasteDesktop, ThreeSelectedClipsArriveAsOneTextOldestFirst)
{
    HistoryPaster paster(host, options);
    const std::vector<PasteRow> newestFirst = {{ids[2], 1}, {ids[1], 1}, {ids[0], 1}};
    std::vector<int> highlight;
    ASSERT_TRUE(paster.PasteSelection(newestFirst, ids[2], true, false, &highlight));
    const wxString joined = wxString::FromUTF8("first clip\r\n\r\nzweiter Clip: äöü ✓\r\n\r\nthird 😀 clip");
    wxString unixLines = joined;
    unixLines.Replace("\r\n", "\n");
    EXPECT_TRUE(PumpUntil([&] { return peer.Shows(joined, 20ms) || peer.Shows(unixLines, 20ms); })) << peer.Last();
    EXPECT_EQ(highlight.size(), 3u);
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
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
