// Guards and parsers of binary clipboard blocks: malformed input must give
// "cannot read", never a read past the end (run under the sanitizer build to
// see the latter).

#include "core/util/ByteParsers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v with the lowest byte first, as the clipboard headers store their numbers: 0x00FF0000 at
// offset 40 becomes 00 00 FF 00. A block too short for the four bytes is lengthened with zeros, so
// a write beyond the end changes the block's length, which the size checks depend on.
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Writes the highest byte first, the order of PNG numbers: 640 becomes 00 00 02 80. Unlike PutLe32
// it does not lengthen the block, so the caller must already have at + 4 bytes there.
void PutBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * (3 - i)));
}

// A PNG start: signature, IHDR of length 13 with the given sides, padded.
Bytes PngStart(uint32_t w, uint32_t h, size_t total = 64)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // At least 24 bytes are kept whatever total says, because the two sides are written at 16 to
    // 23 without a length check. The rest stays zero, including depth, colour type and the
    // checksum; a test that needs a depth sets bytes 24 and 25 itself.
    b.resize(std::max<size_t>(total, 24));
    PutBe32(b, 16, w);
    PutBe32(b, 20, h);
    return b;
}

// The fields of a bitmap header with defaults that form a valid uncompressed picture. Each test
// copies such a spec and changes one or two fields, so that a refusal can be put down to those
// fields.
struct DibSpec
{
    uint32_t headerSize = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t colorsUsed = 0;
};

// Header only; the caller appends what follows.
Bytes DibHeaderBytes(const DibSpec& s)
{
    // The buffer is exactly as long as the size the header declares. The spec needs at least 36
    // bytes there: bytes 12 and 14 are written without a check, and a shorter buffer would be
    // lengthened by the write at 32.
    Bytes b(s.headerSize, 0);
    PutLe32(b, 0, s.headerSize);
    PutLe32(b, 4, uint32_t(s.width));
    // A negative height is stored in two's complement, so -2 becomes FE FF FF FF and reads back as
    // a top-down picture.
    PutLe32(b, 8, uint32_t(s.height));
    // Just the low byte of these two 16-bit fields is written; the high byte stays zero, which is
    // enough for the values below 256 used here.
    b[12] = uint8_t(s.planes);
    b[14] = uint8_t(s.bitCount);
    PutLe32(b, 16, s.compression);
    PutLe32(b, 20, s.imageSize);
    PutLe32(b, 32, s.colorsUsed);
    return b;
}

// Appends zero bytes for masks, palette or pixels. The block is taken by value, so a header kept
// by the caller can be reused with another length.
Bytes WithExtra(Bytes b, size_t extra)
{
    b.resize(b.size() + extra, 0);
    return b;
}

// DROPFILES with the names as given (each NUL-terminated) and a final NUL.
Bytes DropFiles(const std::vector<std::u16string>& names, bool terminate = true)
{
    Bytes b(20, 0);
    // The list begins right after the 20-byte header, and the nonzero value at offset 16 marks the
    // names as 16-bit. Tests overwrite the offset afterwards to point it at a wrong place.
    PutLe32(b, 0, 20);
    PutLe32(b, 16, 1);
    for (const auto& n : names) {
        for (char16_t c : n) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
        }
        b.push_back(0);
        b.push_back(0);
    }
    // Without this last unit the names still end in their own NUL, but nothing marks the end of
    // the list. ParseDropFiles accepts such a block, while GetSingleDroppedFile refuses it.
    if (terminate) {
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// The wide flag at offset 16 stays zero, so the list is read as bytes. No NUL is added here:
// callers put them in the text and pass its length to std::string, since a plain literal would be
// cut at its first NUL.
Bytes DropFiles8(const std::string& list)
{
    Bytes b(20, 0);
    PutLe32(b, 0, 20);
    for (char c : list)
        b.push_back(uint8_t(c));
    return b;
}

} // namespace

