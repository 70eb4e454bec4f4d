// The clip model: type, description and title, preparing a stored clip for
// pasting, the plain-text reduction and the UTF-16 text formats.

#include "core/clips/ClipData.h"
#include "core/clips/ClipImages.h"
#include "core/options/LiveOptions.h"
#include "support/PngData.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>

namespace {

using Bytes = std::vector<uint8_t>;

// A name outside the fixed table is registered by this call, so ids such as that of HTML are known
// at run time and not as constants.
uint32_t Id(const char* name)
{
    return GetFormatIdFromName(name);
}

// The four default bytes mean nothing; they serve tests in which the id alone matters. Tests that
// read the content pass their own bytes.
MCFormatDataPtr Format(uint32_t id, const Bytes& bytes = Bytes{1, 2, 3, 4})
{
    return std::make_shared<MCFormatData>(id, bytes.data(), bytes.size());
}

// Adds the formats in the order given, with filler content. The type stays undecided until the
// test calls DetermineType.
MCContentData ClipWith(std::initializer_list<uint32_t> ids)
{
    MCContentData clip;
    for (uint32_t id : ids)
        clip.AddFormat(Format(id));
    return clip;
}

// Without alpha each fourth byte is dropped and the file is written as RGB, so {10, 20, 30, 0}
// becomes a pixel of 10, 20, 30. The length of rgba must be a multiple of four, as the loop reads
// three bytes from each step.
Bytes EncodePng(uint32_t w, uint32_t h, const Bytes& rgba, bool alpha = true)
{
    if (alpha)
        return testsupport::EncodePng(w, h, rgba);
    Bytes rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return testsupport::EncodePng(w, h, rgb, PNG_FORMAT_RGB);
}

// A PNG whose pixel data does not compress, so that any cut or changed byte
// lands in data the decoder needs.
Bytes NoisyPng(uint32_t w, uint32_t h)
{
    Bytes rgba(size_t(w) * h * 4);
    // A fixed start value gives the same picture in every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around, which is intended.
    uint32_t state = 12345;
    for (uint8_t& b : rgba) {
        state = state * 1103515245 + 12345;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after a few steps
        // and would compress.
        b = uint8_t(state >> 16);
    }
    return EncodePng(w, h, rgba);
}

// A black grey-scale PNG: cheap to make at any size.
Bytes EncodeGrayPng(uint32_t w, uint32_t h)
{
    return testsupport::EncodePng(w, h, Bytes(size_t(w) * h, 0), PNG_FORMAT_GRAY);
}

// Fills in the header size, width, height, one plane and 24 bits, followed by 64 zero bytes
// whatever the picture's size. That is enough for code that reads the header. A negative height is
// stored in two's complement, so -200 becomes 38 FF FF FF.
Bytes Dib(int32_t w, int32_t h, uint32_t headerSize = 40)
{
    Bytes b(headerSize + 64, 0);
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, headerSize);
    put(4, uint32_t(w));
    put(8, uint32_t(h));
    b[12] = 1;
    b[14] = 24;
    return b;
}

// Each name is followed by its NUL unit and the list by one more, so the last four bytes of a
// block are zero. Tests that cut four bytes off rely on this.
Bytes DropFiles(std::initializer_list<const char16_t*> names)
{
    Bytes b(20, 0);
    b[0] = 20;
    b[16] = 1;
    for (const char16_t* n : names) {
        for (; *n; ++n) {
            b.push_back(uint8_t(*n));
            b.push_back(uint8_t(*n >> 8));
        }
        b.insert(b.end(), {0, 0});
    }
    b.insert(b.end(), {0, 0});
    return b;
}

// Widens byte by byte, which is right for ASCII paths and would garble UTF-8. The wide string is a
// local, as the list holds no more than a pointer into it.
Bytes DropFiles(const std::string& path)
{
    std::u16string wide(path.begin(), path.end());
    return DropFiles({wide.c_str()});
}

Bytes Utf16(const wxString& s)
{
    const wxMemoryBuffer b = Utf16LeFromText(s);
    const auto* p = static_cast<const uint8_t*>(b.GetData());
    return Bytes(p, p + b.GetDataLen());
}

