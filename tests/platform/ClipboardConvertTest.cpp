// Byte-level checks of the translation between X11 targets and clipboard
// formats: the layouts that stored clips and Windows-shaped readers rely on.

#include "platform/ClipboardConvert.h"

#include "platform/ClipboardTestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <strings.h>

using namespace platform::clipboard;
using namespace platform::clipboard::convert;
using cliptest::AsBytes;
using cliptest::Utf16Z;

namespace {

long long Field(const Bytes& block, const char* key)
{
    std::string text(block.begin(), block.end());
    std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + std::strlen(key), 10));
}

std::string Slice(const Bytes& block, long long from, long long to)
{
    return std::string(block.begin() + from, block.begin() + to);
}

// What an offer serves, wherever it keeps it.
Bytes ContentOf(const Offer& o)
{
    const std::span<const std::uint8_t> c = o.Content();
    return Bytes(c.begin(), c.end());
}

} // namespace

TEST(ClipboardConvert, TextConvertsBothWaysWithReplacementForBrokenInput)
{
    EXPECT_EQ(Utf8ToUtf16Z("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E"),
              Utf16Z(u"Grüße ✓ \U0001D11E"));
    // Trailing NULs some owners send do not double the terminator.
    EXPECT_EQ(Utf8ToUtf16Z(std::string_view("ab\0\0", 4)), Utf16Z(u"ab"));
    // Invalid, overlong and surrogate sequences become U+FFFD, one per byte.
    EXPECT_EQ(Utf8ToUtf16Z("a\xFF" "b"), Utf16Z(u"a\uFFFDb"));
    EXPECT_EQ(Utf8ToUtf16Z("\xC0\xAF"), Utf16Z(u"\uFFFD\uFFFD"));
    // F5..FF never start a sequence.
    EXPECT_EQ(Utf8ToUtf16Z("\xF8\x80\x80"), Utf16Z(u"\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(Utf8ToUtf16Z("\xFF\xBF\xBF"), Utf16Z(u"\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(Utf8ToUtf16Z("\xED\xA0\x80"), Utf16Z(u"\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(Utf8ToUtf16Z("\xE2\x9C"), Utf16Z(u"\uFFFD\uFFFD"));
    EXPECT_EQ(Latin1ToUtf16Z("caf\xE9"), Utf16Z(u"café"));

    Bytes wide = Utf16Z(u"x\U0001D11Ey");
    EXPECT_EQ(Utf16ToUtf8(wide.data(), wide.size()), "x\xF0\x9D\x84\x9Ey");
    // Stops at the first zero unit, ignores an odd last byte, mends lone surrogates.
    Bytes stop = Utf16Z(u"ab");
    stop.insert(stop.end(), {'c', 0, 0, 0});
    EXPECT_EQ(Utf16ToUtf8(stop.data(), stop.size()), "ab");
    Bytes odd = {'a', 0, 'b'};
    EXPECT_EQ(Utf16ToUtf8(odd.data(), odd.size()), "a");
    Bytes lone = {0x00, 0xD8, 'z', 0};
    EXPECT_EQ(Utf16ToUtf8(lone.data(), lone.size()), "\xEF\xBF\xBDz");

    // Browsers: UTF-16 with a mark, or UTF-8.
    Bytes marked = {0xFF, 0xFE, 'h', 0, 'i', 0};
    EXPECT_EQ(DecodeBrowserText(marked), "hi");
    EXPECT_EQ(DecodeBrowserText(AsBytes("h\xC3\xA9")), "h\xC3\xA9");
}

TEST(ClipboardConvert, HtmlFormatHeaderOffsetsPointIntoTheDocument)
{
    struct Case
    {
        const char* html;
        const char* fragment;
    };
    const Case cases[] = {
        {"<html><body>\r\n<!--StartFragment--><b>x</b><!--EndFragment-->\r\n</body></html>", "<b>x</b>"},
        {"<html><BODY class=\"a\"><p>Grüße</p></body></html>", "<p>Grüße</p>"},
        {"<meta charset='utf-8'><i>bare</i>", "<meta charset='utf-8'><i>bare</i>"},
    };
    for (const Case& c : cases) {
        for (const char* url : {"", "https://example.org/page?a=1"}) {
            SCOPED_TRACE(std::string(c.html) + " / " + url);
            Bytes block = BuildHtmlFormat(c.html, url);
            std::string text(block.begin(), block.end());
            EXPECT_EQ(text.rfind("Version:0.9\r\nStartHTML:", 0), 0u);
            long long sh = Field(block, "StartHTML:"), eh = Field(block, "EndHTML:");
            long long sf = Field(block, "StartFragment:"), ef = Field(block, "EndFragment:");
            ASSERT_EQ(eh, (long long)block.size());
            EXPECT_EQ(Slice(block, sh, eh), c.html);
            EXPECT_EQ(Slice(block, sf, ef), c.fragment);
            EXPECT_EQ(SourceUrlFromHtmlFormat(block), url);
            EXPECT_EQ(text.find("SourceURL:") != std::string::npos, *url != 0);
            // Writing strips exactly what reading added.
            EXPECT_EQ(HtmlFromHtmlFormat(block), c.html);
        }
    }
    // A URL cannot break out of its header line.
    Bytes injected = BuildHtmlFormat("<p>a</p>", "https://example.org/a\r\nStartHTML:0");
    EXPECT_EQ(SourceUrlFromHtmlFormat(injected), "https://example.org/a");
    EXPECT_EQ(HtmlFromHtmlFormat(injected), "<p>a</p>");
}

TEST(ClipboardConvert, HtmlFormatWithBadOffsetsStillYieldsTheMarkup)
{
    // EndHTML beyond the block: fall back to the fragment offsets.
    std::string block = "Version:0.9\r\nStartHTML:0000000999\r\nEndHTML:0000009999\r\n"
                        "StartFragment:0000000089\r\nEndFragment:0000000097\r\n<b>frag</b>";
    EXPECT_EQ(HtmlFromHtmlFormat(AsBytes(block)), "<b>frag</b>");
    // Offsets pointing into the header are not trusted.
    std::string intoHeader = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000005\r\n<p>x</p>";
    EXPECT_EQ(HtmlFromHtmlFormat(AsBytes(intoHeader)), "<p>x</p>");
    // No header: HTML as it stands, up to the first NUL.
    EXPECT_EQ(HtmlFromHtmlFormat(AsBytes(std::string_view("<p>y</p>\0junk", 13))), "<p>y</p>");
}

TEST(ClipboardConvert, FileListsRoundTripAndMalformedDropFilesAreRefused)
{
    const std::string list = "# comment\r\nfile:///tmp/a%20b.txt\r\nhttps://example.org/x\r\n"
                             "file://localhost/tmp/%C3%A9t%C3%A9\r\nfile://otherhost/tmp/remote\r\n"
                             "file:///tmp/bad%zz\r\n";
    const std::vector<std::string> paths = PathsFromUriList(list, false);
    ASSERT_EQ(paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(PathsFromUriList("copy\nfile:///x/y", true), std::vector<std::string>{"/x/y"});

    Bytes drop = DropFilesFromPaths(paths);
    Bytes expected = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    Bytes names = Utf16Z(u"/tmp/a b.txt");
    expected.insert(expected.end(), names.begin(), names.end());
    names = Utf16Z(u"/tmp/été");
    expected.insert(expected.end(), names.begin(), names.end());
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(drop, expected);
    EXPECT_EQ(PathsFromDropFiles(drop), paths);
    EXPECT_TRUE(DropFilesFromPaths({}).empty());

    EXPECT_EQ(UriListFromPaths(paths), "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A9t%C3%A9\r\n");
    EXPECT_EQ(GnomeCopiedFilesFromPaths(paths), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%C3%A9t%C3%A9");

    // 8-bit names (UTF-8, else Latin-1).
    Bytes narrow = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    '/', 'a', 0, '/', 0xE9, 0, 0};
    EXPECT_EQ(PathsFromDropFiles(narrow), (std::vector<std::string>{"/a", "/\xC3\xA9"}));

    struct Bad
    {
        const char* why;
        Bytes block;
    };
    const Bad bad[] = {
        {"shorter than the header", Bytes(19, 0)},
        {"offset past the end", {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0}},
        {"offset inside the header", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0}},
        {"unterminated wide name", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, '/', 0, 'a'}},
        {"unterminated 8-bit name", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '/', 'a'}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        EXPECT_TRUE(PathsFromDropFiles(b.block).empty());
    }
}

TEST(ClipboardConvert, BitmapFileHeaderIsAddedAndRemovedAtTheRightOffset)
{
    // 2x1 pixels, 24 bits: 40-byte header, one padded row of 8 bytes.
    Bytes dib = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
    Bytes bmp = BmpFileFromDib(dib);
    ASSERT_EQ(bmp.size(), dib.size() + 14);
    EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 14),
              (Bytes{'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}));
    EXPECT_EQ(DibFromBmpFile(bmp), dib);

    // 8 bits with a 2-entry palette: bits after header + 8 bytes.
    Bytes pal = dib;
    pal[14] = 8;
    pal[32] = 2;
    pal.insert(pal.begin() + 40, 8, 0x77);
    EXPECT_EQ(BmpFileFromDib(pal)[10], 14 + 40 + 8);
    // Bit-field masks behind a 40-byte header.
    Bytes fields = dib;
    fields[14] = 32;
    fields[16] = 3;
    fields.insert(fields.begin() + 40, 12, 0);
    EXPECT_EQ(BmpFileFromDib(fields)[10], 14 + 40 + 12);

    // A writer that leaves a gap before the bits: the DIB has none.
    Bytes gapped = bmp;
    gapped[10] = 58;
    gapped.insert(gapped.begin() + 54, 4, 0xEE);
    EXPECT_EQ(DibFromBmpFile(gapped), dib);

    Bytes badHeader = dib;
    badHeader[0] = 200;  // header larger than the block
    EXPECT_TRUE(BmpFileFromDib(badHeader).empty());
    Bytes hugePalette = pal;
    hugePalette[32] = 0xFF;
    hugePalette[33] = 0xFF;  // 65535 colours do not fit
    EXPECT_TRUE(BmpFileFromDib(hugePalette).empty());
    Bytes badOffset = bmp;
    badOffset[10] = 20;  // bits offset inside the header
    EXPECT_TRUE(DibFromBmpFile(badOffset).empty());
    EXPECT_TRUE(DibFromBmpFile(AsBytes("GIF89a......................")).empty());
}

TEST(ClipboardConvert, TargetListsMapToFormatsInOwnerOrder)
{
    const FormatId html = RegisterFormat(kHtmlFormat), png = RegisterFormat(kPngFormat),
                   rtf = RegisterFormat(kRtfFormat), exclude = RegisterFormat(kExcludeFromMonitor);
    struct Case
    {
        const char* what;
        std::vector<std::string> targets;
        bool hintSecret;
        std::vector<FormatId> ids;
    };
    const Case cases[] = {
        {"browser copy",
         {"TIMESTAMP", "TARGETS", "MULTIPLE", "text/html", "text/_moz_htmlcontext", "text/x-moz-url-priv",
          "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain"},
         false,
         {html, RegisterFormat("text/_moz_htmlcontext"), kUnicodeText}},
        {"picture from a GTK program",
         {"TIMESTAMP", "image/png", "image/bmp", "image/jpeg", "image/tiff", "image/x-icon", "image/svg+xml"},
         false,
         {png, RegisterFormat("image/svg+xml")}},
        {"bitmap only", {"TARGETS", "image/x-bmp", "image/bmp", "image/jpeg"}, false,
         {kDib, RegisterFormat("image/jpeg")}},
        {"8-bit text only", {"TARGETS", "STRING", "TEXT"}, false, {kUnicodeText, kText}},
        {"plain text only", {"text/plain"}, false, {kUnicodeText}},
        {"file manager", {"x-special/gnome-copied-files", "text/uri-list", "UTF8_STRING"}, false,
         {kHDrop, kUnicodeText}},
        {"password manager", {"UTF8_STRING", "x-kde-passwordManagerHint"}, true, {kUnicodeText, exclude}},
        {"hint that is no secret", {"UTF8_STRING", "x-kde-passwordManagerHint"}, false,
         {kUnicodeText, RegisterFormat("x-kde-passwordManagerHint")}},
        {"rich text", {"text/richtext", "text/rtf", "SAVE_TARGETS"}, false, {rtf}},
        // Targets that tell the owner to do something are never read.
        {"xsel's text", {"MULTIPLE", "TARGETS", "DELETE", "INCR", "TEXT", "UTF8_STRING", "STRING"}, false,
         {kUnicodeText}},
        {"insertion requests", {"INSERT_SELECTION", "INSERT_PROPERTY", "UTF8_STRING"}, false, {kUnicodeText}},
        {"same name twice in other case", {"Custom", "CUSTOM"}, false, {RegisterFormat("custom")}},
        {"source URL without HTML stays a format", {"chromium/x-source-url"}, false,
         {RegisterFormat("chromium/x-source-url")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FormatId> ids;
        for (const Source& s : MapTargets(c.targets, c.hintSecret))
            ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids);
    }
    std::vector<Source> browser = MapTargets({"text/html", "text/x-moz-url-priv"}, false);
    ASSERT_EQ(browser.size(), 1u);
    EXPECT_EQ(browser[0].urlTarget, "text/x-moz-url-priv");

    Bytes out;
    Source marker{exclude, SourceKind::Marker, "x-kde-passwordManagerHint", {}};
    ASSERT_TRUE(ConvertTargetData(marker, AsBytes("secret"), {}, out));
    EXPECT_EQ(out, Bytes(4, 0));
    Source files{kHDrop, SourceKind::UriListToHDrop, "text/uri-list", {}};
    EXPECT_FALSE(ConvertTargetData(files, AsBytes("https://example.org/\r\n"), {}, out));
    Source ansi{kText, SourceKind::AnsiText, "STRING", {}};
    ASSERT_TRUE(ConvertTargetData(ansi, AsBytes("caf\xE9"), {}, out));
    EXPECT_EQ(out, AsBytes(std::string_view("caf\xE9\0", 5)));
}

TEST(ClipboardConvert, WritesOfferEachTargetOnceAndMarkSecrets)
{
    const Bytes zero(4, 0);
    auto targetsOf = [](const std::vector<Offer>& offers) {
        std::vector<std::string> t;
        for (const Offer& o : offers)
            t.push_back(o.target);
        return t;
    };
    Bytes dib = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0};
    Bytes dibV5 = dib;
    dibV5[40] = 7;
    std::vector<PendingFormat> formats = {
        {kUnicodeText, Utf16Z(u"hé")},
        {16, {9, 4, 0, 0}},  // CF_LOCALE: nothing to offer on X11
        {kDibV5, dibV5},
        {kDib, dib},
        {RegisterFormat(kMimePngFormat), AsBytes("png-a")},
        {RegisterFormat(kPngFormat), AsBytes("png-b")},
        {RegisterFormat(kHtmlFormat), BuildHtmlFormat("<p>x</p>", "https://example.org/")},
        {RegisterFormat(kCanIncludeInHistory), zero},
        {RegisterFormat("TARGETS"), AsBytes("not data")},
    };
    std::vector<Offer> offers = OffersForFormats(formats);
    EXPECT_EQ(targetsOf(offers),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                        "COMPOUND_TEXT", "text/plain", "image/bmp", "image/png", "text/html",
                                        "chromium/x-source-url", std::string(kCanIncludeInHistory),
                                        "x-kde-passwordManagerHint"}));
    EXPECT_EQ(offers[0].data, AsBytes("h\xC3\xA9"));
    EXPECT_EQ(offers[6].data[14 + 40], 9);  // CF_DIB wins over CF_DIBV5
    EXPECT_EQ(offers[7].data, AsBytes("png-a"));
    EXPECT_EQ(offers[8].data, AsBytes("<p>x</p>"));
    EXPECT_EQ(offers[9].data, AsBytes("https://example.org/"));
    EXPECT_EQ(offers[11].data, AsBytes("secret"));

    // The history opt-out with value 1 is no secret.
    std::vector<PendingFormat> allowed = {{RegisterFormat(kCanIncludeInHistory), {1, 0, 0, 0}}};
    EXPECT_EQ(targetsOf(OffersForFormats(allowed)), std::vector<std::string>{std::string(kCanIncludeInHistory)});
    std::vector<PendingFormat> ignored = {{RegisterFormat(kViewerIgnore), zero}};
    EXPECT_EQ(targetsOf(OffersForFormats(ignored)),
              (std::vector<std::string>{std::string(kViewerIgnore), "x-kde-passwordManagerHint"}));
}

// A file list put on the clipboard is also its paths as text (one a line),
// as file managers offer it, so that a text field pastes them; beside a
// text of its own the list adds none.
TEST(ClipboardConvert, FileListIsAlsoOfferedAsTextPaths)
{
    const Bytes drop = DropFilesFromPaths({"/tmp/a b.txt", "/home/u/\xC3\xA9t\xC3\xA9.png"});
    std::map<std::string, Bytes> byTarget;
    for (const Offer& o : OffersForFormats({{kHDrop, drop}}))
        byTarget[o.target] = o.data;
    const Bytes text = AsBytes("/tmp/a b.txt\n/home/u/\xC3\xA9t\xC3\xA9.png");
    for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
        ASSERT_TRUE(byTarget.count(t)) << t;
        EXPECT_EQ(byTarget[t], text) << t;
    }
    EXPECT_EQ(byTarget["STRING"], AsBytes("/tmp/a b.txt\n/home/u/\xE9t\xE9.png"));
    EXPECT_TRUE(byTarget.count("text/uri-list"));
    EXPECT_TRUE(byTarget.count("x-special/gnome-copied-files"));

    for (const Offer& o : OffersForFormats({{kHDrop, drop}, {kUnicodeText, Utf16Z(u"own text")}}))
        if (o.target == "UTF8_STRING") {
            EXPECT_EQ(o.data, AsBytes("own text"));
        }
}

TEST(ClipboardConvert, RegisteredNamesAreStableAndCaseInsensitive)
{
    FormatId a = RegisterFormat("Kestrivon Test Format");
    EXPECT_GE(a, kFirstRegistered);
    EXPECT_EQ(RegisterFormat("kestrivon test FORMAT"), a);
    EXPECT_EQ(RegisteredFormatName(a), "Kestrivon Test Format");
    EXPECT_NE(RegisterFormat("Kestrivon Test Format 2"), a);
    EXPECT_EQ(RegisterFormat(""), 0u);
    EXPECT_EQ(RegisteredFormatName(kUnicodeText), "");
    EXPECT_EQ(RegisteredFormatName(0xFFFF), "");
}

// Stored clips carry these numbers and repeats are found by comparing the
// stored bytes: were a name numbered otherwise in another run (or version),
// a clip copied again would be stored again.
TEST(ClipboardConvert, ARegisteredNameHasTheSameIdInEveryRun)
{
    const std::pair<const char*, FormatId> pinned[] = {
        {"HTML Format", 1233845427u},
        {"Rich Text Format", 1511394777u},
        {"PNG", 1748402844u},
        {"image/png", 2953543482u},
        {"rich TEXT format", 1511394777u},
    };
    for (const auto& [name, id] : pinned) {
        EXPECT_EQ(RegisterFormat(name), id) << name;
        EXPECT_EQ(strcasecmp(RegisteredFormatName(id).c_str(), name), 0) << name;
    }
}

TEST(ClipboardConvert, ATextLeftWhereItIsGivesTheSameTargetsAsACopy)
{
    // Below and above the size whose UTF-8 form is begun at once.
    for (const int lines : {3, int(kEarlyUtf8Bytes / 20)}) {
        std::u16string text;
        for (int i = 0; i < lines; ++i)
            text += u"line \u00e9\u20ac \U0001F600\r\n";
        auto owned = std::make_shared<Bytes>(Utf16Z(text));
        PendingFormat shared(kUnicodeText, {});
        shared.owner = owned;
        shared.shared = owned->data();
        shared.sharedSize = owned->size();
        const std::vector<Offer> copied = OffersForFormats({PendingFormat(kUnicodeText, *owned)});
        std::vector<Offer> kept = LazyOffersForFormats(std::make_shared<const std::vector<PendingFormat>>(
            std::vector<PendingFormat>{shared}));
        // The writer lets go of the bytes: the offers hold them.
        owned.reset();
        shared.owner.reset();
        ASSERT_EQ(kept.size(), copied.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            ResolveOffer(kept[i]);
            EXPECT_EQ(kept[i].target, copied[i].target);
            EXPECT_EQ(ContentOf(kept[i]), copied[i].data) << kept[i].target << " lines " << lines;
            EXPECT_EQ(kept[i].type, copied[i].type) << kept[i].target;
        }
    }
}

// The clipboard is replaced while the UTF-8 form of its big text is still
// being made: letting go of the offers must not wait for the thread. The
// thread is held at its start until the drop has returned (or a watchdog
// lets it go, and the test fails).
TEST(ClipboardConvert, DroppingABigTextBeforeItsUtf8FormIsReadyDoesNotWait)
{
    std::mutex m;
    std::condition_variable cv;
    bool dropped = false, started = false, released = false;
    SetEarlyUtf8HookForTesting([&] {
        std::unique_lock lock(m);
        started = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return dropped; });
        released = true;
        cv.notify_all();
    });
    std::u16string text(kEarlyUtf8Bytes, u'x');
    {
        std::vector<Offer> offers = LazyOffersForFormats(std::make_shared<const std::vector<PendingFormat>>(
            std::vector<PendingFormat>{{kUnicodeText, Utf16Z(text)}}));
        SetEarlyUtf8HookForTesting(nullptr);
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    }
    std::unique_lock lock(m);
    EXPECT_FALSE(released) << "the drop waited for the conversion";
    dropped = true;
    cv.notify_all();
    // The thread uses the test's locals: it must be past them before they go.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; }));
}

