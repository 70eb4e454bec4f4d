// The clipboard against real X11 peers: xclip and a test peer that owns the
// selection without a toolkit. Runs in the headless session.

#include "platform/Clipboard.h"
#include "platform/ClipboardConvert.h"
#include "platform/WindowInfo.h"

#include "platform/ClipboardTestBytes.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <X11/Xlib.h>  // last: its macros clash with names in the headers above

using namespace std::chrono_literals;
using namespace platform::clipboard;
using convert::Bytes;
using testsupport::Child;
using testsupport::PumpUntil;
using testsupport::TempDir;
using cliptest::AsBytes;
using cliptest::Utf16Z;

namespace {

std::string AsString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                std::streamsize(data.size()));
}

Bytes RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(rng());
    return b;
}

// Waits until the process `pid` owns the clipboard (asked through XRes).
bool WaitForOwnerProcess(pid_t pid)
{
    return PumpUntil([&] { return platform::ProcessOfWindow(OwnerWindow()) == pid; }, 5s);
}

// An xclip that owns the clipboard with one target until it is killed.
std::unique_ptr<Child> XclipOwner(const TempDir& dir, const std::string& target, const Bytes& data)
{
    std::string file = dir.File("in-" + std::to_string(std::hash<std::string>{}(target)));
    WriteFile(file, data);
    auto child = std::make_unique<Child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, file});
    EXPECT_TRUE(WaitForOwnerProcess(child->Pid())) << "xclip did not take the clipboard";
    return child;
}

// Runs a command on a worker thread while the GUI loop keeps serving the
// clipboard (needed when this program is the owner the command talks to).
testsupport::ProcessResult RunPumping(const std::vector<std::string>& argv)
{
    auto result = std::async(std::launch::async, [argv] {
        return testsupport::Run(argv, {}, 20s);
    });
    PumpUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }, 25s);
    return result.get();
}

std::string XclipRead(const std::string& target, const char* selection = "clipboard")
{
    auto r = RunPumping({"xclip", "-o", "-selection", selection, "-t", target});
    EXPECT_TRUE(r.finished && r.exitCode == 0) << target << ": " << r.err;
    return r.out;
}

// One open sequence that reads a format.
bool ReadFormat(FormatId id, Bytes& out)
{
    if (!Open())
        return false;
    bool ok = GetData(id, out);
    Close();
    return ok;
}

bool Write(const std::vector<convert::PendingFormat>& formats)
{
    if (!Open())
        return false;
    Empty();
    for (const auto& f : formats)
        SetData(f.id, f.data.data(), f.data.size());
    return Close();
}

class ClipboardTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetChangeHandler({});
        ReleaseOwnership();
    }
    TempDir m_dir;
};

} // namespace