// Checks the guard on both sides of each limit. A side may be 8000 but not 8001, and the pixel
// limit is inclusive: 4000 x 2500 gives 10,000,000 and passes, one row more gives 10,004,000 and
// fails. The shortest accepted block has 33 bytes: 8 of signature, 4 of length, 4 of type, 13 of
// data and 4 of checksum.
TEST(PngGuard, AcceptsAndRefusesAtTheLimits)
{
    struct Case
    {
        const char* what;
        Bytes data;
        uint64_t limit;
        bool ok;
    };
    Bytes wrongLength = PngStart(10, 10);
    // Byte 11 is the low byte of the big-endian chunk length, so this turns 13 into 12 and leaves
    // everything else valid.
    wrongLength[11] = 12;
    const Case cases[] = {
        {"plain", PngStart(640, 480), kPicturePixelLimit, true},
        {"8000 wide", PngStart(8000, 1), kPicturePixelLimit, true},
        {"8001 wide", PngStart(8001, 1), kPicturePixelLimit, false},
        {"8001 high", PngStart(1, 8001), kPicturePixelLimit, false},
        {"zero height", PngStart(10, 0), kPicturePixelLimit, false},
        {"pixels over the budget", PngStart(4000, 2501), kPastePixelLimit, false},
        {"pixels at the budget", PngStart(4000, 2500), kPastePixelLimit, true},
        {"32 bytes", PngStart(10, 10, 32), kPicturePixelLimit, false},
        {"33 bytes", PngStart(10, 10, 33), kPicturePixelLimit, true},
        {"IHDR length not 13", wrongLength, kPicturePixelLimit, false},
        {"not a PNG", Bytes(64, 'x'), kPicturePixelLimit, false},
    };
    for (const Case& c : cases) {
        const auto h = CheckPngHeader(c.data.data(), c.data.size(), c.limit);
        EXPECT_EQ(h.has_value(), c.ok) << c.what;
    }
    const Bytes p = PngStart(640, 480);
    const auto h = CheckPngHeader(p.data(), p.size(), kPicturePixelLimit);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->width, 640u);
    EXPECT_EQ(h->height, 480u);
    EXPECT_FALSE(CheckPngHeader(nullptr, 0, kPicturePixelLimit));
}

// The decoded rows' bytes follow the header's depth and colour type: a
// 16-bit picture has twice those of an 8-bit one, a 1-bit row rounds up.
TEST(PngGuard, RowBytesFollowDepthAndColourType)
{
    // Expected bytes are the height times the row's bits rounded up to bytes. 100 pixels of three
    // 8-bit channels give 300 bytes a row and 3000 in ten rows; 9 one-bit pixels need 2 bytes a
    // row, so two rows take 4; 3 four-bit palette pixels are 12 bits, so 2 bytes.
    const struct
    {
        uint32_t width, height;
        uint8_t depth, colour;
        uint64_t bytes;
    } cases[] = {
        {100, 10, 8, 2, 3000},  {100, 10, 16, 2, 6000}, {100, 10, 8, 6, 4000}, {100, 10, 16, 6, 8000},
        {100, 10, 8, 0, 1000},  {100, 10, 8, 4, 2000},  {100, 10, 8, 3, 1000}, {9, 2, 1, 0, 4},
        {3, 1, 4, 3, 2},
    };
    for (const auto& c : cases) {
        Bytes b = PngStart(c.width, c.height);
        b[24] = c.depth;
        b[25] = c.colour;
        const auto h = CheckPngHeader(b.data(), b.size(), kPicturePixelLimit);
        ASSERT_TRUE(h);
        EXPECT_EQ(PngRowBytes(*h), c.bytes) << c.width << "x" << c.height << " depth " << int(c.depth) << " colour "
                                            << int(c.colour);
    }
}

