// Capturing this program's own write gives the very clip a read through X
// gives, without taking the bytes round through the X server.

#include "core/clips/ClipboardAccess.h"
#include "core/capture/ClipboardClipSource.h"
#include "platform/Clipboard.h"

#include "support/CaptureFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace cb = platform::clipboard;

namespace {

// The length is passed along with the pointer, so zero bytes inside the data survive; the binary
// test format and the bitmap depend on that.
MCFormatDataPtr Format(const wxString& name, const std::string& bytes)
{
    return std::make_shared<MCFormatData>(GetFormatIdFromName(name), bytes.data(), bytes.size());
}

// Splits each UTF-16 unit low byte first and ends the block with a zero unit: U+20AC becomes AC
// 20, and 400 units become 802 bytes. Surrogates are not checked, so a lone one reaches the clip
// unchanged.
MCFormatDataPtr Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    bytes.append(2, '\0');
    return Format("CF_UNICODETEXT", bytes);
}

// A 3 x 2 picture, 24 bits, rows padded to four bytes.
std::string Dib()
{
    std::string d(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    put32(0, 40);
    put32(4, 3);
    put32(8, 2);
    // This field and the next are 16 bits wide; their high bytes stay zero from the initial fill.
    d[12] = 1;
    d[14] = 24;
    put32(20, 24);
    // Three pixels of 3 bytes take 9 bytes, padded to 12 per row, so two rows need 24. The values
    // end at 230 and fit a byte without wrapping.
    for (int i = 0; i < 24; ++i)
        d.push_back(char(i * 10));
    return d;
}

class ClipCaptureOwnWriteTest : public testsupport::CaptureFixture
{
protected:
    void TearDown() override
    {
        // A fatal assertion can leave a test while own reads are switched off; turning them on
        // again here keeps that from reaching the next test.
        cb::SetOwnReadsFromWriteForTesting(true);
        CaptureFixture::TearDown();
    }

    // A failed read is recorded but does not stop the test: the caller still gets the clip,
    // possibly empty.
    MCContentData Read()
    {
        MCContentData clip;
        capture::ClipboardClipSource source;
        EXPECT_TRUE(source.Read(&m_filter, clip));
        return clip;
    }

    // A fatal mismatch leaves only this helper, and the calling test goes on. Sizes are asserted
    // before the bytes, so memcmp cannot run past the shorter block.
    static void ExpectSame(const MCContentData& a, const MCContentData& b)
    {
        ASSERT_EQ(a.formats.size(), b.formats.size());
        for (size_t i = 0; i < a.formats.size(); ++i) {
            SCOPED_TRACE(a.formats[i]->name);
            EXPECT_EQ(a.formats[i]->id, b.formats[i]->id);
            EXPECT_EQ(a.formats[i]->name, b.formats[i]->name);
            ASSERT_EQ(a.formats[i]->GetSize(), b.formats[i]->GetSize());
            EXPECT_EQ(std::memcmp(a.formats[i]->GetBytes(), b.formats[i]->GetBytes(), a.formats[i]->GetSize()), 0);
        }
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.title, b.title);
    }
};

} // namespace

// Writes each case once and reads it twice, first by the direct path and then with that path
// switched off, and compares the two clips.
TEST_F(ClipCaptureOwnWriteTest, ReadsTheSameAsThroughX)
{
    LiveOptions options;
    options.FilterOutBigTextClips = 0;
    SetLiveOptions(&options);
    std::u16string large;
    // Each piece is 12 units, the emoji counting as two, so the loop stops at 1,048,584 units,
    // about 2 MiB of text data.
    while (large.size() < (1u << 20))
        large += u"line \u00e9\u20ac \U0001F600\r\n";
    const std::string html = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000164\r\n"
                             "StartFragment:0000000141\r\nEndFragment:0000000150\r\n"
                             "<html><body><!--StartFragment-->bold text<!--EndFragment--></body></html>";
    struct Case
    {
        const char* what;
        std::vector<MCFormatDataPtr> formats;
        bool textShared;  // the captured text is the written format itself
    };
    const Case cases[] = {
        {"text", {Utf16(u"caf\u00e9 \U0001F600\r\nline")}, true},
        {"large text", {Utf16(large)}, true},
        // Unpaired surrogate and an inner zero unit: X gives them back changed.
        {"text changed by UTF-8", {Utf16(std::u16string(u"a\xD800" u"b\0c", 5))}, false},
        {"picture", {Format("CF_DIB", Dib())}, false},
        {"several formats",
         {Utf16(u"bold text"), Format("HTML Format", html), Format("Rich Text Format", "{\\rtf1 bold}"),
          Format("application/x-kestrivon-test", std::string("\x01\x00\x02", 3)), Format("CF_DIB", Dib())},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCContentData written;
        for (const auto& f : c.formats)
            written.AddFormat(f);
        {
            MyClipboardBase clipboard(nullptr, true);
            ASSERT_TRUE(written.WriteToClipboard(clipboard, false));
        }
        ASSERT_TRUE(cb::OwnedByThisProgram());
        // No request reaches this program's offers: nothing went through X.
        const uint64_t served = cb::DataRequestsServed();
        const MCContentData fromWrite = Read();
        // This must be checked before the read through X below, which is served by this program's
        // own offers.
        EXPECT_EQ(cb::DataRequestsServed(), served);
        cb::SetOwnReadsFromWriteForTesting(false);
        const MCContentData throughX = Read();
        cb::SetOwnReadsFromWriteForTesting(true);
        // Two empty clips would compare as equal, so the comparison proves something only if this
        // one holds data.
        ASSERT_FALSE(throughX.IsEmpty());
        ExpectSame(fromWrite, throughX);
        const auto text = std::find_if(fromWrite.formats.begin(), fromWrite.formats.end(),
                                       [](const MCFormatDataPtr& f) { return f->id == CF_UNICODETEXT; });
        // Compares pointers, not bytes: true only if the clip holds the very object that was
        // written. The end check comes first because the picture case has no text to dereference.
        EXPECT_EQ(text != fromWrite.formats.end() && *text == c.formats.front(), c.textShared);
    }
}

TEST_F(ClipCaptureOwnWriteTest, ATextOverTheGateIsStillRefused)
{
    // The text gate applies to a shared text as to one read through X.
    LiveOptions options;
    options.FilterOutBigTextClips = 1;  // KiB
    SetLiveOptions(&options);
    MCContentData written;
    // 600 units and the terminator make 1,202 bytes, over the limit of 1,024; the 400 units
    // written later make 802 and pass.
    written.AddFormat(Utf16(std::u16string(600, u'x')));
    {
        MyClipboardBase clipboard(nullptr, true);
        ASSERT_TRUE(written.WriteToClipboard(clipboard, false));
    }
    MCContentData clip;
    capture::ClipboardClipSource source;
    EXPECT_FALSE(source.Read(&m_filter, clip));
    written.formats.front() = Utf16(std::u16string(400, u'x'));
    {
        MyClipboardBase clipboard(nullptr, true);
        ASSERT_TRUE(written.WriteToClipboard(clipboard, false));
    }
    EXPECT_TRUE(source.Read(&m_filter, clip));
    ASSERT_EQ(clip.formats.size(), 1u);
    // Pointer equality again: the accepted text is the written object itself, not a copy with
    // equal bytes.
    EXPECT_EQ(clip.formats.front(), written.formats.front());
}