// Sets the global title length for one scope and puts the old one back in the destructor, which
// also runs when a failed ASSERT leaves the test early.
class TitleLength
{
public:
    explicit TitleLength(int64_t n) : m_old(g_titleLength) { g_titleLength = n; }
    ~TitleLength() { g_titleLength = m_old; }

private:
    int64_t m_old;
};

} // namespace

// The CF_UNICODETEXT writer (shared by text clips and joined selections):
// exact units, pairs beyond the BMP, one terminating NUL unit.
TEST(ClipText, Utf16LeUnitsAreExact)
{
    struct Case
    {
        const char* utf8;
        Bytes bytes;
    };
    // Beyond U+FFFF a character takes two units: U+1F600 is D83D DE00, stored as 3D D8 00 DE.
    // U+10FFFF, the last code point, gives the highest pair, DBFF DFFF.
    const Case cases[] = {
        {"", {0, 0}},
        {"a", {'a', 0, 0, 0}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0, 0xAC, 0x20, 0, 0}},
        {"\xF0\x9F\x98\x80!", {0x3D, 0xD8, 0x00, 0xDE, '!', 0, 0, 0}},
        {"\xF4\x8F\xBF\xBF", {0xFF, 0xDB, 0xFF, 0xDF, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf16(wxString::FromUTF8(c.utf8)), c.bytes);
        const wxString text = wxString::FromUTF8(c.utf8);
        // Four bytes per character is the most UTF-16 can need. The extra one leaves a marker to
        // check behind the end even for the empty text.
        Bytes raw(text.length() * 4 + 1, 0xEE);
        uint8_t* end = PutUtf16Le(text, raw.data());
        // PutUtf16Le writes the units alone and returns the position behind them, so the expected
        // bytes are compared without their closing NUL.
        EXPECT_EQ(Bytes(raw.data(), end), Bytes(c.bytes.begin(), c.bytes.end() - 2));
        EXPECT_EQ(*end, 0xEE) << "nothing written past the end";
    }
}

TEST(ClipType, FirstMatchingRuleDecides)
{
    const uint32_t html = Id(kFormatHtml), rtf = Id(kFormatRtf), png = Id(kFormatPng), mimePng = Id(kFormatImagePng);
    struct Case
    {
        std::initializer_list<uint32_t> ids;
        int type;
    };
    // The rows share formats to show which rule comes first: with text, HTML wins over the
    // picture; take the text away and the same clip is an image. CF_TEXT does not count as text,
    // so a clip with just that and CF_LOCALE is unknown.
    const Case cases[] = {
        {{CF_UNICODETEXT, html, CF_DIB}, ClipTypeHtml},
        {{html, CF_DIB}, ClipTypeImage},
        {{CF_DIB, CF_UNICODETEXT}, ClipTypeText},
        {{CF_HDROP, html}, ClipTypeFiles},
        {{CF_HDROP, html, png}, ClipTypeImage}, // image and HTML without text wins over files
        {{rtf, CF_UNICODETEXT}, ClipTypeRtf},
        {{CF_LOCALE, CF_TEXT}, ClipTypeUnknown},
        {{mimePng}, ClipTypeImage},
        {{CF_DIBV5, CF_LOCALE}, ClipTypeImage},
        {{}, ClipTypeUnknown},
    };
    for (const Case& c : cases) {
        MCContentData clip = ClipWith(c.ids);
        // DetermineType both returns the type and stores it in the clip, hence the two checks.
        // MakeDescription, used in the tests below, depends on the stored one.
        EXPECT_EQ(clip.DetermineType(), c.type) << TraceMCContentDataBase(std::make_shared<MCContentData>(clip));
        EXPECT_EQ(clip.type, c.type);
    }
    // A format counts whatever its length.
    MCContentData empty;
    empty.AddFormat(Format(CF_UNICODETEXT, {}));
    EXPECT_EQ(empty.DetermineType(), ClipTypeText);
}