TEST(DibGuard, ChecksHeaderAndThatThePixelsFit)
{
    // 4x2 at 24 bits: stride 12, 24 bytes of pixels.
    const DibSpec rgb24;
    DibSpec topDown = rgb24;
    topDown.height = -2;
    DibSpec v5 = rgb24;
    v5.headerSize = 124;
    const Bytes v5Header = DibHeaderBytes(v5);
    DibSpec bitfields24 = rgb24;
    bitfields24.compression = 3;
    DibSpec bitfields32 = rgb24;
    bitfields32.bitCount = 32;
    bitfields32.compression = 3;
    // With colorsUsed left at 0, an 8-bit picture has a full palette of 256 entries, 1024 bytes.
    // The compressed data cannot be sized from the sides, so its 10 bytes come from imageSize and
    // the block needs 1034 bytes after the header.
    DibSpec rle8 = rgb24;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.imageSize = 10;
    DibSpec rle8TopDown = rle8;
    rle8TopDown.height = -2;
    DibSpec rle4On8 = rle8;
    rle4On8.compression = 2;
    DibSpec pal8 = rgb24;
    pal8.bitCount = 8;
    pal8.colorsUsed = 3; // 3 colours, 4x2 stride 4: 8 bytes
    DibSpec pal8TooMany = pal8;
    pal8TooMany.colorsUsed = 257;
    DibSpec rgb24Palette257 = rgb24;
    rgb24Palette257.colorsUsed = 257;
    DibSpec badHeader = rgb24;
    badHeader.headerSize = 64;
    DibSpec planes2 = rgb24;
    planes2.planes = 2;
    DibSpec width0 = rgb24;
    width0.width = 0;
    DibSpec height0 = rgb24;
    height0.height = 0;
    DibSpec wide = rgb24;
    wide.width = 8001;
    DibSpec minHeight = rgb24;
    // INT32_MIN has no positive counterpart in 32 bits, so a guard that simply negated it to get
    // the row count would overflow.
    minHeight.height = INT32_MIN;
    DibSpec bits2 = rgb24;
    bits2.bitCount = 2;
    DibSpec jpeg = rgb24;
    jpeg.compression = 4;

    struct Case
    {
        const char* what;
        Bytes data;
        bool ok;
    };
    // Refused blocks mostly have enough bytes after the header, so that length is not what refuses
    // them. The 24-bit picture with bit fields gets 36, room for 12 of masks and 24 of pixels; 257
    // colours take 1028 bytes and get 2048. The short cases are one byte below an accepted length
    // or lack the 12 mask bytes.
    const Case cases[] = {
        {"24-bit", WithExtra(DibHeaderBytes(rgb24), 24), true},
        {"24-bit one byte short", WithExtra(DibHeaderBytes(rgb24), 23), false},
        {"top-down", WithExtra(DibHeaderBytes(topDown), 24), true},
        {"V5 header", WithExtra(DibHeaderBytes(v5), 24), true},
        {"header longer than the block", Bytes(v5Header.begin(), v5Header.begin() + 100), false},
        {"bit fields need 16 or 32 bits", WithExtra(DibHeaderBytes(bitfields24), 36), false},
        {"32-bit bit fields with masks", WithExtra(DibHeaderBytes(bitfields32), 12 + 32), true},
        {"32-bit bit fields without room for the masks", WithExtra(DibHeaderBytes(bitfields32), 32), false},
        {"RLE8 sized by the header", WithExtra(DibHeaderBytes(rle8), 1024 + 10), true},
        {"RLE8 data short", WithExtra(DibHeaderBytes(rle8), 1024 + 9), false},
        {"RLE8 top-down", WithExtra(DibHeaderBytes(rle8TopDown), 1024 + 10), false},
        {"RLE4 on 8 bits", WithExtra(DibHeaderBytes(rle4On8), 1024 + 10), false},
        {"palette of 3", WithExtra(DibHeaderBytes(pal8), 12 + 8), true},
        {"palette of 3, pixels short", WithExtra(DibHeaderBytes(pal8), 12 + 7), false},
        {"palette over 2^8", WithExtra(DibHeaderBytes(pal8TooMany), 2048), false},
        {"24-bit with 257 colours", WithExtra(DibHeaderBytes(rgb24Palette257), 2048), false},
        {"header size 64", WithExtra(DibHeaderBytes(badHeader), 24), false},
        {"two planes", WithExtra(DibHeaderBytes(planes2), 24), false},
        {"width 0", WithExtra(DibHeaderBytes(width0), 24), false},
        {"height 0", WithExtra(DibHeaderBytes(height0), 24), false},
        {"width 8001", WithExtra(DibHeaderBytes(wide), 24), false},
        {"height INT32_MIN", WithExtra(DibHeaderBytes(minHeight), 24), false},
        {"2 bits", WithExtra(DibHeaderBytes(bits2), 24), false},
        {"JPEG compression", WithExtra(DibHeaderBytes(jpeg), 24), false},
        {"39 bytes", Bytes(39, 0), false},
    };
    for (const Case& c : cases) {
        const auto h = CheckDibHeader(c.data.data(), c.data.size());
        EXPECT_EQ(h.has_value(), c.ok) << c.what;
    }

    const Bytes pal = WithExtra(DibHeaderBytes(pal8), 12 + 8);
    const auto h = CheckDibHeader(pal.data(), pal.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->colorsUsed, 3u);
    // Three palette entries of 4 bytes lie between header and pixels, so the pixels start at 52.
    EXPECT_EQ(h->bitsOffset, 40u + 12u);
    EXPECT_EQ(h->bitsSize, 8u);
}