// A joined selection is tens of megabytes: each copy of it is paid on the
// thread that serves the request. Every target of one text form serves the
// same bytes, made once, however often and in whatever order it is asked.
TEST(ClipboardConvert, TextTargetsOfOneFormShareOneBuffer)
{
    for (const size_t units : {size_t(40), kEarlyUtf8Bytes}) {
        const std::u16string text(units, u'\u00e9');
        std::vector<Offer> offers = LazyOffersForFormats(std::make_shared<const std::vector<PendingFormat>>(
            std::vector<PendingFormat>{{kUnicodeText, Utf16Z(text)}}));
        std::map<std::string, Offer*> byTarget;
        for (Offer& o : offers)
            byTarget[o.target] = &o;
        for (const char* t : {"text/plain", "TEXT", "STRING", "text/plain;charset=utf-8", "UTF8_STRING"})
            ASSERT_TRUE(byTarget.count(t)) << t;
        for (size_t i = offers.size(); i-- > 0;)
            ResolveOffer(offers[i]);
        const std::uint8_t* utf8 = byTarget["UTF8_STRING"]->Content().data();
        const std::uint8_t* latin1 = byTarget["STRING"]->Content().data();
        EXPECT_EQ(byTarget["UTF8_STRING"]->Content().size(), units * 2) << units;
        EXPECT_EQ(byTarget["STRING"]->Content().size(), units) << units;
        EXPECT_EQ(byTarget["text/plain;charset=utf-8"]->Content().data(), utf8) << units;
        EXPECT_EQ(byTarget["text/plain"]->Content().data(), utf8) << units;
        EXPECT_EQ(byTarget["TEXT"]->Content().data(), latin1) << units;
        ResolveOffer(*byTarget["UTF8_STRING"]);
        EXPECT_EQ(byTarget["UTF8_STRING"]->Content().data(), utf8) << "a second request made it again";
    }
}

