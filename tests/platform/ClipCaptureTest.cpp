// Reading clips from the desktop clipboard and writing them back, end to end
// against xclip and a test peer, in the headless session.

#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/WindowInfo.h"

#include "platform/InputTestWindow.h"

#include "support/CaptureFixture.h"
#include "support/EventWait.h"
#include "support/PngData.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::PumpUntil;
using testsupport::XclipRead;
using testsupport::TempDir;
namespace cb = platform::clipboard;

namespace {

using Bytes = std::vector<uint8_t>;

std::string SmallPng(uint32_t w, uint32_t h)
{
    const Bytes png = testsupport::EncodePng(w, h, Bytes(size_t(w) * h * 4, 0x7F));
    return std::string(png.begin(), png.end());
}

// The peak resident memory of this process in KiB, after resetting it when
// `reset` is set; -1 when the system does not tell.
long ResidentPeakKiB(bool reset)
{
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        if (!clear)
            return -1;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class ClipCaptureTest : public testsupport::CaptureFixture
{
protected:
    // The test peer owning the clipboard with several targets.
    std::unique_ptr<Child> Peer(const std::vector<std::pair<std::string, std::string>>& targets,
                                const char* mode = "serve")
    {
        std::vector<std::string> argv{CLIP_PEER, mode};
        int n = 0;
        for (const auto& [target, data] : targets) {
            const std::string file = m_dir.File("peer-" + std::to_string(n++));
            testsupport::WriteFile(file, data);
            argv.push_back(target + "=" + file);
        }
        return testsupport::StartClipboardOwner(argv);
    }

    static bool WriteBack(const MCContentDataBase& clip, bool excludeFromHistory)
    {
        MyClipboardBase clipboard(nullptr, true);
        MCContentDataBase copy = clip;
        return copy.WriteToClipboard(clipboard, excludeFromHistory);
    }

    static std::vector<wxString> Names(const MCContentDataBase& clip)
    {
        std::vector<wxString> names;
        for (const auto& f : clip.formats)
            names.push_back(f->name);
        return names;
    }
};

} // namespace

TEST_F(ClipCaptureTest, TextFromXclipAndBack)
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\tfrom\r\nthe desk \xE2\x82\xAC";
    auto owner = Xclip("UTF8_STRING", text);
    const auto clip = Capture();
    ASSERT_FALSE(clip->IsEmpty());
    EXPECT_EQ(Names(*clip), std::vector<wxString>{"CF_UNICODETEXT"});
    EXPECT_EQ(clip->type, ClipTypeText);
    EXPECT_EQ(clip->description, wxString::FromUTF8(text));
    EXPECT_EQ(clip->title, wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e from  the desk \xE2\x82\xAC"));
    EXPECT_EQ(clip->appname, "xclip");
    EXPECT_TRUE(clip->url.empty());

    ASSERT_TRUE(WriteBack(*clip, false));
    EXPECT_TRUE(cb::OwnedByThisProgram());
    EXPECT_EQ(XclipRead("UTF8_STRING"), text);
}

TEST_F(ClipCaptureTest, HtmlPngAndFileListFromXclipAndBack)
{
    struct Case
    {
        const char* target;
        std::string data;
        int type;
        wxString format;
        wxString description;
        wxString title;
    };
    const std::string png = SmallPng(64, 48);
    const std::string uris = "file:///tmp/a%20b.txt\r\nfile:///home/u/%C3%A9t%C3%A9.png\r\n";
    const Case cases[] = {
        {"text/html", "<b>bold</b> text", ClipTypeHtml, "HTML Format", "Unable to create a description and title.",
         "Unable to create a description and title."},
        {"image/png", png, ClipTypeImage, "PNG", "Image 64x48 copied from xclip", "Image 64x48 copied from xclip"},
        {"text/uri-list", uris, ClipTypeFiles, "CF_HDROP",
         wxString::FromUTF8("List of copied files:\n\n\n/tmp/a b.txt\n/home/u/\xC3\xA9t\xC3\xA9.png"),
         wxString::FromUTF8("List of copied files:   /tmp/a b.txt /home/u/\xC3\xA9t\xC3\xA9.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto owner = Xclip(c.target, c.data);
        const auto clip = Capture();
        EXPECT_EQ(Names(*clip), std::vector<wxString>{c.format});
        EXPECT_EQ(clip->type, c.type);
        EXPECT_EQ(clip->description, c.description);
        EXPECT_EQ(clip->title, c.title);
        EXPECT_EQ(clip->appname, "xclip");
        ASSERT_TRUE(WriteBack(*clip, false));
        EXPECT_EQ(XclipRead(c.target), c.data);
    }
}

TEST_F(ClipCaptureTest, SourceUrlAndMarkersOfAnOwnWrite)
{
    const std::string html = "<html><body><!--StartFragment--><i>Hi</i><!--EndFragment--></body></html>";
    auto owner = Peer({{"UTF8_STRING", "Hi"}, {"text/html", html}, {"chromium/x-source-url", "https://example.org/p?q=1"}});
    const auto clip = Capture();
    EXPECT_EQ(clip->type, ClipTypeHtml);
    EXPECT_EQ(clip->url, "https://example.org/p?q=1");
    EXPECT_EQ(clip->description, "Hi");
    EXPECT_EQ(clip->appname, "clip_peer");

    // Written with the markers, the clip tells monitors to skip it: this
    // program's own capture (privacy on) ignores it, and other programs see
    // the password-manager hint.
    ASSERT_TRUE(WriteBack(*clip, true));
    EXPECT_EQ(XclipRead("text/html"), html);
    EXPECT_EQ(XclipRead("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(Capture()->IsEmpty());
    m_filter.SetPrivacy(false);
    const auto again = Capture();
    EXPECT_FALSE(again->IsEmpty());
    EXPECT_EQ(again->url, "https://example.org/p?q=1");
}

TEST_F(ClipCaptureTest, PasswordManagerSecretNeedsPrivacyOff)
{
    auto owner = Peer({{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
    EXPECT_TRUE(Capture()->IsEmpty());
    m_filter.SetPrivacy(false);
    const auto clip = Capture();
    EXPECT_EQ(Names(*clip), (std::vector<wxString>{"CF_UNICODETEXT", kFormatExcludeFromMonitor}));
}

TEST_F(ClipCaptureTest, HistoryOptOutOfValueZero)
{
    {
        auto owner = Peer({{"UTF8_STRING", "private"}, {kFormatCanIncludeInHistory, std::string(4, '\0')}});
        EXPECT_TRUE(Capture()->IsEmpty());
        m_filter.SetPrivacy(false);
        EXPECT_FALSE(Capture()->IsEmpty());
    }
    m_filter.SetPrivacy(true);
    auto owner = Peer({{"UTF8_STRING", "shared"}, {kFormatCanIncludeInHistory, std::string("\1\0\0\0", 4)}});
    EXPECT_EQ(Names(*Capture()), (std::vector<wxString>{"CF_UNICODETEXT", kFormatCanIncludeInHistory}));
}

TEST_F(ClipCaptureTest, ExcludedProgram)
{
    auto owner = Xclip("UTF8_STRING", "from xclip");
    m_filter.Configure("/usr/bin/xclip", "");
    EXPECT_TRUE(Capture()->IsEmpty());
    // Only the whole name counts.
    m_filter.Configure("/usr/bin/xcli*/usr/bin/xclipboard", "");
    EXPECT_EQ(Capture()->description, "from xclip");
    // Without a filter every program is read.
    m_filter.Configure("/usr/bin/xclip", "");
    g_currentFormatFilter = nullptr;
    EXPECT_FALSE(Capture()->IsEmpty());
}

TEST_F(ClipCaptureTest, TextSizeGateAtItsBoundary)
{
    // 51,199 characters and the NUL make a block of exactly 100 KiB.
    {
        auto owner = Xclip("UTF8_STRING", std::string(51199, 'a'));
        EXPECT_EQ(Capture()->description.length(), 51199u);
    }
    {
        auto owner = Xclip("UTF8_STRING", std::string(51200, 'a'));
        EXPECT_TRUE(Capture()->IsEmpty());
        LiveOptions noLimit;
        noLimit.FilterOutBigTextClips = 0;
        SetLiveOptions(&noLimit);
        EXPECT_FALSE(Capture()->IsEmpty());
        SetLiveOptions(nullptr);
    }
    // The gate holds whatever the filter would do with the text.
    auto owner = Xclip("UTF8_STRING", std::string(60000, 'a'));
    g_currentFormatFilter = nullptr;
    EXPECT_TRUE(Capture()->IsEmpty());
}

TEST_F(ClipCaptureTest, PerFormatSizeGateAtItsBoundary)
{
    LiveOptions options;
    options.optFilterOutBigClips = 1;
    SetLiveOptions(&options);
    // In one property, and in chunks whose total the owner does not announce.
    for (const char* mode : {"serve", "serve-incr"}) {
        SCOPED_TRACE(mode);
        {
            std::string blob(1048576, 'b');
            blob[1048575] = 'e';
            auto owner = Peer({{"UTF8_STRING", "keep"}, {"application/x-kv-blob", blob}}, mode);
            const auto clip = Capture();
            ASSERT_EQ(Names(*clip), (std::vector<wxString>{"CF_UNICODETEXT", "application/x-kv-blob"}));
            const auto& f = clip->formats[1];
            EXPECT_TRUE(f->GetSize() == blob.size() && std::memcmp(f->GetBytes(), blob.data(), blob.size()) == 0);
        }
        auto owner = Peer({{"UTF8_STRING", "keep"}, {"application/x-kv-blob", std::string(1048577, 'b')}}, mode);
        const auto clip = Capture();
        EXPECT_EQ(Names(*clip), std::vector<wxString>{"CF_UNICODETEXT"});
        EXPECT_EQ(clip->description, "keep");
    }
}

TEST_F(ClipCaptureTest, OversizedTargetsAreRefusedWithoutBeingTransferred)
{
    LiveOptions options;
    options.optFilterOutBigClips = 1;
    SetLiveOptions(&options);
    const std::string big(60 * 1048576, 'z');
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Child>()> start;
        std::vector<wxString> formats;
    };
    const Case cases[] = {
        // Incremental, with the size announced: refused before any data moves.
        {"announced blob", [&] { return Xclip("application/x-kv-blob", big); }, {}},
        // The text gate (100 KiB) the same.
        {"announced text", [&] { return Xclip("UTF8_STRING", big); }, {}},
        // In one property: refused from its length.
        {"one property",
         [&] { return Peer({{"UTF8_STRING", "keep"}, {"application/x-kv-blob", std::string(2 * 1048576, 'p')}}); },
         {"CF_UNICODETEXT"}},
        // Chunks without an announced size: stopped once past the limit.
        {"unannounced chunks",
         [&] { return Peer({{"UTF8_STRING", "keep"}, {"application/x-kv-blob", big}}, "serve-incr"); },
         {"CF_UNICODETEXT"}},
        {"unannounced text", [&] { return Peer({{"UTF8_STRING", big}}, "serve-incr"); }, {}},
    };
    {
        // What the first capture of a process sets up is not what is measured.
        auto owner = Xclip("UTF8_STRING", "warm-up");
        EXPECT_FALSE(Capture()->IsEmpty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = c.start();
        const long before = ResidentPeakKiB(true);
        const auto clip = Capture();
        const long grown = ResidentPeakKiB(false) - before;
        EXPECT_EQ(Names(*clip), c.formats);
        // Taking the whole target took 185 MiB.
        if (before > 0) {
            EXPECT_LT(grown, 5 * 1024) << "KiB";
        }
    }
}

// A clip over a limit is left out, but its owner never pays for that: the
// rest of the transfer is taken to its end, unread, and the owner still
// serves its bytes afterwards. Plain Xlib owners (xclip, xsel) die of an
// X error when the window they send to vanishes mid-transfer, and their
// clipboard with them.
TEST_F(ClipCaptureTest, OwnersKeepTheirClipboardWhatTheReadKeeps)
{
    LiveOptions options;
    options.optFilterOutBigClips = 4;
    SetLiveOptions(&options);
    auto text = [](std::size_t size) {
        std::string t;
        while (t.size() < size)
            t += "a line of copied text " + std::to_string(t.size()) + "\n";
        t.resize(size);
        return t;
    };
    auto noise = [](std::size_t size) {
        std::string bytes(size, '\0');
        unsigned seed = 7;
        for (char& c : bytes) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        return bytes;
    };
    const std::string textOverGate = text(2360000);  // over the 100 KiB text limit
    const std::string textUnderGate = text(40000);  // 80 KB as UTF-16
    // Over 4 MiB as UTF-16, with no text limit; refused from the size the
    // owner announces.
    const std::string textOverFormat = text(24 << 20);
    const std::string textUnderFormat = text(1500000);  // 3 MB as UTF-16, in chunks
    // A picture's bytes as a program offers them; only their size matters.
    const std::string pictureOver = SmallPng(8, 8) + noise(24 << 20);
    const std::string pictureUnder = SmallPng(8, 8) + noise(2 << 20);
    enum Kind { Xclip, Xsel, Gtk };
    struct Case
    {
        const char* name;
        Kind owner;
        const char* target;
        const std::string& data;
        std::int64_t textLimitKiB;
        bool kept;
    };
    const Case cases[] = {
        {"xclip text over the text limit", Xclip, "UTF8_STRING", textOverGate, 100, false},
        {"xclip text under the text limit", Xclip, "UTF8_STRING", textUnderGate, 100, true},
        {"xclip text over the format limit", Xclip, "UTF8_STRING", textOverFormat, 0, false},
        {"xclip text under the format limit", Xclip, "UTF8_STRING", textUnderFormat, 0, true},
        {"xclip picture over the format limit", Xclip, "image/png", pictureOver, 100, false},
        {"xclip picture under the format limit", Xclip, "image/png", pictureUnder, 100, true},
        {"xsel text over the text limit", Xsel, "UTF8_STRING", textOverGate, 100, false},
        {"xsel text under the text limit", Xsel, "UTF8_STRING", textUnderGate, 100, true},
        {"xsel text over the format limit", Xsel, "UTF8_STRING", textOverFormat, 0, false},
        {"GTK text over the text limit", Gtk, "UTF8_STRING", textOverGate, 100, false},
        {"GTK text under the text limit", Gtk, "UTF8_STRING", textUnderGate, 100, true},
        {"GTK picture over the format limit", Gtk, "image/png", pictureOver, 100, false},
        {"GTK picture under the format limit", Gtk, "image/png", pictureUnder, 100, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.FilterOutBigTextClips = c.textLimitKiB;
        const std::string file = m_dir.File("owned-" + std::to_string(++n));
        testsupport::WriteFile(file, c.data);
        std::unique_ptr<Child> owner;
        switch (c.owner) {
        case Xclip:
            owner = testsupport::StartClipboardOwner({"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, file});
            break;
        case Xsel:
            owner = testsupport::StartClipboardOwner({"sh", "-c", "exec xsel --nodetach -i -b < '" + file + "'"});
            break;
        case Gtk:
            owner = testsupport::StartClipboardOwner({TEXT_PEER, "copying peer", std::string("@") + c.target + "=" + file});
            break;
        }
        const long before = ResidentPeakKiB(true);
        const auto clip = Capture();
        const long grown = ResidentPeakKiB(false) - before;
        if (c.kept) {
            const bool isText = std::string(c.target) == "UTF8_STRING";
            const auto format = clip->GetFormat(isText ? CF_UNICODETEXT : GetFormatIdFromName("PNG"));
            ASSERT_TRUE(format);
            EXPECT_EQ(format->GetSize(), isText ? (c.data.size() + 1) * 2 : c.data.size());
        } else {
            EXPECT_TRUE(clip->IsEmpty()) << clip->formats.size() << " formats";
            // No more is held than the limit lets in (an owner that does
            // not announce its size is read up to it), far less than the
            // bytes the owner went on to send.
            if (before > 0) {
                EXPECT_LT(grown, 10 * 1024) << "KiB";
            }
        }
        // The transfer given up ends with the owner's last chunk, not by
        // destroying the window under it.
        EXPECT_TRUE(PumpUntil([] { return cb::TransfersDrainingForTesting() == 0; }, 60s));
        EXPECT_FALSE(owner->Wait(0ms).has_value()) << "the owner died:\n" << owner->StderrSoFar();
        const std::string served = XclipRead(c.target);
        EXPECT_EQ(served.size(), c.data.size());
        owner->WaitForStderr("\x01", 100ms);
        EXPECT_TRUE(served == c.data) << "the owner no longer serves its bytes:\n" << owner->StderrSoFar();
    }
}

TEST_F(ClipCaptureTest, EmptyTextIsNotCaptured)
{
    auto owner = Xclip("UTF8_STRING", "");
    EXPECT_TRUE(Capture()->IsEmpty());
}

TEST_F(ClipCaptureTest, WritingNothingIsNoSuccess)
{
    MyClipboardBase clipboard(nullptr, true);
    ASSERT_TRUE(clipboard.IsOpened());
    EXPECT_FALSE(clipboard.SetClipboardContent(nullptr, false));
    MCContentDataBase empty;
    EXPECT_FALSE(empty.WriteToClipboard(clipboard, false));
    EXPECT_FALSE(clipboard.IsOpened()) << "the write ends with the close";
    // Only marker formats, left out on request: nothing of the clip written.
    MCContentDataBase markers;
    markers.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatViewerIgnore), "\0\0\0\0", 4));
    ASSERT_TRUE(clipboard.Open(nullptr));
    EXPECT_FALSE(markers.WriteToClipboard(clipboard, true));
    ASSERT_TRUE(clipboard.Open(nullptr));
    EXPECT_TRUE(MakeTextClip("x")->WriteToClipboard(clipboard, false));
    EXPECT_EQ(XclipRead("UTF8_STRING"), "x");
}

TEST_F(ClipCaptureTest, AWriteWhoseTakeOverFailsIsAFailedWrite)
{
    // A write made while handling a key press takes the clipboard with that
    // key's time. When another program took it later than that, the X
    // server ignores the take-over: the write must say it failed.
    testpeer::TextWindow window("write target");
    ASSERT_TRUE(window.Focus());
    std::unique_ptr<Child> peer;
    std::optional<bool> written;
    window.text->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) {
        if (written)
            return;
        peer = Peer({{"UTF8_STRING", "taken later"}});
        MyClipboardBase clipboard(nullptr, true);
        written = MakeTextClip("mine")->WriteToClipboard(clipboard, false);
    });
    ASSERT_TRUE(platform::input::SendKeyPress(platform::keys::vk::Shift));
    ASSERT_TRUE(PumpUntil([&] { return written.has_value(); }));
    EXPECT_FALSE(*written);
    EXPECT_FALSE(cb::OwnedByThisProgram());
    EXPECT_EQ(XclipRead("UTF8_STRING"), "taken later");
}

TEST_F(ClipCaptureTest, PlainTextHelpers)
{
    {
        auto owner = Xclip("UTF8_STRING", "0123456789");
        EXPECT_EQ(GetClipboardText(), "0123456789");
    }
    {
        auto owner = Xclip("image/png", SmallPng(2, 2));
        EXPECT_EQ(GetClipboardText(), "");
    }
    const wxString text = wxString::FromUTF8("h\xC3\xA9llo \xF0\x9F\x98\x80");
    ASSERT_TRUE(SetClipboardText(text));
    EXPECT_EQ(XclipRead("UTF8_STRING"), std::string(text.utf8_str()));
    EXPECT_EQ(GetClipboardText(), text);
}

TEST_F(ClipCaptureTest, OpeningWhileASequenceIsOpenFailsAtOnceWithoutRunningTheLoop)
{
    // The holder sits lower on the stack (a read waiting for its owner):
    // nothing run from here can end it, so no retry and no nested pass.
    ASSERT_TRUE(cb::Open());
    bool loopRan = false;
    wxTheApp->CallAfter([&] { loopRan = true; });
    {
        MyClipboardBase clipboard;
        EXPECT_FALSE(clipboard.Open(nullptr));
        EXPECT_FALSE(clipboard.IsOpened());
        MyClipboardBase openNow(nullptr, true);
        EXPECT_FALSE(openNow.IsOpened());
    }
    EXPECT_FALSE(loopRan) << "the failed open ran the event loop";
    cb::Close();
    ASSERT_TRUE(PumpUntil([&] { return loopRan; }));

    MyClipboardBase clipboard(nullptr, true);
    EXPECT_TRUE(clipboard.IsOpened()) << "opens once the holder let go";
}