// The 56-byte header holds four colour masks at offsets 40 to 52 although its compression is 0.
// The test follows that one block through CheckDibHeader and MakeBmpFileFromDib, first with an
// alpha mask and then without.
TEST(DibGuard, BmpFileHeaderAndAlphaMarking)
{
    DibSpec s;
    s.headerSize = 56;
    s.bitCount = 32;
    s.width = 1;
    s.height = 1;
    Bytes dib = WithExtra(DibHeaderBytes(s), 4);
    PutLe32(dib, 40, 0x00FF0000);
    PutLe32(dib, 44, 0x0000FF00);
    PutLe32(dib, 48, 0x000000FF);
    PutLe32(dib, 52, 0xFF000000);
    const auto h = CheckDibHeader(dib.data(), dib.size());
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->argbMasks);

    const Bytes file = MakeBmpFileFromDib(dib.data(), dib.size(), *h);
    ASSERT_EQ(file.size(), dib.size() + 14);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24, int(dib.size() + 14));
    // The pixel offset in the file is the header's 56 bytes plus the 14 of the file header. Its
    // low byte is enough to compare, since 70 fits in one byte.
    EXPECT_EQ(file[10], 56 + 14);
    // Offset 16 of the bitmap header is its compression field, which lies 14 bytes further on in
    // the file. The change from 0 to 3 must be made in the file's copy alone, as the next check on
    // the original shows.
    EXPECT_EQ(file[14 + 16], 3) << "uncompressed ARGB goes to the decoder as bit fields";
    EXPECT_EQ(dib[16], 0) << "the clip's own bytes stay unchanged";

    // The same pixels without an alpha mask are no longer taken as ARGB, so the compression stays
    // 0 in the file as well.
    PutLe32(dib, 52, 0); // no alpha mask
    const auto plain = CheckDibHeader(dib.data(), dib.size());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->argbMasks);
    EXPECT_EQ(MakeBmpFileFromDib(dib.data(), dib.size(), *plain)[14 + 16], 0);
}