TEST(ClipDescription, TextAndUnknownAndFiles)
{
    TitleLength n(70);
    MCContentData unknown = ClipWith({CF_LOCALE, CF_TEXT});
    unknown.appname = "gedit";
    unknown.apptitle = "notes.txt";
    unknown.DetermineType();
    unknown.MakeDescription();
    EXPECT_EQ(unknown.description, "Unknown data format: Data copied from gedit - notes.txt");

    // The text ends at its first NUL unit, or at the data's end without one
    // (a trailing odd byte is ignored); an unpaired surrogate becomes U+FFFD.
    struct Case
    {
        Bytes data;
        wxString expected;
    };
    // In the last row the high half D83D is followed by 'a', which is no low half. The half alone
    // is replaced, and the 'a' must survive as a character of its own.
    const Case texts[] = {
        {{'h', 0, 'i', 0, 0, 0, 'x', 0}, "hi"},
        {{'h', 0, 'i', 0}, "hi"},
        {{'h', 0, 'i', 0, 'x'}, "hi"},
        {{}, ""},
        {{0x3D, 0xD8, 0x00, 0xDE, 0, 0}, wxString::FromUTF8("\xF0\x9F\x98\x80")},
        {{0x3D, 0xD8, 'a', 0}, wxString(wxUniChar(0xFFFD)) + "a"},
    };
    for (const Case& c : texts) {
        MCContentData clip;
        clip.AddFormat(Format(CF_UNICODETEXT, c.data));
        clip.DetermineType();
        clip.MakeDescription();
        EXPECT_EQ(clip.description, c.expected);
    }

    MCContentData files;
    files.AddFormat(Format(CF_HDROP, DropFiles({u"/home/u/a.txt", u"/home/u/b c.txt"})));
    files.DetermineType();
    files.MakeDescription();
    EXPECT_EQ(files.description, "List of copied files:\n\n\n/home/u/a.txt\n/home/u/b c.txt");

    // A damaged list gives the header and the names that can be read.
    Bytes secondCut = DropFiles({u"/home/u/a.txt", u"/home/u/b.txt"});
    // Four bytes are the name's NUL and the list's closing NUL. The first name stays whole, so it
    // is still listed.
    secondCut.resize(secondCut.size() - 4); // the second name loses its NUL
    Bytes onlyCut = DropFiles({u"/home/u/a.txt"});
    onlyCut.resize(onlyCut.size() - 4);
    Bytes offsetBeyond = DropFiles({u"/home/u/a.txt"});
    // Moves the start of the names to byte 240 of a block that has 50 bytes: 20 header, 26 for the
    // name and two NUL units.
    offsetBeyond[0] = 0xF0;
    const struct
    {
        Bytes data;
        const char* expected;
    } damaged[] = {
        {secondCut, "List of copied files:\n\n\n/home/u/a.txt"},
        {onlyCut, "List of copied files:\n\n"},
        {offsetBeyond, "List of copied files:\n\n"},
        {Bytes(7, 0), "List of copied files:\n\n"},
    };
    for (const auto& c : damaged) {
        MCContentData broken;
        broken.AddFormat(Format(CF_HDROP, c.data));
        broken.DetermineType();
        broken.MakeDescription();
        EXPECT_EQ(broken.description, c.expected);
    }
    MCContentData noList;
    // Set by hand, because DetermineType would not call a clip without CF_HDROP a file clip. The
    // sentence differs from the bare heading that a damaged list gets.
    noList.type = ClipTypeFiles;
    noList.MakeDescription();
    EXPECT_EQ(noList.description, "List of copied files: Can't get information about files:(");

    // HTML with no text beside it offers nothing to describe, so the fixed sentence appears and no
    // markup is shown.
    MCContentData htmlOnly = ClipWith({Id(kFormatHtml)});
    htmlOnly.DetermineType();
    htmlOnly.MakeDescription();
    EXPECT_EQ(htmlOnly.description, "Unable to create a description and title.");

    MCContentData odd;
    odd.type = 9;
    odd.MakeDescription();
    EXPECT_EQ(odd.description, "Unsupported data format");
}