TEST_F(ClipboardTest, PeerFormatsReadBackAsWindowsFormatsByteExact)
{
    const std::string html = "<b>Gr\xC3\xBC\xC3\x9F" "e</b> &amp; more";
    const Bytes png = RandomBytes(3000, 7);
    Bytes drop = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (std::u16string_view name : {u"/tmp/a b.txt", u"/tmp/été.png"}) {
        Bytes n = Utf16Z(name);
        drop.insert(drop.end(), n.begin(), n.end());
    }
    drop.insert(drop.end(), {0, 0});

    char header[200];
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:%010zu\r\n"
                  "StartFragment:0000000105\r\nEndFragment:%010zu\r\n",
                  105 + html.size(), 105 + html.size());
    struct Case
    {
        std::string target;
        Bytes offered;
        FormatId id;
        Bytes expected;
    };
    const Case cases[] = {
        {"UTF8_STRING", AsBytes("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E"), kUnicodeText,
         Utf16Z(u"Grüße ✓ \U0001D11E")},
        {"text/html", AsBytes(html), RegisterFormat(kHtmlFormat), AsBytes(header + html)},
        {"image/png", png, RegisterFormat(kPngFormat), png},
        {"text/uri-list", AsBytes("file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A9t%C3%A9.png\r\n"), kHDrop, drop},
        {"application/x-kestrivon-test", AsBytes(std::string_view("a\0b\0\0c", 6)),
         RegisterFormat("application/x-kestrivon-test"), AsBytes(std::string_view("a\0b\0\0c", 6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto owner = XclipOwner(m_dir, c.target, c.offered);
        ASSERT_TRUE(Open());
        EXPECT_EQ(EnumFormats(), std::vector<FormatId>{c.id});
        Bytes first;
        EXPECT_TRUE(GetData(c.id, first));
        EXPECT_EQ(first, c.expected);
        Close();
        // A second read of the same clipboard gives the same bytes.
        Bytes again;
        EXPECT_TRUE(ReadFormat(c.id, again));
        EXPECT_EQ(again, first);
        Bytes absent;
        EXPECT_FALSE(ReadFormat(kDib, absent));
        EXPECT_TRUE(absent.empty());
    }
}

// The stamp that tells one taking of the clipboard from the next is kept in
// the settings while monitoring is off: it must hold nothing of the copy.
// xclip answers TIMESTAMP with the copied text itself.
TEST_F(ClipboardTest, AnOwnershipStampHoldsNothingOfWhatWasCopied)
{
    const std::string secret = "Hunter2-P@ss";
    std::string hex;
    for (unsigned char c : secret) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const std::string file = m_dir.File("secret");
    WriteFile(file, AsBytes(secret));
    std::string first;
    for (int taking = 0; taking < 2; ++taking) {
        Child xclip({"xclip", "-quiet", "-selection", "clipboard", file});
        ASSERT_TRUE(WaitForOwnerProcess(xclip.Pid()));
        const std::string stamp = OwnershipStamp();
        EXPECT_EQ(stamp.find(hex), std::string::npos) << stamp;
        EXPECT_EQ(stamp.find(secret), std::string::npos) << stamp;
        EXPECT_TRUE(IsOwnershipStamp(stamp)) << stamp;
        // Still told apart: the same taking gives the same stamp, the next
        // one another.
        EXPECT_EQ(OwnershipStamp(), stamp);
        if (taking == 0)
            first = stamp;
        else
            EXPECT_NE(stamp, first);
        xclip.Signal(SIGTERM);
        ASSERT_TRUE(xclip.Wait(5s).has_value());
    }

    // An owner that answers with a time: that time is the stamp's.
    const std::string text = m_dir.File("text");
    WriteFile(text, AsBytes("timed"));
    Child peer({CLIP_PEER, "serve", "UTF8_STRING=" + text});
    ASSERT_TRUE(peer.WaitForStderr("ready", 5s)) << peer.StderrSoFar();
    ASSERT_TRUE(WaitForOwnerProcess(peer.Pid()));
    EXPECT_EQ(OwnershipStamp(), std::to_string(OwnerWindow()) + ":time:1");
    peer.Signal(SIGTERM);
    ASSERT_TRUE(peer.Wait(5s).has_value());

    // Stamps of the older form, which kept the owner's answer as hex, are
    // not taken back.
    const struct
    {
        std::string stamp;
        bool taken;
    } forms[] = {
        {"4194305", true},
        {"4194305:time:3000", true},
        {"4194305:own:7", true},
        {"4194305:pid:4711", true},
        {"4194305:" + hex, false},
        {"4194305:01000000", false},
        {"", false},
        {"4194305:time:", false},
        {"x:own:1", false},
    };
    for (const auto& f : forms)
        EXPECT_EQ(IsOwnershipStamp(f.stamp), f.taken) << f.stamp;
}

TEST_F(ClipboardTest, HtmlCarriesTheSourceUrlTheOwnerOffers)
{
    const std::string html = "<html><body><p>Quote</p></body></html>";
    WriteFile(m_dir.File("page.html"), AsBytes(html));
    WriteFile(m_dir.File("chromium.url"), AsBytes("https://example.org/chromium"));
    // Firefox's private URL target comes as UTF-16.
    Bytes mozUrl;
    for (char c : std::string("https://example.org/firefox\nTitle"))
        mozUrl.insert(mozUrl.end(), {std::uint8_t(c), 0});
    WriteFile(m_dir.File("moz.url"), mozUrl);

    struct Case
    {
        std::string urlArg;
        std::string expectedUrl;
    };
    const Case cases[] = {
        {"chromium/x-source-url=" + m_dir.File("chromium.url"), "https://example.org/chromium"},
        {"text/x-moz-url-priv=" + m_dir.File("moz.url"), "https://example.org/firefox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlArg);
        Child peer({CLIP_PEER, "serve", "text/html=" + m_dir.File("page.html"), c.urlArg});
        ASSERT_TRUE(peer.WaitForStderr("ready", 5s)) << peer.StderrSoFar();
        ASSERT_TRUE(WaitForOwnerProcess(peer.Pid()));
        ASSERT_TRUE(Open());
        // The URL target is folded into the HTML format, not listed again.
        EXPECT_EQ(EnumFormats(), std::vector<FormatId>{RegisterFormat(kHtmlFormat)});
        Bytes block;
        ASSERT_TRUE(GetData(RegisterFormat(kHtmlFormat), block));
        Close();
        EXPECT_EQ(convert::SourceUrlFromHtmlFormat(block), c.expectedUrl);
        EXPECT_EQ(convert::HtmlFromHtmlFormat(block), html);
        std::string text = AsString(block);
        EXPECT_NE(text.find("SourceURL:" + c.expectedUrl + "\r\n"), std::string::npos);
    }
}

TEST_F(ClipboardTest, WriteOfSeveralFormatsIsServedPerTargetByteExact)
{
    const std::string html = "<p>caf\xC3\xA9</p>";
    const Bytes png = RandomBytes(5000, 11);
    const Bytes custom = AsBytes(std::string_view("\0bin\0ary\0", 9));
    const Bytes zero(4, 0);
    const std::vector<convert::PendingFormat> formats = {
        {kUnicodeText, Utf16Z(u"Grüße ✓")},
        {RegisterFormat(kHtmlFormat), convert::BuildHtmlFormat(html, "https://example.org/src")},
        {RegisterFormat(kRtfFormat), AsBytes("{\\rtf1\\ansi caf\\'e9}")},
        {RegisterFormat(kPngFormat), png},
        {RegisterFormat("application/x-kestrivon-binary"), custom},
        {RegisterFormat(kViewerIgnore), zero},
        {RegisterFormat(kExcludeFromMonitor), zero},
        {RegisterFormat(kCanIncludeInHistory), zero},
        {RegisterFormat(kCanUploadToCloud), zero},
    };
    ASSERT_TRUE(Write(formats));
    EXPECT_TRUE(OwnedByThisProgram());

    struct Expect
    {
        std::string target;
        std::string bytes;
    };
    const Expect expected[] = {
        {"UTF8_STRING", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
        {"text/plain;charset=utf-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
        {"text/html", html},
        {"chromium/x-source-url", "https://example.org/src"},
        {"text/rtf", "{\\rtf1\\ansi caf\\'e9}"},
        {"image/png", AsString(png)},
        {"application/x-kestrivon-binary", AsString(custom)},
        {std::string(kViewerIgnore), AsString(zero)},
        {std::string(kExcludeFromMonitor), AsString(zero)},
        {std::string(kCanIncludeInHistory), AsString(zero)},
        {std::string(kCanUploadToCloud), AsString(zero)},
        {"x-kde-passwordManagerHint", "secret"},
    };
    std::string targets = XclipRead("TARGETS");
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.target);
        EXPECT_NE(targets.find(e.target + "\n"), std::string::npos) << targets;
        EXPECT_EQ(XclipRead(e.target), e.bytes);
    }
    // Shift+Insert in xterm-like programs pastes PRIMARY.
    EXPECT_EQ(XclipRead("UTF8_STRING", "primary"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93");

    // Reading the own write back gives the formats again, markers included.
    ASSERT_TRUE(Open());
    std::vector<FormatId> ids = EnumFormats();
    for (const auto& f : formats) {
        SCOPED_TRACE(f.id);
        Bytes got;
        EXPECT_TRUE(GetData(f.id, got));
        EXPECT_EQ(got, f.data);
    }
    Close();
    EXPECT_EQ(ids.size(), formats.size()) << "the password hint is not a format of its own";
}

TEST_F(ClipboardTest, TextIsServedUnderTheTextTargetsOlderClientsAskFor)
{
    struct Case
    {
        std::u16string text;
        std::string latin1;   // STRING, and TEXT when it fits
        std::string compound; // COMPOUND_TEXT
    };
    const Case cases[] = {
        {u"café crème", "caf\xE9 cr\xE8me", "caf\xE9 cr\xE8me"},
        {u"5 € ✓", "5 ? ?", "5 \x1B%G\xE2\x82\xAC\x1B%@ \x1B%G\xE2\x9C\x93\x1B%@"},
    };
    for (const Case& c : cases) {
        const Bytes utf16 = Utf16Z(c.text);
        const std::string utf8 = convert::Utf16ToUtf8(utf16.data(), utf16.size());
        SCOPED_TRACE(utf8);
        ASSERT_TRUE(Write({{kUnicodeText, utf16}}));
        const std::string targets = XclipRead("TARGETS");
        for (const char* t : {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain"})
            EXPECT_NE(targets.find(std::string(t) + "\n"), std::string::npos) << t << " in " << targets;
        EXPECT_EQ(XclipRead("STRING"), c.latin1);
        EXPECT_EQ(XclipRead("COMPOUND_TEXT"), c.compound);
        EXPECT_EQ(XclipRead("TEXT"), c.latin1.find('?') == std::string::npos ? c.latin1 : c.compound);
        EXPECT_EQ(XclipRead("text/plain"), utf8);
        EXPECT_EQ(XclipRead("STRING", "primary"), c.latin1);
    }
}

TEST_F(ClipboardTest, OpenIsExclusiveAndEmptyLeavesNothing)
{
    ASSERT_TRUE(Open());
    EXPECT_FALSE(Open());
    EXPECT_TRUE(Empty());
    EXPECT_TRUE(Close());
    EXPECT_FALSE(Close());
    EXPECT_FALSE(Empty());
    EXPECT_TRUE(OwnedByThisProgram());
    ASSERT_TRUE(Open());
    EXPECT_TRUE(EnumFormats().empty());
    Bytes none;
    EXPECT_FALSE(GetData(kUnicodeText, none));
    // Writing needs Empty() first, as on Windows.
    const char text[] = {'x', 0, 0, 0};
    EXPECT_FALSE(SetData(kUnicodeText, text, sizeof text));
    Close();
}

TEST_F(ClipboardTest, ChangesAreReportedOnceAndOwnWritesAreFlagged)
{
    std::vector<bool> changes;
    ASSERT_TRUE(SetChangeHandler([&](const ChangeInfo& info) { changes.push_back(info.own); }));
    // Changes made by earlier tests may still be queued: a round trip to the
    // server brings them in, one pass of the loop delivers them.
    OwnerWindow();
    testsupport::PumpPending();
    changes.clear();

    const Bytes text = Utf16Z(u"own");
    ASSERT_TRUE(Write({{kUnicodeText, text}}));
    ASSERT_TRUE(PumpUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<bool>{true});

    auto peer = XclipOwner(m_dir, "UTF8_STRING", AsBytes("peer"));
    ASSERT_TRUE(PumpUntil([&] { return changes.size() >= 2; }));
    EXPECT_FALSE(changes[1]);
    EXPECT_FALSE(OwnedByThisProgram());
    // The program behind xclip's windowless selection is found through XRes.
    EXPECT_EQ(platform::ProgramNameOfWindow(OwnerWindow()), "xclip");

    ASSERT_TRUE(Write({{kUnicodeText, text}}));
    ASSERT_TRUE(PumpUntil([&] { return changes.size() >= 3; }));
    EXPECT_TRUE(changes[2]);
    // xclip lost the selection and ends by itself.
    EXPECT_TRUE(peer->Wait(5s).has_value());
    OwnerWindow();
    testsupport::PumpPending();
    EXPECT_EQ(changes.size(), 3u);
}

// An owner that goes away leaves no clipboard and so no copy: its exit is
// no change (it was told as a copy lost when the program ended before
// the empty clipboard was read).
TEST_F(ClipboardTest, AnOwnerThatGoesAwayIsNoChange)
{
    std::vector<bool> changes;
    ASSERT_TRUE(SetChangeHandler([&](const ChangeInfo& info) { changes.push_back(info.own); }));
    OwnerWindow();
    testsupport::PumpPending();
    changes.clear();

    auto first = XclipOwner(m_dir, "UTF8_STRING", AsBytes("first"));
    ASSERT_TRUE(PumpUntil([&] { return changes.size() >= 1; }));
    first->Signal(SIGKILL);
    ASSERT_TRUE(first->Wait(5s).has_value());
    ASSERT_TRUE(PumpUntil([&] { return OwnerWindow() == 0; }));
    // Changes come in order: the next copy's is the one after the first.
    auto next = XclipOwner(m_dir, "UTF8_STRING", AsBytes("next"));
    ASSERT_TRUE(PumpUntil([&] { return OwnerWindow() != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return changes.size() >= 2; }));
    OwnerWindow();
    testsupport::PumpPending();
    testsupport::PumpPending();
    EXPECT_EQ(changes.size(), 2u) << "the exit of the first owner was reported as a change";
}

TEST_F(ClipboardTest, HungOwnerFailsWithinTheBoundWhileTimersKeepFiring)
{
    Child peer({CLIP_PEER, "hang"});
    ASSERT_TRUE(peer.WaitForStderr("ready", 5s)) << peer.StderrSoFar();
    ASSERT_TRUE(WaitForOwnerProcess(peer.Pid()));

    int ticks = 0;
    int nestedOpens = 0, nestedRefused = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        // An event handled during the wait must not open a second sequence.
        if (IsOpen()) {
            ++nestedOpens;
            nestedRefused += !Open();
        }
    });
    timer.Start(20);

    ASSERT_TRUE(Open());
    EXPECT_TRUE(EnumFormats().empty());
    Bytes data;
    EXPECT_FALSE(GetData(kUnicodeText, data));
    EXPECT_FALSE(GetData(RegisterFormat(kHtmlFormat), data));
    Close();
    timer.Stop();

    // The loop served a timer while the owner was waited for. How long the
    // wait lasts is measured in bench/, not asserted here.
    EXPECT_GT(ticks, 0) << "the event loop kept running while waiting";
    EXPECT_GT(nestedOpens, 0);
    EXPECT_EQ(nestedRefused, nestedOpens);

    peer.Signal(SIGTERM);
    ASSERT_TRUE(peer.Wait(5s).has_value());
}

TEST_F(ClipboardTest, TenMegabytesRoundTripThroughIncrementalTransfers)
{
    const Bytes big = RandomBytes(10 * 1024 * 1024, 3);
    const FormatId id = RegisterFormat("application/x-kestrivon-large");
    ASSERT_TRUE(Write({{id, big}}));
    // Sent in chunks as the reader takes them, not copied whole first.
    const std::uint64_t chunked = TransfersServedInChunks();
    auto out = RunPumping({"sh", "-c", "xclip -o -selection clipboard -t application/x-kestrivon-large | sha256sum"});
    EXPECT_EQ(TransfersServedInChunks() - chunked, 1u);
    WriteFile(m_dir.File("big"), big);
    auto expected = testsupport::Run({"sha256sum", m_dir.File("big")});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.out.substr(0, 64), expected.out.substr(0, 64));

    auto owner = XclipOwner(m_dir, "application/x-kestrivon-large", big);
    Bytes got;
    ASSERT_TRUE(ReadFormat(id, got));
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

// A large text of another program is taken in, chunk by chunk, and made
// UTF-16 on a thread of the clipboard's: the GUI thread only runs its event
// loop meanwhile. The bytes are those of the text, exactly.
TEST_F(ClipboardTest, AnotherProgramsLargeTextIsTakenInAndConvertedAwayFromTheGuiThread)
{
    const std::string piece = "one line \xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E ";
    const std::u16string piece16 = u"one line \u00E4\u20AC\U0001D11E ";
    std::string utf8;
    std::u16string utf16;
    while (utf8.size() < 6 * 1024 * 1024) {
        utf8 += piece;
        utf16 += piece16;
    }
    auto owner = XclipOwner(m_dir, "UTF8_STRING", AsBytes(utf8));

    const std::thread::id gui = std::this_thread::get_id();
    std::mutex mutex;
    std::size_t chunkBytes = 0, conversions = 0, onGui = 0;
    std::string stepsOnGui;
    SetWorkObserverForTesting([&](std::string_view step, std::size_t bytes) {
        std::lock_guard lock(mutex);
        if (step == "chunk")
            chunkBytes += bytes;
        else
            ++conversions;
        if (std::this_thread::get_id() == gui) {
            ++onGui;
            if (stepsOnGui.size() < 200)
                stepsOnGui += std::string(step) + "(" + std::to_string(bytes) + ") ";
        }
    });
    Bytes got;
    const bool read = ReadFormat(kUnicodeText, got);
    SetWorkObserverForTesting({});
    ASSERT_TRUE(read);
    EXPECT_TRUE(got == Utf16Z(utf16)) << "read " << got.size() << " bytes, expected " << Utf16Z(utf16).size();

    std::lock_guard lock(mutex);
    EXPECT_GE(chunkBytes, utf8.size());
    EXPECT_EQ(conversions, 1u);
    EXPECT_EQ(onGui, 0u) << "on the GUI thread: " << stepsOnGui;
}

// The conversion is this program's own work: however long a busy machine
// takes for it, the read waits for it and the text is not lost.
TEST_F(ClipboardTest, ASlowConversionIsWaitedFor)
{
    const std::string text = "converted slowly \xC3\xA4";
    auto owner = XclipOwner(m_dir, "UTF8_STRING", AsBytes(text));
    // The conversion, on the clipboard's thread, is held until the read's
    // own loop has run past the owner's one-second time-out: a loaded
    // machine. The hold gives up after a deadline so a read that never
    // turns its loop cannot hang the test.
    std::mutex mutex;
    std::condition_variable released;
    bool pastOwnerTimeout = false, heldUntilReleased = false;
    wxTimer release;
    release.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        std::lock_guard lock(mutex);
        pastOwnerTimeout = true;
        released.notify_all();
    });
    release.StartOnce(1500);
    SetWorkObserverForTesting([&](std::string_view step, std::size_t) {
        if (step != "convert")
            return;
        std::unique_lock lock(mutex);
        heldUntilReleased = released.wait_for(lock, 20s, [&] { return pastOwnerTimeout; });
    });
    Bytes got;
    const bool read = ReadFormat(kUnicodeText, got);
    SetWorkObserverForTesting({});
    EXPECT_TRUE(heldUntilReleased) << "the conversion was not held past the owner's time-out";
    ASSERT_TRUE(read) << "the read gave up while the text was being converted";
    EXPECT_TRUE(got == Utf16Z(u"converted slowly \u00E4"));
}

// A read into placed memory gives the bytes GetData gives, and asks for
// memory only once the size is known to fit.
TEST_F(ClipboardTest, PlacedReadsGiveTheBytesOfGetData)
{
    std::string large;
    while (large.size() < 3 * 1024 * 1024)
        large += "plain \xE2\x82\xAC ";
    struct Case
    {
        const char* name;
        std::string target;
        std::string data;
        FormatId id;
        std::size_t maxBytes;
        ReadResult expected;
    };
    const Case cases[] = {
        {"small text", "UTF8_STRING", "Gr\xC3\xBC\xC3\x9F dich", kUnicodeText, std::size_t(-1), ReadResult::Ok},
        {"large text", "UTF8_STRING", large, kUnicodeText, std::size_t(-1), ReadResult::Ok},
        {"text over the bound", "UTF8_STRING", large, kUnicodeText, large.size(), ReadResult::TooLarge},
        {"raw format", "application/x-kestrivon-raw", std::string("\0\1raw\0", 6), RegisterFormat("application/x-kestrivon-raw"),
         std::size_t(-1), ReadResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = XclipOwner(m_dir, c.target, AsBytes(c.data));
        Bytes viaGetData;
        ASSERT_TRUE(ReadFormat(c.id, viaGetData));
        ASSERT_TRUE(Open());
        std::shared_ptr<std::vector<std::uint8_t>> memory;
        std::size_t size = 0;
        const ReadResult r = GetDataPlaced(
            c.id, c.maxBytes,
            [&](std::size_t n) {
                memory = std::make_shared<std::vector<std::uint8_t>>(n);
                return std::shared_ptr<std::uint8_t>(memory, memory->data());
            },
            size);
        Close();
        EXPECT_EQ(r, c.expected);
        if (c.expected != ReadResult::Ok) {
            EXPECT_EQ(memory, nullptr) << "memory was asked for a format over the bound";
            continue;
        }
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(size, viaGetData.size());
        EXPECT_TRUE(Bytes(memory->begin(), memory->begin() + std::ptrdiff_t(std::min(size, memory->size()))) ==
                    viaGetData);
        owner.reset();
    }
}

// A reader that asks for a large target and stops taking its chunks must
// not keep the write (megabytes) and the transfer alive for good.
TEST_F(ClipboardTest, AReaderThatStopsTakingChunksIsLetGo)
{
    const Bytes big = RandomBytes(4 << 20, 5);
    const FormatId id = RegisterFormat("application/x-kestrivon-large");
    ASSERT_TRUE(Write({{id, big}}));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Atom property = XInternAtom(d, "KESTRIVON_TEST_READ", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "application/x-kestrivon-large", False),
                      property, w, CurrentTime);
    XFlush(d);
    // Waits for an event of the reader's own connection.
    const auto waitFor = [d](auto matches) {
        return PumpUntil([&] {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (matches(ev))
                    return true;
            }
            return false;
        });
    };
    ASSERT_TRUE(waitFor([&](const XEvent& ev) { return ev.type == SelectionNotify && ev.xselection.property == property; }));
    const auto propertyType = [&](unsigned long& length) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &length, &data);
        if (data)
            XFree(data);
        return type;
    };
    unsigned long length = 0;
    EXPECT_EQ(propertyType(length), XInternAtom(d, "INCR", False));
    EXPECT_EQ(ChunkedTransfersOpenForTesting(), 1u);
    // One chunk taken, then nothing more.
    XDeleteProperty(d, w, property);
    XFlush(d);
    ASSERT_TRUE(waitFor([&](const XEvent& ev) {
        return ev.type == PropertyNotify && ev.xproperty.atom == property && ev.xproperty.state == PropertyNewValue;
    }));
    EXPECT_EQ(propertyType(length), XInternAtom(d, "application/x-kestrivon-large", False));
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, big.size());
    EXPECT_TRUE(PumpUntil([] { return ChunkedTransfersOpenForTesting() == 0; }, 15s));
    XCloseDisplay(d);
}