// Reads the sides from a bare header with no pixels after it, a block CheckDibHeader would refuse
// as too short. The sign of the height is dropped, and 39 bytes, one less than the smallest
// header, give no size.
TEST(DibSizeRead, PositiveHeightAndShortBlocks)
{
    DibSpec s;
    s.width = 300;
    s.height = -200;
    const Bytes dib = DibHeaderBytes(s);
    const auto size = ReadDibSize(dib.data(), dib.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 300);
    EXPECT_EQ(size->height, 200);
    EXPECT_FALSE(ReadDibSize(dib.data(), 39));
}

TEST(DropFilesParse, ListsNamesAndRefusesMalformedBlocks)
{
    // The block is built twice because data and length come from separate temporaries. Both live
    // until the whole statement ends, so the pointer is valid throughout the call, and equal input
    // gives equal lengths.
    const auto two = ParseDropFiles(DropFiles({u"/tmp/a b", u"/home/u/\u00e9t\u00e9"}).data(),
                                    DropFiles({u"/tmp/a b", u"/home/u/\u00e9t\u00e9"}).size());
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0], "/tmp/a b");
    EXPECT_EQ((*two)[1], wxString::FromUTF8("/home/u/\xc3\xa9t\xc3\xa9"));

    const Bytes ansi = DropFiles8(std::string("/x/1\0/x/2\0\0", 11));
    const auto eight = ParseDropFiles(ansi.data(), ansi.size());
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->size(), 2u);

    Bytes unterminated = DropFiles({u"/tmp/a"}, false);
    unterminated.resize(unterminated.size() - 2); // cut the name's own NUL
    Bytes oddOffset = DropFiles({u"/tmp/a"});
    PutLe32(oddOffset, 0, 21);
    Bytes offsetPastEnd = DropFiles({u"/tmp/a"});
    PutLe32(offsetPastEnd, 0, uint32_t(offsetPastEnd.size()));
    Bytes offsetHuge = DropFiles({u"/tmp/a"});
    // Added to a length in 32-bit arithmetic this offset would wrap round: 0xFFFFFFF0 + 20 gives
    // 4. A bounds check done that way would let it pass.
    PutLe32(offsetHuge, 0, 0xFFFFFFF0u);
    Bytes offsetInHeader = DropFiles({u"/tmp/a"});
    PutLe32(offsetInHeader, 0, 8);
    Bytes halfUnit = DropFiles({u"/tmp/a"}, false);
    // Removes one byte of the name's NUL, which leaves 13 list bytes: six whole units and half of
    // a seventh. The half must not be completed by reading one byte past the end.
    halfUnit.resize(halfUnit.size() - 1);
    const Bytes ansiUnterminated = DropFiles8("/x/1");

    struct Case
    {
        const char* what;
        Bytes data;
    };
    const Case malformed[] = {
        {"name runs to the end", unterminated},
        {"odd offset with wide names", oddOffset},
        {"offset at the end", offsetPastEnd},
        {"offset far beyond", offsetHuge},
        {"offset inside the header", offsetInHeader},
        {"half a code unit at the end", halfUnit},
        {"8-bit name runs to the end", ansiUnterminated},
        {"shorter than the header", Bytes(19, 0)},
    };
    for (const Case& c : malformed)
        EXPECT_FALSE(ParseDropFiles(c.data.data(), c.data.size())) << c.what;

    // A list whose end marker is missing still gives its complete names.
    const Bytes noListEnd = DropFiles({u"/tmp/a"}, false);
    const auto names = ParseDropFiles(noListEnd.data(), noListEnd.size());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 1u);
}