TEST(ClipDescription, ImageSizes)
{
    Bytes rgba(640 * 480 * 4, 0x80);
    const Bytes png = EncodePng(640, 480, rgba);

    MCContentData pngOnly;
    pngOnly.AddFormat(Format(Id(kFormatPng), png));
    pngOnly.appname = "gimp";
    pngOnly.DetermineType();
    pngOnly.MakeDescription();
    EXPECT_EQ(pngOnly.description, "Image 640x480 copied from gimp");

    MCContentData topDown;
    // A negative height means that the rows are stored from the top down. The description has to
    // show its absolute value, 200.
    topDown.AddFormat(Format(CF_DIB, Dib(300, -200)));
    topDown.apptitle = "Shot";
    topDown.DetermineType();
    topDown.MakeDescription();
    EXPECT_EQ(topDown.description, "Image 300x200 : Shot");

    // CF_DIBV5 comes before CF_DIB; a DIB with no width falls back to PNG.
    MCContentData both;
    // The older format is added first and yet the V5 size is shown, so the order inside the clip
    // does not decide.
    both.AddFormat(Format(CF_DIB, Dib(10, 10)));
    both.AddFormat(Format(CF_DIBV5, Dib(20, 30, 124)));
    both.DetermineType();
    both.MakeDescription();
    EXPECT_EQ(both.description, "Image 20x30");
    MCContentData zeroWidth;
    // A header of full length but with width 0 is no usable picture, so the search must go on to
    // the PNG.
    zeroWidth.AddFormat(Format(CF_DIB, Dib(0, 10)));
    zeroWidth.AddFormat(Format(Id(kFormatImagePng), png));
    zeroWidth.DetermineType();
    zeroWidth.MakeDescription();
    EXPECT_EQ(zeroWidth.description, "Image 640x480");

    Bytes corrupt = png;
    // Byte 29 follows the 8-byte signature, the 8 bytes of chunk length and name and the 13 bytes
    // of header data.
    corrupt[29] ^= 0xFF; // IHDR checksum no longer matches
    Bytes wide = png;
    // The width is at bytes 16 to 19, highest byte first: 0x1F41 is 8001.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x1F, wide[19] = 0x41; // 8001
    // Intact headers in front of data that does not decode.
    const Bytes noisy = NoisyPng(64, 48);
    // The closing chunk takes 12 bytes, so cutting 20 also removes the checksum of the last pixel
    // data and four bytes of that data.
    const Bytes cutShort(noisy.begin(), noisy.end() - 20);
    Bytes badData = noisy;
    badData[noisy.size() / 2] ^= 0x55;
    for (const Bytes& bad : {corrupt, wide, Bytes(png.begin(), png.begin() + 20), cutShort, badData}) {
        MCContentData clip;
        clip.AddFormat(Format(Id(kFormatPng), bad));
        // One byte short of the 40-byte header, so the fallback fails too and the message for no
        // image information must appear.
        clip.AddFormat(Format(CF_DIB, Bytes(39, 0))); // too short for a header
        clip.DetermineType();
        clip.MakeDescription();
        EXPECT_EQ(clip.description, "Image: Unable to retrieve image information.");
    }
}

// A large picture is described from its header, without the decode that
// would hold up the capture; a small one still only when it decodes. Large
// is also a picture of few pixels with many bytes each (16-bit colour), or
// a file of many bytes: the decode's time follows the bytes.
TEST(ClipDescription, LargePicturesAreDescribedFromTheirHeader)
{
    const struct
    {
        uint32_t w, h;
        const char* whole;
        const char* cutShort;
        uint32_t format = PNG_FORMAT_GRAY;
        size_t bytesPerPixel = 1;
    } cases[] = {
        {2000, 2000, "Image 2000x2000", "Image: Unable to retrieve image information."},
        {4000, 1001, "Image 4000x1001", "Image 4000x1001"},
        {1000, 1000, "Image 1000x1000", "Image: Unable to retrieve image information.", PNG_FORMAT_LINEAR_RGB_ALPHA, 8},
        {1500, 1500, "Image 1500x1500", "Image 1500x1500", PNG_FORMAT_LINEAR_RGB_ALPHA, 8},
    };
    for (const auto& c : cases) {
        // Zero pixels compress to almost nothing, so the file stays small and the picture's
        // dimensions and depth decide the outcome.
        const Bytes png = testsupport::EncodePng(c.w, c.h, Bytes(size_t(c.w) * c.h * c.bytesPerPixel, 0), c.format);
        ASSERT_FALSE(png.empty());
        for (const bool cut : {false, true}) {
            MCContentData clip;
            // Cutting 40 bytes takes the 12-byte closing chunk and the end of the pixel data,
            // while the header in front stays intact.
            clip.AddFormat(Format(Id(kFormatPng), cut ? Bytes(png.begin(), png.end() - 40) : png));
            clip.DetermineType();
            clip.MakeDescription();
            EXPECT_EQ(clip.description, cut ? c.cutShort : c.whole) << c.w << "x" << c.h;
        }
    }
}

