// The clipboard content of snippet items, and the rich-text editing that
// expands macros inside RTF items. No display: the content is checked as a
// clip, not on the clipboard.

#include "core/clips/ClipData.h"
#include "core/rtf/RtfReader.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetItems.h"
#include "core/snippets/SnippetMacros.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

using rtf::Align;
using rtf::CharFormat;
using rtf::Document;
using rtf::Paragraph;
using rtf::Run;

namespace {

CharFormat Bold()
{
    CharFormat f;
    f.bold = true;
    return f;
}

CharFormat Italic()
{
    CharFormat f;
    f.italic = true;
    return f;
}

// Writes a document as one line, so a failed comparison can be read. Each paragraph gives its
// alignment number in brackets and each run its flags and quoted text, such as b'ab'. Run borders
// show, so equal neighbours left unmerged would differ. Of the character format only bold and
// italic appear; a change of font size, for one, goes unnoticed here.
std::string Describe(const Document& d)
{
    std::string s;
    for (const Paragraph& p : d.paragraphs) {
        s += "[" + std::to_string(int(p.align)) + "]";
        for (const Run& r : p.runs)
            s += std::string(r.format.bold ? "b" : "") + (r.format.italic ? "i" : "") + "'" + r.text.utf8_string() + "'";
    }
    return s;
}

std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}

// RTF writes the macros' braces escaped; "<<" and ">>" stand for them here.
wxString Data(const char* utf8)
{
    // "<<RANDOM>>" becomes "\{\{RANDOM\}\}", as RTF has to write it. Text items spell their macros
    // with plain braces, which pass through unchanged.
    wxString s = wxString::FromUTF8(utf8);
    s.Replace("<<", "\\{\\{");
    s.Replace(">>", "\\}\\}");
    return s;
}