TEST(ClipboardConvert, LazyOffersConvertATextOnlyWhenAskedAndGiveTheSameBytes)
{
    // A long text (the size of a joined selection) and a file list without text.
    std::u16string longText;
    for (int i = 0; i < 20000; ++i)
        longText += u"line é€ 😀\r\n";
    const Bytes drop = DropFilesFromPaths({"/tmp/a b", "/tmp/c"});
    auto targetsOf = [](const std::vector<Offer>& offers) {
        std::vector<std::string> targets;
        for (const Offer& o : offers)
            targets.push_back(o.target);
        return targets;
    };
    for (const std::vector<PendingFormat>& formats :
         {std::vector<PendingFormat>{{kUnicodeText, Utf16Z(longText)}, {RegisterFormat(kRtfFormat), AsBytes("{\\rtf1}")}},
          std::vector<PendingFormat>{{kHDrop, drop}}}) {
        const std::vector<Offer> eager = OffersForFormats(formats);
        std::vector<Offer> lazy = LazyOffersForFormats(std::make_shared<const std::vector<PendingFormat>>(formats));
        ASSERT_EQ(targetsOf(lazy), targetsOf(eager));
        size_t pending = 0;
        for (const Offer& o : lazy)
            if (o.make) {
                ++pending;
                EXPECT_TRUE(o.Content().empty()) << o.target;
            }
        EXPECT_EQ(pending, 6u) << "every text target waits for its request";
        // Asked in another order than offered; asked twice gives the same.
        for (size_t i = lazy.size(); i-- > 0;) {
            ResolveOffer(lazy[i]);
            ResolveOffer(lazy[i]);
            EXPECT_FALSE(lazy[i].make);
            EXPECT_EQ(ContentOf(lazy[i]), eager[i].data) << lazy[i].target;
            EXPECT_EQ(lazy[i].type, eager[i].type) << lazy[i].target;
        }
    }
}