// Whether a PNG counts as a picture (preview, description) is exactly
// whether it decodes.
TEST(ClipPictures, ADamagedPngCountsOnlyWhenItDecodes)
{
    const Bytes png = NoisyPng(64, 48);
    ASSERT_FALSE(png.empty());
    std::vector<Bytes> variants{png};
    // Cuts of 1 and 4 damage the closing chunk, 12 removes it exactly, 13 and 16 reach through the
    // checksum before it, and the larger ones take pixel data.
    for (size_t cut : {1, 4, 12, 13, 16, 20, 40, 200})
        variants.emplace_back(png.begin(), png.end() - cut);
    // Positions from near the front to the end of the file; the last two fall in the final pixel
    // checksum and in the closing chunk's name.
    for (size_t at : {size_t(45), png.size() / 3, png.size() / 2, png.size() - 30, png.size() - 14, png.size() - 5}) {
        Bytes flipped = png;
        flipped[at] ^= 0x24;
        variants.push_back(flipped);
    }
    int decoding = 0;
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        const MCFormatData format(Id(kFormatPng), variants[i].data(), variants[i].size());
        // The full decode is the yardstick. The test does not say which damage is tolerated, just
        // that DecodablePngSize gives the same answer under the same pixel limit.
        const bool decodes = DecodePngFormat(format, kPicturePixelLimit).has_value();
        const auto size = DecodablePngSize(format, kPicturePixelLimit);
        EXPECT_EQ(size.has_value(), decodes);
        if (size) {
            EXPECT_EQ(size->width, 64u);
            EXPECT_EQ(size->height, 48u);
        }
        decoding += decodes;
    }
    // Without one variant that decodes and one that does not, the comparison above could pass for
    // a function that always gives the same answer.
    EXPECT_GE(decoding, 1);
    EXPECT_LT(decoding, int(variants.size()));
}

TEST(ClipTitle, CutAtTheTitleLengthWithBlanksForControls)
{
    struct Case
    {
        int64_t length;
        wxString description;
        wxString title;
    };
    // Each control character becomes one blank, so "\r\n" gives two, and blanks count towards the
    // length. Dots are added when something was cut, not when the text fits exactly. The last row
    // shows that an emoji counts as one character, although it takes two UTF-16 units.
    const Case cases[] = {
        {5, "abcde", "abcde"},
        {5, "abcdef", "abcde..."},
        {10, "a\tb\r\nc", "a b  c"},
        {3, "\t\r\nxyz", "   ..."},
        {0, "abc", "..."},
        {5, "", ""},
        {2, wxString::FromUTF8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"), wxString::FromUTF8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80...")},
    };
    for (const Case& c : cases) {
        TitleLength n(c.length);
        MCContentData clip;
        clip.description = c.description;
        // The title is made from the description alone; the clip needs no format for it.
        clip.MakeTitle();
        EXPECT_EQ(clip.title, c.title) << c.length << " " << c.description;
    }
}