// GetSingleDroppedFile answers with an empty string for whatever it refuses. It is stricter than
// ParseDropFiles: a second NUL must follow the name to prove that no other name comes, so a list
// ending right after the name's own NUL gives nothing, in both widths.
TEST(DropFilesSingle, OnlyExactlyOneNonEmptyName)
{
    struct Case
    {
        const char* what;
        Bytes data;
        const char* expected;
    };
    Bytes nulLast = DropFiles({u"/tmp/a"}, false);
    // The name has exactly PATH_MAX characters, so with its closing NUL it no longer fits a path
    // of that size.
    Bytes longName = DropFiles({std::u16string(PATH_MAX, u'a')});
    Bytes oddOffset = DropFiles({u"/tmp/a"});
    PutLe32(oddOffset, 0, 21);
    const Case cases[] = {
        {"one wide name", DropFiles({u"/tmp/shot.png"}), "/tmp/shot.png"},
        {"two names", DropFiles({u"/tmp/a", u"/tmp/b"}), ""},
        {"empty list", DropFiles({}), ""},
        {"NUL is the last unit", nulLast, ""},
        {"name longer than PATH_MAX", longName, ""},
        {"odd offset", oddOffset, ""},
        {"one 8-bit name", DropFiles8(std::string("/tmp/x\0\0", 8)), "/tmp/x"},
        {"8-bit NUL is the last byte", DropFiles8(std::string("/tmp/x\0", 7)), ""},
        {"8-bit two names", DropFiles8(std::string("/a\0/b\0\0", 7)), ""},
        {"8-bit unterminated", DropFiles8("/tmp/x"), ""},
        {"8-bit empty name", DropFiles8(std::string("\0\0", 2)), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSingleDroppedFile(c.data.data(), c.data.size()), c.expected) << c.what;
}

// Points TMPDIR at a fresh folder for each test and puts the former value back afterwards. The
// environment belongs to the whole process, so without the restoring step later tests would look
// in a folder that may be gone.
class MissingTempFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied into m_old because setenv may invalidate the pointer getenv
        // returned. m_hadOld keeps an unset variable apart from an empty one, which m_old alone
        // could not.
        const char* old = std::getenv("TMPDIR");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        // A trailing separator must not matter.
        setenv("TMPDIR", (m_dir.Path() + "/").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Joins without a separator, so a case can name a sibling such as the folder's path followed
    // by "x/gone.png".
    wxString In(const std::string& rest) const { return wxString::FromUTF8(m_dir.Path() + rest); }

    testsupport::TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(MissingTempFile, LinuxMeaningOfTheRule)
{
    ASSERT_EQ(0, mkdir((m_dir.Path() + "/sub").c_str(), 0700));
    // The temporary stream closes at the end of the statement, so the file exists before the
    // checks run.
    std::ofstream(m_dir.File("present.png")) << "x";
    std::ofstream(m_dir.File("sub/file")) << "x";
    ASSERT_EQ(0, symlink((m_dir.Path() + "/sub").c_str(), (m_dir.Path() + "/link").c_str()));

    EXPECT_EQ(GetUserTempFolder(), wxString::FromUTF8(m_dir.Path()));
    struct Case
    {
        wxString path;
        bool missing;
    };
    // False covers more than a file that is still there: it also answers paths the rule refuses to
    // judge. The file names beyond the link and after ".." do not exist either, so those cases
    // show that the form of the path decides, not just a failed lookup.
    const Case cases[] = {
        {In("/gone.png"), true},
        {In("/nofolder/gone.png"), true},          // first missing component answers
        {In("/present.png"), false},                // still there
        {In("/sub/file/gone"), false},              // a file used as a folder
        {In("/link/gone.png"), false},              // a symbolic link on the way
        {In("/sub/../gone.png"), false},            // not normalised
        {In("//gone.png"), false},
        {In("/gone.png/"), false},
        {In(""), false},                            // the folder itself
        {In("x/gone.png"), false},                  // a sibling sharing the prefix
        {wxString::FromUTF8(m_dir.Path()).Upper() + "/gone.png", false}, // case-sensitive
        {"/nonexistent-folder-kv/gone.png", false}, // outside the temporary folder
        {"relative/gone.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMissingTempFile(c.path), c.missing) << c.path;
}

TEST_F(MissingTempFile, DefaultsToSlashTmp)
{
    // Replaces what SetUp has set; an empty value must count as no value. TearDown restores the
    // real one after both checks.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(GetUserTempFolder(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetUserTempFolder(), "/tmp");
}

// A positive height stores the bottom row first, a negative one the top row first, and the
// extracted plane runs from the top. Stored alphas 10 and 20 therefore come out as 20, 10 for
// height 2 and as 10, 20 for height -2. The header's masks are left zero, so the plane does not
// depend on them.
TEST(DibGuard, AlphaPlaneFollowsRowOrder)
{
    for (int32_t height : {2, -2}) {
        DibSpec s;
        s.headerSize = 56;
        s.bitCount = 32;
        s.width = 1;
        s.height = height;
        Bytes dib = WithExtra(DibHeaderBytes(s), 8);
        dib[56 + 3] = 10; // first stored row
        dib[60 + 3] = 20; // second stored row
        const auto h = CheckDibHeader(dib.data(), dib.size());
        ASSERT_TRUE(h);
        const Bytes expected = height > 0 ? Bytes{20, 10} : Bytes{10, 20};
        EXPECT_EQ(ExtractDibAlpha(dib.data(), dib.size(), *h), expected) << height;
    }
}

// Mutated and cut copies of valid blocks, each in a heap buffer of exactly
// its length, so that the sanitizer build reports any read past the end.
TEST(ByteParsers, SurviveMutatedAndTruncatedBlocks)
{
    DibSpec argb;
    argb.headerSize = 124;
    argb.bitCount = 32;
    const Bytes seeds[] = {
        PngStart(16, 16),
        WithExtra(DibHeaderBytes(DibSpec{}), 24),
        WithExtra(DibHeaderBytes(argb), 32),
        DropFiles({u"/tmp/one", u"/tmp/two"}),
        DropFiles8(std::string("/a\0/b\0\0", 7)),
    };
    // The fixed seed gives the same sequence on each run, so a reported round can be repeated.
    std::mt19937 rng(20240517);
    size_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes b = seeds[rng() % std::size(seeds)];
        const int flips = int(rng() % 4);
        // About a third of the replaced bytes become zero, a value that ends names and empties
        // header fields and would otherwise come up rarely.
        for (int i = 0; i < flips; ++i)
            b[rng() % b.size()] = uint8_t(rng() % 3 == 0 ? 0 : rng());
        // Random 32-bit values would almost always be refused at once. Values from 0 to 159
        // include the header sizes 40, 56 and 124 and the list offset 20, so more blocks reach the
        // later checks.
        if (rng() % 2)
            PutLe32(b, 0, uint32_t(rng() % 160)); // header size or list offset
        // The new length runs from 0 to the full size inclusive, so some blocks stay uncut.
        b.resize(rng() % (b.size() + 1));
        // An empty block still gets one element, so the parsers receive a pointer to real storage
        // together with length 0.
        auto exact = std::make_unique<uint8_t[]>(b.size() + (b.empty() ? 1 : 0));
        std::copy(b.begin(), b.end(), exact.get());
        const uint8_t* p = exact.get();
        accepted += CheckPngHeader(p, b.size(), kPicturePixelLimit).has_value();
        if (const auto h = CheckDibHeader(p, b.size())) {
            ++accepted;
            // Whatever header the guard accepts must be usable by the functions that rely on it:
            // the file is the whole block plus 14 bytes. The alpha result is dropped, because only
            // the reads it makes matter here.
            EXPECT_EQ(MakeBmpFileFromDib(p, b.size(), *h).size(), b.size() + 14);
            ExtractDibAlpha(p, b.size(), *h);
        }
        ReadDibSize(p, b.size());
        accepted += ParseDropFiles(p, b.size()).has_value();
        GetSingleDroppedFile(p, b.size());
    }
    // If each block were refused early, the loop would pass without running the deeper code; this
    // check rules that out.
    EXPECT_GT(accepted, 0u) << "the mutations should leave some blocks valid";
}