TEST(ClipboardConvert, TextIsOfferedUnderEveryTextTarget)
{
    struct Case
    {
        std::u16string text;
        std::string string;        // STRING
        std::string textType;      // what TEXT is sent as
        std::string compound;      // COMPOUND_TEXT (and TEXT when not Latin-1)
    };
    const Case cases[] = {
        {u"café\tnaïve\n", "caf\xE9\tna\xEFve\n", "STRING", "caf\xE9\tna\xEFve\n"},
        {u"€ 5 ✓", "? 5 ?", "COMPOUND_TEXT", "\x1B%G\xE2\x82\xAC\x1B%@ 5 \x1B%G\xE2\x9C\x93\x1B%@"},
        {u"é😀", "\xE9?", "COMPOUND_TEXT", "\xE9\x1B%G\xF0\x9F\x98\x80\x1B%@"},
        // Controls other than tab and line feed are not compound text as they stand.
        {u"a\rb", "a\rb", "STRING", "a\x1B%G\r\x1B%@b"},
    };
    for (const Case& c : cases) {
        const std::vector<Offer> offers = OffersForFormats({{kUnicodeText, Utf16Z(c.text)}});
        const Bytes utf8 = AsBytes(Utf16ToUtf8(Utf16Z(c.text).data(), Utf16Z(c.text).size()));
        std::map<std::string, const Offer*> byTarget;
        for (const Offer& o : offers)
            byTarget[o.target] = &o;
        ASSERT_EQ(byTarget.size(), 6u);
        for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
            EXPECT_EQ(byTarget[t]->data, utf8) << t;
            EXPECT_EQ(byTarget[t]->type, "") << t;
        }
        EXPECT_EQ(byTarget["STRING"]->data, AsBytes(c.string));
        EXPECT_EQ(byTarget["COMPOUND_TEXT"]->data, AsBytes(c.compound));
        EXPECT_EQ(byTarget["TEXT"]->type, c.textType);
        EXPECT_EQ(byTarget["TEXT"]->data, AsBytes(c.textType == "STRING" ? c.string : c.compound));
    }
    // An 8-bit text alone is the STRING; beside the UTF-16 text it gives way.
    const Bytes ansi = AsBytes(std::string_view("ANSI\0", 5));
    EXPECT_EQ(OffersForFormats({{kText, ansi}})[0].data, AsBytes("ANSI"));
    const std::vector<Offer> both = OffersForFormats({{kText, ansi}, {kUnicodeText, Utf16Z(u"wide")}});
    for (const Offer& o : both) {
        if (o.target == "STRING") {
            EXPECT_EQ(o.data, AsBytes("wide"));
        }
    }
}