// A text of many megabytes is described as UTF-8 straight from its units:
// the same description and title as the wide one, at every title length,
// with pairs, unpaired surrogates, a NUL, an odd byte and a pair cut where
// the title's part of the text ends.
TEST(ClipDescription, Utf8DescriptionAndTitleAreTheWideOnes)
{
    const auto units = [](std::initializer_list<uint16_t> list) {
        Bytes b;
        for (const uint16_t u : list) {
            b.push_back(uint8_t(u & 0xFF));
            b.push_back(uint8_t(u >> 8));
        }
        return b;
    };
    // Surrogate pairs stand at the start, in the middle and at the end, so that the short title
    // lengths below cut close to them.
    std::vector<Bytes> texts = {
        {},
        units({'a', 'b', 'c'}),
        units({0xE4, 0x20AC, 0xD83D, 0xDE00, 'x'}),  // two, three and four UTF-8 bytes
        units({'a', 0xD800, 'b', 0xDC00, 'c'}),      // unpaired halves
        units({'a', 'b', 0xD83D}),                   // a high half at the end
        units({'a', 0, 'b'}),                        // ends at the NUL
        units({'a', '\t', 'b', '\r', '\n', 'c', 'd', 'e', 'f'}),
        units({0xD83D, 0xDE00, 0xD83D, 0xDE00, 0xD83D, 0xDE00}),
        units({'a', 0xD83D, 0xDE00, 'b', 0xD83D, 0xDE00}),
    };
    texts.push_back(units({'o', 'd', 'd'}));
    // The helper writes two bytes per unit, so the single byte has to be added afterwards.
    texts.back().push_back(0x41);  // a trailing odd byte
    // Lengths 0 to 3 cut most of these texts at different places; 50 is longer than any of them,
    // so the titles end without dots.
    for (const int64_t length : {0, 1, 2, 3, 50}) {
        TitleLength n(length);
        for (size_t t = 0; t < texts.size(); ++t) {
            MCContentData wide;
            wide.AddFormat(Format(CF_UNICODETEXT, texts[t]));
            wide.DetermineType();
            // Copied after the type is known and before the description is made, so the narrow
            // clip cannot get its title from the wide one.
            MCContentData narrow = wide;
            wide.MakeDescription();
            std::string utf8;
            ASSERT_TRUE(narrow.DescribeTextAsUtf8(utf8)) << t;
            EXPECT_EQ(utf8, std::string(wide.description.utf8_str())) << "text " << t << ", title length " << length;
            EXPECT_EQ(narrow.title, wide.title) << "text " << t << ", title length " << length;
            // The text goes to the caller's string alone. The title is set in the clip, but its
            // description stays empty, so a caller must keep the string.
            EXPECT_TRUE(narrow.description.empty());
        }
    }
    MCContentData picture;
    picture.AddFormat(Format(CF_DIB, Bytes(40, 0)));
    picture.DetermineType();
    // A clip that is not text is refused with false, and the caller's string must then be left as
    // it was.
    std::string utf8 = "kept";
    EXPECT_FALSE(picture.DescribeTextAsUtf8(utf8));
    EXPECT_EQ(utf8, "kept");
}

TEST(ClipTitle, LengthIsFiftyUntilTheOptionsAreLoaded)
{
    // Whatever other tests did, a fresh process starts with 50.
    const int64_t old = g_titleLength;
    g_titleLength = 50;
    MCContentData clip;
    clip.AddTextFormat(wxString('x', 80));
    clip.DetermineType();
    // MakeDescription also makes the title, as there is no call of MakeTitle here. Of 80 letters
    // 50 remain, followed by the dots.
    clip.MakeDescription();
    EXPECT_EQ(clip.title, wxString('x', 50) + "...");
    g_titleLength = old;
}