TEST_F(ClipboardTest, ALargeTextLeftWhereItIsIsServedByteExact)
{
    // Over the size whose UTF-8 form is made on a thread of its own.
    std::u16string text;
    while (text.size() * 2 < convert::kEarlyUtf8Bytes * 2)
        text += u"row \u00e9\u20ac \U0001F600 of a joined selection\r\n";
    auto owned = std::make_shared<const Bytes>(Utf16Z(text));
    const std::string utf8 = convert::Utf16ToUtf8(owned->data(), owned->size());
    ASSERT_TRUE(Open());
    Empty();
    ASSERT_TRUE(SetSharedData(kUnicodeText, owned, owned->data(), owned->size()));
    ASSERT_TRUE(Close());
    owned.reset(); // the writer lets go; the clipboard keeps the text

    const auto sha = [&](const std::string& target) {
        auto r = RunPumping({"sh", "-c", "xclip -o -selection clipboard -t " + target + " | sha256sum"});
        EXPECT_TRUE(r.finished) << target;
        return r.out.substr(0, 64);
    };
    WriteFile(m_dir.File("utf8"), AsBytes(utf8));
    const std::string expected = testsupport::Run({"sha256sum", m_dir.File("utf8")}).out.substr(0, 64);
    const std::uint64_t chunked = TransfersServedInChunks();
    EXPECT_EQ(sha("UTF8_STRING"), expected);
    EXPECT_EQ(sha("text/plain"), expected);
    EXPECT_EQ(TransfersServedInChunks() - chunked, 2u);
    Bytes back;
    ASSERT_TRUE(ReadFormat(kUnicodeText, back));
    EXPECT_TRUE(back == Utf16Z(text));
}