TEST(ClipboardConvert, LargestTargetThatCanStillFitTheLimit)
{
    // For each kind: the worst case of the largest target allowed still fits,
    // a byte more is refused; raw data and text are exact.
    const std::size_t limit = 1048576;
    auto convert = [](SourceKind kind, const std::string& target) {
        Bytes out;
        ConvertTargetData(Source{kUnicodeText, kind, "t", {}}, AsBytes(target), {}, out);
        return out.size();
    };
    struct Case
    {
        SourceKind kind;
        std::string unit;  // the target repeated: the least format bytes per target byte
    };
    const Case cases[] = {
        {SourceKind::Raw, "x"},
        {SourceKind::Utf8Text, "\xE2\x82\xAC"},
        {SourceKind::Latin1Text, "x"},
        {SourceKind::AnsiText, "x"},
    };
    for (const Case& c : cases) {
        const std::size_t max = MaxTargetBytes(c.kind, limit);
        std::string target;
        while (target.size() + c.unit.size() <= max)
            target += c.unit;
        EXPECT_LE(convert(c.kind, target), limit) << int(c.kind);
        EXPECT_GT(convert(c.kind, target + c.unit), limit) << int(c.kind);
        EXPECT_LT(max - target.size(), c.unit.size()) << int(c.kind);
    }
    // Converted kinds allow for their own shrinking; nothing overflows.
    EXPECT_GE(MaxTargetBytes(SourceKind::Html, limit), 2 * limit);
    EXPECT_GE(MaxTargetBytes(SourceKind::UriListToHDrop, limit), 3 * limit);
    EXPECT_EQ(MaxTargetBytes(SourceKind::Utf8Text, std::size_t(-1)), std::size_t(-1));
    EXPECT_EQ(MaxTargetBytes(SourceKind::Html, std::size_t(-1)), std::size_t(-1));
    EXPECT_EQ(MaxTargetBytes(SourceKind::Utf8Text, 0), 0u);
}