TEST(ClipFormats, TextFormatsAndLookups)
{
    MCContentDataBasePtr clip = MakeTextClip("abc");
    ASSERT_EQ(clip->formats.size(), 1u);
    EXPECT_EQ(clip->formats[0]->id, CF_UNICODETEXT);
    EXPECT_EQ(clip->formats[0]->name, "CF_UNICODETEXT");
    // Eight bytes are three units and the closing NUL.
    EXPECT_EQ(Bytes(clip->formats[0]->GetBytes(), clip->formats[0]->GetBytes() + 8),
              (Bytes{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    // Characters beyond U+FFFF take two units.
    EXPECT_EQ(Utf16(wxString::FromUTF8("\xF0\x9F\x98\x80")), (Bytes{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(GetClipText(*MakeTextClip(wxString::FromUTF8("\xC3\xA9\xF0\x9F\x98\x80"))),
              wxString::FromUTF8("\xC3\xA9\xF0\x9F\x98\x80"));

    MCContentDataBase bytes;
    bytes.AddBytesFormat("{\\rtf1 x}", Id(kFormatRtf));
    // AddBytesFormat stores the nine characters without a terminator, unlike the text format
    // above.
    EXPECT_EQ(bytes.formats[0]->GetSize(), 9u);
    EXPECT_EQ(bytes.formats[0]->name, "Rich Text Format");

    // Lookups use the first of duplicate ids.
    MCContentDataBase dup;
    // AddFormat does not replace a format with the same id. RemoveFormat takes away one at a time,
    // so the second block shows up after the first call and false comes when none is left.
    dup.AddFormat(Format(CF_TEXT, {1}));
    dup.AddFormat(Format(CF_TEXT, {2}));
    EXPECT_EQ(dup.GetFormat(CF_TEXT)->GetBytes()[0], 1);
    EXPECT_TRUE(dup.RemoveFormat(CF_TEXT));
    EXPECT_EQ(dup.GetFormat(CF_TEXT)->GetBytes()[0], 2);
    EXPECT_TRUE(dup.RemoveFormat(CF_TEXT));
    EXPECT_FALSE(dup.RemoveFormat(CF_TEXT));
    EXPECT_EQ(dup.GetFormat(CF_TEXT), nullptr);

    MCFormatData f;
    // Setting the id also looks up the name, so the two stay in step.
    f.SetFormatId(CF_HDROP);
    EXPECT_EQ(f.name, "CF_HDROP");
}

TEST(ClipTrace, ListsFormats)
{
    EXPECT_EQ(TraceMCContentDataBase(nullptr), "TraceMCContentDataBase: data is empty");
    EXPECT_EQ(TraceMCContentDataBase(std::make_shared<MCContentDataBase>()), "TraceMCContentDataBase: data is empty");
    auto clip = MakeTextClip("ab");
    // "ab" takes 6 bytes with its NUL, and these 10 bring the sum to the 16 in the first line.
    clip->AddFormat(Format(CF_DIB, Bytes(10, 0)));
    EXPECT_EQ(TraceMCContentDataBase(clip),
              "There are 2 formats in current clip, summary data size is 16"
              "\n size: 6, format: 13, name: CF_UNICODETEXT "
              "\n size: 10, format: 8, name: CF_DIB ");
}

TEST(PrepareForPaste, AddsA24BitDibCompositedOverWhite)
{
    // Row 0: opaque red, fully transparent black; row 1: half-transparent
    // blue, opaque green. Width 2 makes each DIB row 6 bytes plus 2 padding.
    const Bytes rgba = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 0, 255, 0, 255};
    auto clip = std::make_shared<MCContentDataBase>();
    clip->AddFormat(Format(Id(kFormatPng), EncodePng(2, 2, rgba)));
    clip->PrepareForPaste();
    ASSERT_EQ(clip->formats.size(), 2u);
    const auto dib = clip->formats.back();
    EXPECT_EQ(dib->id, CF_DIB);
    // A row has 2 * 3 = 6 bytes, rounded up to a multiple of four: 8. Two rows and the 40-byte
    // header make 56.
    ASSERT_EQ(dib->GetSize(), 40u + 2 * 8);
    const uint8_t* p = dib->GetBytes();
    EXPECT_EQ(p[0], 40);
    EXPECT_EQ(p[4], 2);
    EXPECT_EQ(p[8], 2) << "positive height: rows bottom-up";
    EXPECT_EQ(p[14], 24);
    EXPECT_EQ(p[20], 16) << "image size = stride * height";
    // Each channel is (colour * alpha + 255 * (255 - alpha) + 127) / 255, where the 127 rounds to
    // nearest. Blue is 65152 / 255 = 255, and red and green are 32512 / 255 = 127.
    const uint8_t blue = uint8_t((255 * 128 + 255 * 127 + 127) / 255); // 255
    const uint8_t tint = uint8_t((0 * 128 + 255 * 127 + 127) / 255);   // 127
    const Bytes expected = {
        blue, tint, tint, 0, 255, 0, 0, 0,    // bottom row: half blue, green (B, G, R)
        0, 0, 255, 255, 255, 255, 0, 0,       // top row: red, transparent -> white
    };
    EXPECT_EQ(Bytes(p + 40, p + 56), expected);

    // A second call adds nothing: the clip now holds a CF_DIB.
    clip->PrepareForPaste();
    EXPECT_EQ(clip->formats.size(), 2u);

    auto withDib = std::make_shared<MCContentDataBase>();
    withDib->AddFormat(Format(Id(kFormatPng), EncodePng(2, 2, rgba)));
    // A CF_BITMAP is enough to stop the conversion, even with filler bytes: the clip then counts
    // as having a bitmap already.
    withDib->AddFormat(Format(CF_BITMAP));
    withDib->PrepareForPaste();
    EXPECT_EQ(withDib->formats.size(), 2u);

    // An opaque PNG without alpha keeps its colours; image/png works too.
    auto opaque = std::make_shared<MCContentDataBase>();
    // The zero alpha is dropped before encoding; had it been kept, the pixel would come out white.
    // The DIB holds blue first, hence 30, 20, 10.
    opaque->AddFormat(Format(Id(kFormatImagePng), EncodePng(1, 1, {10, 20, 30, 0}, false)));
    opaque->PrepareForPaste();
    ASSERT_EQ(opaque->formats.size(), 2u);
    EXPECT_EQ(Bytes(opaque->formats[1]->GetBytes() + 40, opaque->formats[1]->GetBytes() + 43), (Bytes{30, 20, 10}));

    // Over the paste pixel budget nothing is added.
    auto big = std::make_shared<MCContentDataBase>();
    // 4000 * 2501 is 10,004,000 pixels. The grey format keeps the test picture at one byte per
    // pixel.
    big->AddFormat(Format(Id(kFormatPng), EncodeGrayPng(4000, 2501)));
    big->PrepareForPaste();
    EXPECT_EQ(big->formats.size(), 1u);
}

TEST(PrepareForPaste, DropsTheListOfAVanishedTempFile)
{
    testsupport::TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
    // the pointer is just tested for null.
    const std::string saved = old ? old : "";
    // Makes the test's own folder the temporary folder, so files in it fall under the rule without
    // touching the real one.
    setenv("TMPDIR", dir.Path().c_str(), 1);
    // The stream is a temporary and is closed at the end of the statement, so the file exists
    // before the cases run.
    std::ofstream(dir.File("kept.png")) << "x";

    struct Case
    {
        const char* what;
        Bytes files;
        Bytes image;
        uint32_t imageId;
        bool dropped;
    };
    // The list goes when it names a single file that lay in the temporary folder and is gone, and
    // the clip has a picture to paste instead. The last two rows are one byte short of a full
    // header, 40 and 124, so the list stays.
    const Case cases[] = {
        {"deleted temp file", DropFiles(dir.File("gone.png")), Dib(4, 4), CF_DIB, true},
        {"V5 picture", DropFiles(dir.File("gone.png")), Dib(4, 4, 124), CF_DIBV5, true},
        {"file still there", DropFiles(dir.File("kept.png")), Dib(4, 4), CF_DIB, false},
        {"outside the temp folder", DropFiles("/nonexistent-kv/gone.png"), Dib(4, 4), CF_DIB, false},
        {"two files", DropFiles({u"/tmp/x", u"/tmp/y"}), Dib(4, 4), CF_DIB, false},
        {"DIB too short", DropFiles(dir.File("gone.png")), Bytes(39, 0), CF_DIB, false},
        {"DIBV5 too short", DropFiles(dir.File("gone.png")), Bytes(123, 0), CF_DIBV5, false},
    };
    for (const Case& c : cases) {
        auto clip = std::make_shared<MCContentDataBase>();
        clip->AddFormat(Format(CF_HDROP, c.files));
        clip->AddFormat(Format(c.imageId, c.image));
        clip->PrepareForPaste();
        EXPECT_EQ(!clip->HasFormat(CF_HDROP), c.dropped) << c.what;
    }
    // A variable that was not set is removed again, since an empty TMPDIR is not the same as none.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(PlainText, FileListsImagesAndRichText)
{
    auto files = std::make_shared<MCContentDataBase>();
    files->AddFormat(Format(CF_HDROP, DropFiles({u"/a/one.txt", u"/b/two.txt"})));
    files->AddFormat(Format(Id("Preferred DropEffect")));
    // The clip is changed in place. The paths become one text, joined with CR LF and with nothing
    // after the last, and both the list and the drop effect are removed.
    MakePlainTextClip(files);
    ASSERT_EQ(files->formats.size(), 1u);
    EXPECT_EQ(GetClipText(*files), "/a/one.txt\r\n/b/two.txt");

    auto image = std::make_shared<MCContentDataBase>();
    image->AddFormat(Format(CF_DIB, Dib(2, 2)));
    MakePlainTextClip(image);
    // A picture has no plain text, so the clip ends up empty; callers must be ready for that.
    EXPECT_TRUE(image->IsEmpty());

    auto rich = std::make_shared<MCContentDataBase>();
    rich->AddFormat(Format(Id(kFormatHtml)));
    rich->AddTextFormat("plain");
    // When the clip has text of its own, that text is kept and the file list is dropped, not added
    // to it.
    rich->AddFormat(Format(CF_HDROP, DropFiles({u"/a"})));
    MakePlainTextClip(rich);
    ASSERT_EQ(rich->formats.size(), 1u);
    EXPECT_EQ(GetClipText(*rich), "plain");

    MakePlainTextClip(nullptr); // no crash
}
