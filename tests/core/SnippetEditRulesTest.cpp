// What the snippet editors decide without a window: sizes, Save enabling,
// the macro texts, when a save is refused, how stored RTF is shown, what the
// clip preview reads from stored (outside) bytes, and what a new item takes
// from the clipboard.

#include "core/clips/ClipFormats.h"
#include "core/snippets/SnippetEditRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace snedit;
using namespace std::literals;

TEST(SnippetEditRules, SizesAndSaveEnabling)
{
    // Both sides grow with the scale factor: 400 * 1.5 = 600 and 700 * 1.5 = 1050.
    EXPECT_EQ(MinimumSize(1.0), (Size{400, 700}));
    EXPECT_EQ(MinimumSize(1.5), (Size{600, 1050}));
    // The third argument replaces the width only for a rich editor whose requested width is the
    // default 600. A plain editor, or a request of 500, keeps what was asked.
    EXPECT_EQ(DefaultWidth(true, 600, 900), 900) << "a rich editor at 144 DPI";
    EXPECT_EQ(DefaultWidth(true, 600, 600), 600);
    EXPECT_EQ(DefaultWidth(false, 600, 900), 600);
    EXPECT_EQ(DefaultWidth(true, 500, 900), 500) << "only the default request is widened";
    EXPECT_FALSE(SaveEnabled(" \t "));
    EXPECT_TRUE(SaveEnabled(" a "));
}

TEST(SnippetEditRules, MacroItems)
{
    EXPECT_EQ(MacroTextFor(kMacroDate), "{{DATE}}");
    EXPECT_EQ(MacroTextFor(kMacroExTimeHm), "{{EXTIME %H:%M}}");
    EXPECT_EQ(MacroTextFor(kMacroClipTextId), "{{CLIPTEXT = 1}}");
    EXPECT_EQ(MacroTextFor(kMacroRandom), "{{RANDOM 1, 100}}");
    // These ids insert no fixed text, and the result tests false for them. The two range markers,
    // kMacroFirst and kMacroLast, are among them and must not be taken for macros.
    for (int none : {int(kMacroFirst), int(kMacroTest), int(kMacroExTimeCustom), 12310, int(kMacroHelp),
                     int(kMacroLast)})
        EXPECT_FALSE(MacroTextFor(none)) << none;
    EXPECT_EQ(ExampleFormatFor(kMacroTime), "%X");
    EXPECT_EQ(ExampleFormatFor(kMacroRemark), "");
}

TEST(SnippetEditRules, SaveIsRefusedOutsideTheStoreItOpened)
{
    // CheckSave gets 7 as the store the editor opened, and a state with another number means a
    // different store is open now. Each row below changes this passing state.
    const StoreState fine{true, 7, true, true, true};
    struct Case
    {
        StoreState state;
        SaveBlock block;
    };
    // The order of the checks matters: the first NotWritable row also has its last flag false,
    // which alone gives ItemDeleted, yet the write block is the one reported.
    const Case cases[] = {
        {fine, SaveBlock::None},
        {{false, 7, true, true, true}, SaveBlock::StoreGone},
        {{true, 8, true, true, true}, SaveBlock::StoreChanged},
        {{true, 7, false, false, false}, SaveBlock::NotWritable},
        {{true, 7, true, false, true}, SaveBlock::NotWritable},
        {{true, 7, true, true, false}, SaveBlock::ItemDeleted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckSave(7, c.state), c.block);
        // A block without a message would refuse the save and tell the user nothing, so the text
        // may be empty for None alone.
        EXPECT_EQ(SaveBlockMessage(c.block).empty(), c.block == SaveBlock::None);
    }
}

TEST(SnippetEditRules, StoredRtfIsClassified)
{
    // 2500 short paragraphs in properly closed RTF, about 15,000 characters, so that size and not
    // damage decides the result.
    wxString large = "{\\rtf1 ";
    for (int i = 0; i < 2500; ++i)
        large += "l\\par ";
    large += "}";
    EXPECT_EQ(ClassifyRtfData(""), RtfLoad::Empty);
    EXPECT_EQ(ClassifyRtfData("words"), RtfLoad::Plain);
    EXPECT_EQ(ClassifyRtfData("{\\rtf1 {\\b x} y}"), RtfLoad::Rich);
    // Both groups are still open at the end, which makes this Damaged. "words" lacks the RTF
    // opening altogether and counts as Plain.
    EXPECT_EQ(ClassifyRtfData("{\\rtf1 {\\b x"), RtfLoad::Damaged);
    EXPECT_EQ(ClassifyRtfData(large), RtfLoad::TooLarge);
}

MCFormatDataPtr Format(uint32_t id, const std::vector<uint8_t>& bytes)
{
    return std::make_shared<MCFormatData>(id, bytes.data(), bytes.size());
}

