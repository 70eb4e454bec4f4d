// Multiple pasting on the desktop: the stored clips of three rows arrive in
// a peer window of another program one by one with the keys between them.

#include "history/HistoryPasteHost.h"

#include "HistoryTestClips.h"
#include "TextPeer.h"
#include "core/ClipboardAccess.h"
#include "core/DuplicateList.h"
#include "core/FormatFilter.h"
#include "core/MyDataProvider.h"
#include "core/history/MultiPasteSettings.h"
#include "db/UnicodeFunctions.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

TEST(MultiPasteDesktop, ClipsArriveOneByOneWithTheKeysBetween)
{
    RegisterUnicodeSqlExtension();
    testsupport::TempDir dir;
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
    DuplicateList none(0, &provider);
    std::vector<PasteRow> rows;
    for (const char* t : {"alpha", "beta ✓", "gamma"})
        rows.push_back({provider.AddNewLogEntry(historytest::TextClip(wxString::FromUTF8(t)), &none, false), 1});
    MyPlaintTextFormatFilter plain;
    MyClipboardBaseFormatFilter capture;
    HistoryPasteHost host;
    host.SetProvider(&provider);
    host.SetPlainTextFilter(&plain);
    host.SetCaptureFilter(&capture);
    PasteOptions options;
    options.pasteDelayMs = 50;
    ASSERT_TRUE(SetClipboardText("held before"));
    ASSERT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; }));
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());

    HistoryPaster paster(host, options);
    MultiPasteSettings settings;
    settings.asPlainText = false;
    settings.separatorType = 1; // 2*Enter
    ASSERT_TRUE(paster.PasteMultiple(rows, false, settings.Join(), settings.Control()));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("alpha\n\nbeta ✓\n\ngamma"), 10s)) << peer.Last();
    EXPECT_TRUE(PumpUntil([] { return GetClipboardText() == "held before"; })) << "the clipboard is put back";

    // Reversed, with a typed separator of two lines pasted between.
    settings.isReverse = true;
    settings.separatorType = 3;
    settings.separator = "-\n-";
    ASSERT_TRUE(paster.PasteMultiple({rows[0], rows[2]}, false, settings.Join(), settings.Control()));
    const wxString crlf = wxString::FromUTF8("alpha\n\nbeta ✓\n\ngammagamma-\r\n-alpha");
    const wxString lf = wxString::FromUTF8("alpha\n\nbeta ✓\n\ngammagamma-\n-alpha");
    EXPECT_TRUE(PumpUntil([&] { return peer.Shows(crlf, 20ms) || peer.Shows(lf, 20ms); }, 10s)) << peer.Last();
}

} // namespace