TEST(DocumentMacroText, ReplacingKeepsTheFormattingAround)
{
    struct Case
    {
        const char* what;
        Document doc;
        size_t from, to;
        const char* value;
        Document expected;
    };
    // `from` and `to` are positions in the plain text, with `to` just past the part replaced. A
    // paragraph end counts as one position: in the Y row, "a\n{{X}}" fills 0 to 6, the paragraph
    // end is 7, and {{Y}} runs from 8 up to 13.
    const Case cases[] = {
        {"inside one run", {{{Align::Left, {{Bold(), "ab{{X}}cd"}}}}}, 2, 7, "V",
         {{{Align::Left, {{Bold(), "abVcd"}}}}}},
        // The value is formatted like the second brace, not the first.
        {"format of the second brace", {{{Align::Left, {{CharFormat(), "a{"}, {Italic(), "{X}}b"}}}}}, 1, 6, "V",
         {{{Align::Left, {{CharFormat(), "a"}, {Italic(), "Vb"}}}}}},
        {"over a paragraph end: the first keeps its alignment",
         {{{Align::Center, {{CharFormat(), "a{{R"}}}, {Align::Right, {{Italic(), "x}}b"}}}}}, 1, 8, "",
         {{{Align::Center, {{CharFormat(), "a"}, {Italic(), "b"}}}}}},
        {"line ends in the value make aligned paragraphs",
         {{{Align::Center, {{Bold(), "a{{X}}b"}}}, {Align::Left, {{CharFormat(), "next"}}}}}, 1, 6, "1\r\n2\n3",
         {{{Align::Center, {{Bold(), "a1"}}}, {Align::Center, {{Bold(), "2"}}}, {Align::Center, {{Bold(), "3b"}}},
           {Align::Left, {{CharFormat(), "next"}}}}}},
        {"a line break inside a paragraph counts one position",
         {{{Align::Left, {{CharFormat(), "a\n{{X}}"}}}, {Align::Left, {{CharFormat(), "{{Y}}"}}}}}, 8, 13, "w",
         {{{Align::Left, {{CharFormat(), "a\n{{X}}"}}}, {Align::Left, {{CharFormat(), "w"}}}}}},
        {"a value replacing whole runs merges with equal neighbours",
         {{{Align::Left, {{Bold(), "x"}, {Italic(), "{{X}}"}, {Bold(), "y"}}}}}, 1, 6, "",
         {{{Align::Left, {{Bold(), "xy"}}}}}},
        {"an empty document", {}, 0, 0, "v", {{{Align::Left, {{CharFormat(), "v"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentMacroText text(c.doc);
        const wxString before = text.GetText();
        text.Replace(c.from, c.to, c.value);
        EXPECT_EQ(Describe(text.Document()), Describe(c.expected));
        // The text positions stay in step with a plain string edit.
        wxString plain = before;
        wxString value = c.value;
        // A CR LF in the value becomes a single line end in the document, so the string used for
        // comparison has to shrink the same way, or later positions would be off by one.
        value.Replace("\r\n", "\n");
        plain.replace(c.from, c.to - c.from, value);
        EXPECT_EQ(Utf8(text.GetText()), Utf8(plain));
        // Both the text the editor hands out and the text read back from its document must match
        // the string edit. A macro found at a position in the one is then at the same position in
        // the other.
        EXPECT_EQ(Utf8(text.Document().PlainText()), Utf8(plain));
    }
}

// Feeds macro expansion from fixed values instead of the system: a test clock, a list of random
// numbers, a clipboard string and one environment variable. The tests can therefore name the exact
// text they expect.
class SnippetContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment holds the address of the fixture's clock, and its functions capture the
        // fixture, so it must not be used after the test ends.
        env.clock = &clock;
        // The numbers are used in turn, starting over at the end of the list. The list must not be
        // empty, since the index is taken modulo its size.
        env.random = [this] { return randoms[next++ % randoms.size()]; };
        env.clipboardText = [this] { return clipboard; };
        env.environment = [](const wxString& name) {
            // The value has braces, a backslash and a non-ASCII letter, each of which RTF must
            // write as an escape. Other names give an empty text.
            return name == "V" ? wxString::FromUTF8("{x}\\ \xC3\xA9") : wxString();
        };
    }

    SNDataPtr Item(int32_t type, const wxString& data)
    {
        SNDataPtr item = CreateSnippetData(type);
        item->name = "item";
        item->data = data;
        return item;
    }

    TestClock clock{1000, 1772631906};
    MacroEnvironment env;
    // For a plain {{RANDOM}}, 32767 comes out as 99 and 0 as 1, the two ends the tests look for.
    std::vector<int> randoms{32767};
    size_t next = 0;
    wxString clipboard;
};

std::string TextOf(const MCContentDataBasePtr& clip)
{
    const MCFormatDataPtr text = clip->GetFormat(CF_UNICODETEXT);
    return text ? Utf8(TextFromUtf16Le(text->GetBytes(), text->GetSize())) : "<none>";
}

std::string RtfBytesOf(const MCContentDataBasePtr& clip)
{
    const MCFormatDataPtr rtf = clip->GetFormat(GetFormatIdFromName("Rich Text Format"));
    return rtf ? std::string(reinterpret_cast<const char*>(rtf->GetBytes()), rtf->GetSize()) : "";
}

TEST_F(SnippetContent, TextAndRtfItemsGiveTheirFormsWithMacrosExpanded)
{
    struct Case
    {
        const char* what;
        int32_t type;
        const char* data;
        const char* text;        // the CF_UNICODETEXT form
        const char* rtfReadsAs;  // null: a text item, one format only
    };
    // RTF writes non-ASCII as signed 16-bit units: U+1F600 is the pair D83D DE00, hence -10179 and
    // -8704. In the CLIPTEXT row the line feed becomes a paragraph end, and both paragraphs stay
    // right-aligned.
    const Case cases[] = {
        {"text, line feeds kept", SNT_TEXT, "a {{RANDOM}}\nb", "a 99\nb", nullptr},
        {"rich text keeps its formatting around the values", SNT_RTF,
         "{\\rtf1\\ansi{\\b bold <<RANDOM 5,5>>}\\par\\qc <<REMARK gone>>end}", "bold 5\nend",
         "{\\rtf1\\ansi{\\b bold 5}\\par\\qc end}"},
        {"characters the RTF must escape, and non-ASCII", SNT_RTF, "{\\rtf1 \\u8364? <<ENVVAR V>>}",
         "\xE2\x82\xAC {x}\\ \xC3\xA9", "{\\rtf1 \\u8364? \\{x\\}\\\\ \\u233?}"},
        {"a value with line ends", SNT_RTF, "{\\rtf1\\qr a<<CLIPTEXT>>b}", "aone\ntwo b",
         "{\\rtf1\\qr aone\\par\\qr two b}"},
        {"data that is not RTF is plain text", SNT_RTF, "plain {{RANDOM 7,7}}\r\nline", "plain 7\nline",
         "{\\rtf1 plain 7\\par line}"},
        {"characters held in the stored RTF directly", SNT_RTF, "{\\rtf1 caf\xC3\xA9 \xF0\x9F\x98\x80}",
         "caf\xC3\xA9 \xF0\x9F\x98\x80", "{\\rtf1 caf\\u233? \\u-10179?\\u-8704?}"},
        {"empty data", SNT_RTF, "", "", "{\\rtf1 }"},
        {"a document the reader stops in keeps what came before", SNT_RTF, "{\\rtf1 kept <<RANDOM 5,5>>{\\b open",
         "kept 5open", "{\\rtf1 kept 5{\\b open}}"},
    };
    // The trailing space is part of the value and must survive, as in the expected "two b".
    clipboard = "one\ntwo ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MCContentDataBasePtr clip = Item(c.type, Data(c.data))->GetMCContentDataBase(env);
        ASSERT_TRUE(clip);
        EXPECT_EQ(TextOf(clip), c.text);
        if (!c.rtfReadsAs) {
            EXPECT_EQ(clip->formats.size(), 1u);
            continue;
        }
        // Unicode text first, then the RTF, which carries no terminating NUL.
        ASSERT_EQ(clip->formats.size(), 2u);
        EXPECT_EQ(clip->formats[0]->id, CF_UNICODETEXT);
        EXPECT_EQ(Utf8(clip->formats[1]->name), "Rich Text Format");
        const std::string bytes = RtfBytesOf(clip);
        ASSERT_FALSE(bytes.empty());
        EXPECT_NE(bytes.back(), '\0');
        const rtf::ReadResult got = rtf::Read(bytes);
        // Holds for the row whose stored RTF breaks off as well: what goes out is written with its
        // groups closed and reads without error.
        EXPECT_EQ(got.error, rtf::ReadError::None) << bytes;
        // The two are compared as read, not byte by byte, so the writer may choose other markup as
        // long as the text, bold, italic and alignment agree.
        EXPECT_EQ(Describe(got.doc), Describe(rtf::Read(c.rtfReadsAs).doc)) << bytes;
    }
}

TEST_F(SnippetContent, MacrosAreExpandedAnewEachTimeButNeverInClips)
{
    // Two numbers for two expansions: 1 and then 99 show that the first result isn't kept and that
    // the item's data still holds the macro.
    randoms = {0, 32767};
    SNDataPtr rich = Item(SNT_RTF, Data("{\\rtf1 <<RANDOM>>}"));
    EXPECT_EQ(TextOf(rich->GetMCContentDataBase(env)), "1");
    EXPECT_EQ(TextOf(rich->GetMCContentDataBase(env)), "99");

    auto clipItem = std::dynamic_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
    clipItem->clip->AddTextFormat("{{RANDOM}}");
    const MCContentDataBasePtr stored = clipItem->GetMCContentDataBase(env);
    // The clip comes back as the very same object, not a copy, so changing the result would change
    // the stored item.
    EXPECT_EQ(stored, clipItem->clip);
    EXPECT_EQ(TextOf(stored), "{{RANDOM}}");
}

TEST_F(SnippetContent, AnRtfItemWithoutMacrosKeepsItsTablesAndPictures)
{
    const char* table = "{\\rtf1\\ansi\\pard before\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two"
                        "\\cell\\row\\pard {\\pict\\pngblip 89504e47} after\\fs21 half}";
    // Without a macro the stored bytes go out untouched, which is what preserves the table and
    // picture markup.
    EXPECT_EQ(RtfBytesOf(Item(SNT_RTF, table)->GetMCContentDataBase(env)), table);

    // A macro changes the text: the item is written from what the model holds.
    wxString withMacro = table;
    // The prefix is plain ASCII, so its length is also the character position, and the macro lands
    // right before the word "before".
    withMacro.insert(std::string("{\\rtf1\\ansi\\pard ").size(), Data("<<RANDOM 5,5>>"));
    const std::string rewritten = RtfBytesOf(Item(SNT_RTF, withMacro)->GetMCContentDataBase(env));
    // Shows what the rewriting costs: cells turn into tabs, the row end into a line end, and the
    // picture leaves nothing behind.
    EXPECT_EQ(Utf8(rtf::Read(rewritten).doc.PlainText()), "5before\none\ttwo\t\n afterhalf");
    // Describe leaves out font sizes, so this one is looked for in the bytes. RTF counts in half
    // points, so 21 is 10.5 pt and must not be rounded to a whole point.
    EXPECT_NE(rewritten.find("\\fs21"), std::string::npos) << rewritten;
}

TEST_F(SnippetContent, FoldersAndUnknownTypesHaveNoContent)
{
    for (int32_t type : {int32_t(SNT_FOLDER), int32_t(99)}) {
        SCOPED_TRACE(type);
        // Created anew for each type, so the message logged for the folder can't satisfy the check
        // for the unknown type.
        testsupport::LogCapture log;
        EXPECT_FALSE(Item(type, "{\\rtf1 x}")->GetMCContentDataBase(env));
        EXPECT_NE(log.All().find("SNDataBase !!!"), std::string::npos);
    }
}

TEST_F(SnippetContent, AnRtfItemsExpansionIsBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "copies tens of MiB per macro: minutes under AddressSanitizer; the plain build runs it";
#endif
    // Each value is 9 MiB: the second would take the text past the limit.
    clipboard = wxString('x', 9 * 1024 * 1024);
    // Has to exist before the content is built, because the message is logged during that call.
    testsupport::LogCapture log;
    const MCContentDataBasePtr clip =
        Item(SNT_RTF, Data("{\\rtf1 <<CLIPTEXT>><<CLIPTEXT>>}"))->GetMCContentDataBase(env);
    // A cut-off text is not what the snippet says: nothing goes out, and the
    // user is told.
    EXPECT_FALSE(clip);
    EXPECT_NE(log.All().find("too large; nothing was pasted or copied"), std::string::npos);
}

} // namespace