// Builds a 24-bit DIB: a 40-byte BITMAPINFOHEADER and then zeroed pixel rows. A negative height,
// meaning top-down rows, is stored as it is, while the buffer is sized by its absolute value.
// `keep` cuts the block short after the header has been written.
std::vector<uint8_t> Dib(int32_t width, int32_t height, size_t keep = SIZE_MAX)
{
    // DIB rows are padded to a multiple of 4 bytes: width 3 needs 9 and takes 12, width 5 needs 15
    // and takes 16.
    const size_t row = (size_t(std::abs(width)) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> dib(40 + row * size_t(std::abs(height)), 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put(0, 40);
    put(4, uint32_t(width));
    put(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = 24;
    if (keep < dib.size())
        dib.resize(keep);
    return dib;
}

// Builds a CF_HDROP block: a 20-byte DROPFILES header, then the names in UTF-16. `offset` is where
// the header claims the names start; they are really at 20. The caller supplies the NUL after each
// name and the one ending the list, hence the sv literals, which keep embedded NULs.
std::vector<uint8_t> DropFiles(std::u16string_view names, uint32_t offset = 20)
{
    std::vector<uint8_t> block(20, 0);
    std::memcpy(&block[0], &offset, 4);
    block[16] = 1; // wide names
    for (char16_t c : names) {
        block.push_back(uint8_t(c & 0xFF));
        block.push_back(uint8_t(c >> 8));
    }
    return block;
}

TEST(SnippetEditRules, ClipPreviewReadsWithinTheBytes)
{
    using Kind = ClipPreview::Kind;
    struct Case
    {
        const char* what;
        std::vector<MCFormatDataPtr> formats;
        Kind kind;
        wxString text;
    };
    const std::string rtf = "{\\rtf1 hi}";
    // The RTF and DIBV5 rows add the preferred format last, so the choice can't depend on the
    // order in the clip. The 300 x 300 DIB promises 270,000 bytes of pixels and has 20, and the
    // 12-byte one lacks most of its header; both must count as no picture.
    const Case cases[] = {
        {"nothing", {}, Kind::None, ""},
        {"rtf before text",
         {Format(CF_UNICODETEXT, {'h', 0, 0, 0}),
          std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatRtf), rtf.data(), rtf.size())},
         Kind::Rtf,
         ""},
        {"text without its NUL", {Format(CF_UNICODETEXT, {'a', 0, 'b', 0})}, Kind::Text, "ab"},
        {"files", {Format(CF_HDROP, DropFiles(u"/tmp/a\0/tmp/b\0\0"sv))}, Kind::Files, "/tmp/b"},
        {"file list pointing past its end", {Format(CF_HDROP, DropFiles(u"/tmp/a\0\0"sv, 4000))}, Kind::Files, ""},
        {"top-down dib", {Format(CF_DIB, Dib(3, -2))}, Kind::ImageSize, "Image 3x-2"},
        {"dibv5 first", {Format(CF_DIB, Dib(3, 2)), Format(CF_DIBV5, Dib(5, 4))}, Kind::ImageSize, "Image 5x4"},
        {"truncated dib", {Format(CF_DIB, Dib(300, 300, 60))}, Kind::None, ""},
        {"dib header cut short", {Format(CF_DIB, Dib(3, 2, 12))}, Kind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCContentDataBase clip;
        for (const auto& f : c.formats)
            clip.AddFormat(f);
        const ClipPreview p = DescribeClip(clip);
        EXPECT_EQ(p.kind, c.kind);
        // An empty expected text is contained in any string, so this line checks nothing for the
        // rows that have one. The None rows get their own check below.
        EXPECT_TRUE(p.text.Contains(c.text)) << p.text;
        if (c.kind == Kind::Rtf) {
            EXPECT_EQ(p.rtf, rtf);
        }
        if (c.kind == Kind::None) {
            EXPECT_TRUE(p.text.empty());
        }
    }
}

TEST(SnippetEditRules, NewItemsTakeRtfOnlyWhereTheRichEditorCanLoadIt)
{
    const std::string rtf = "{\\rtf1 {\\b bold}}";
    MCContentDataBase clip;
    clip.AddTextFormat("bold");
    clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatRtf), rtf.data(), rtf.size()));
    EXPECT_TRUE(FillFromClipboard(true, clip).rich);
    // The rich editor receives the RTF source itself, not the text it shows.
    EXPECT_EQ(FillFromClipboard(true, clip).value, wxString(rtf));
    EXPECT_FALSE(FillFromClipboard(false, clip).rich);
    EXPECT_EQ(FillFromClipboard(false, clip).value, "bold");

    MCContentDataBase damaged;
    damaged.AddTextFormat("plain");
    // Two groups are left open, so the RTF counts as damaged and the clip's plain text is taken
    // although a rich editor was asked for.
    const std::string cut = "{\\rtf1 {\\b bo";
    damaged.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatRtf), cut.data(), cut.size()));
    EXPECT_FALSE(FillFromClipboard(true, damaged).rich);
    EXPECT_EQ(FillFromClipboard(true, damaged).value, "plain");
}

} // namespace
