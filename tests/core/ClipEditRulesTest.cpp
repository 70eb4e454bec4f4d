// The clip editor's decisions without a window: reading stored formats
// within their bytes, the editor choice, the automatic title, enabling of
// the save commands, the information text, the fitted picture, and the
// set-password dialog's OK rule and steps.

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/options/LiveOptions.h"
#include "core/tools/ClipEditRules.h"
#include "core/tools/PasswordRules.h"
#include "core/program/Languages.h"
#include "support/WxBaseEnvironment.h"

#include <wx/intl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace clipedit;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v at offset at with the low byte first, so 20 becomes 14 00 00 00. Nothing checks the
// offset: b must already hold at + 4 bytes.
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A wide DROPFILES block: header, then the names as given (each with its
// NUL unless `terminate` is false for the last), then the closing NUL.
Bytes DropFiles(const std::vector<std::u16string>& names, uint32_t offset = 20, bool terminate = true)
{
    // The header is 20 zero bytes, of which the list offset at 0 and the wide-character flag at 16
    // are filled in. The default offset of 20 makes the names start right behind it.
    Bytes b(20, 0);
    PutLe32(b, 0, offset);
    PutLe32(b, 16, 1);
    for (size_t i = 0; i < names.size(); ++i) {
        // UTF-16 units go in low byte first, so U+00E9 becomes E9 00.
        for (char16_t c : names[i]) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
        }
        // With terminate false the earlier names keep their NUL and the last one runs into the end
        // of the block, which is the damage the reader has to notice.
        if (terminate || i + 1 < names.size()) {
            b.push_back(0);
            b.push_back(0);
        }
    }
    if (terminate) {
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// Builds a clip with one format. Pointer and size are passed separately, so NUL bytes inside the
// block and an empty block both reach the reader unchanged. The clip's type is not set here.
MCContentData ClipWith(uint32_t id, const Bytes& bytes)
{
    MCContentData clip;
    clip.AddFormat(std::make_shared<MCFormatData>(id, bytes.data(), bytes.size()));
    return clip;
}

// Turns the units into bytes as they are. Leaving the NUL off is the point of the flag: a reader
// that looks for a terminator would then run past the block.
Bytes Utf16(const std::u16string& s, bool terminate)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    if (terminate) {
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// The heading ends in two line feeds and each path brings one of its own in front, so a list with
// one name has three line feeds between the colon and the path.
const wxString kListHead = "List of copied files:\n\n";

} // namespace

TEST(ClipEditRead, TextAndRtfStopAtTheirEndWithoutATerminator)
{
    // Text without its NUL, with an odd trailing byte, cut by a NUL.
    EXPECT_EQ(ClipText(ClipWith(CF_UNICODETEXT, Utf16(u"abc", false))), "abc");
    // Five bytes in the end: two whole units and half of a third. The half unit must be dropped,
    // not completed from memory behind the block.
    Bytes odd = Utf16(u"ab", false);
    odd.push_back('c');
    EXPECT_EQ(ClipText(ClipWith(CF_UNICODETEXT, odd)), "ab");
    EXPECT_EQ(ClipText(ClipWith(CF_UNICODETEXT, Utf16(u"ab\0cd", true))), "ab");
    EXPECT_EQ(ClipText(MCContentData()), "");

    const uint32_t rtfId = GetFormatIdFromName(kFormatRtf);
    const std::string body = "{\\rtf1 x}";
    EXPECT_EQ(ClipRtf(ClipWith(rtfId, Bytes(body.begin(), body.end()))), body);
    Bytes cut(body.begin(), body.end());
    cut.insert(cut.begin() + 3, 0);
    EXPECT_EQ(ClipRtf(ClipWith(rtfId, cut)), "{\\r");
    // Having the format and having content are separate questions: a rich text block of zero bytes
    // still counts as present, while its text reads as empty.
    EXPECT_TRUE(HasRtfFormat(ClipWith(rtfId, {})));
    EXPECT_EQ(ClipRtf(ClipWith(rtfId, {})), "");
}

TEST(ClipEditRead, FileListShowsOnlyWhatLiesWithinTheBlock)
{
    // 2001 characters, well beyond the 1023 that the last row below expects to see.
    const std::u16string longPath = u"/" + std::u16string(2000, u'x');
    struct Case
    {
        const char* what;
        Bytes block;
        wxString expected;
    };
    // The one-name block is 36 bytes long (20 header, 12 for the name, 2 for its NUL, 2 to close),
    // so offset 4000 lies outside and offset 8 inside the header. Both leave the bare heading. A
    // name without its NUL is left out whole, while an overlong one is shown cut: the slash and
    // 1022 letters.
    const std::vector<Case> cases = {
        {"two files", DropFiles({u"/tmp/a b", u"/home/u/\u00e9t\u00e9"}),
         kListHead + L"\n/tmp/a b\n/home/u/\u00e9t\u00e9"},
        {"offset outside", DropFiles({u"/tmp/a"}, 4000), kListHead},
        {"offset inside the header", DropFiles({u"/tmp/a"}, 8), kListHead},
        {"last name runs off the end", DropFiles({u"/tmp/a", u"/tmp/cut"}, 20, false), kListHead + "\n/tmp/a"},
        {"header cut short", Bytes(12, 0), kListHead},
        {"long path cut", DropFiles({longPath}), kListHead + "\n/" + wxString('x', 1022)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileListText(ClipWith(CF_HDROP, c.block)), c.expected) << c.what;
    // A damaged list still gets the heading; a clip with no file list at all gives an empty text.
    EXPECT_EQ(FileListText(MCContentData()), "") << "no CF_HDROP: nothing";
}

TEST(ClipEditChoice, RichEditorIsTriedAndKeptByTheRules)
{
    // This is the choice by type alone. HTML starts as plain text here; whether the rich editor
    // replaces it is settled by the two rules tested below.
    EXPECT_EQ(ContentForType(ClipTypeText), Content::Plain);
    EXPECT_EQ(ContentForType(ClipTypeHtml), Content::Plain);
    EXPECT_EQ(ContentForType(ClipTypeImage), Content::Image);
    EXPECT_EQ(ContentForType(ClipTypeFiles), Content::ReadOnly);
    EXPECT_EQ(ContentForType(ClipTypeUnknown), Content::ReadOnly);

    EXPECT_TRUE(TryRichEditor(ClipTypeRtf, "", false, "t"));
    EXPECT_TRUE(TryRichEditor(ClipTypeHtml, "{\\rtf1}", true, "t"));
    // This call and the last one differ in the plain text alone: with none, the rich editor is
    // tried although the second argument is empty; with "t" it is not.
    EXPECT_TRUE(TryRichEditor(ClipTypeText, "", true, ""));
    EXPECT_FALSE(TryRichEditor(ClipTypeHtml, "", false, "t"));
    EXPECT_FALSE(TryRichEditor(ClipTypeText, "", true, "t"));

    struct Case
    {
        int type;
        bool hasRtf;
        const char* text;
        bool streamed;
        const char* richText;
        bool keep;
    };
    // The first three rows keep type and plain text fixed, so the change in the answer comes from
    // the streaming result and the text read back. In the last row good rich text does not help,
    // because the clip has no rich format.
    const Case cases[] = {
        {ClipTypeHtml, true, "t", true, "rich", true},     // readable rich text
        {ClipTypeHtml, true, "t", true, " \n ", false},    // only white space beside plain text
        {ClipTypeHtml, true, "t", false, "", false},       // does not stream in
        {ClipTypeText, true, "", false, "", true},         // rich text is all there is
        {ClipTypeRtf, true, "t", false, "", true},         // a rich clip keeps the rich editor
        {ClipTypeHtml, false, "t", true, "rich", false},   // no rich format at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepRichEditor(c.type, c.hasRtf, c.text, c.streamed, c.richText), c.keep)
            << c.type << " " << c.text << " " << c.richText;
}

TEST(ClipEditTitle, AutomaticTitleFollowsTheTextOnlyWhileUntouched)
{
    // The title length is a global that other tests read too, so it is saved here and put back at
    // the end.
    const int64_t saved = g_titleLength;
    g_titleLength = 10;
    // Ten characters of the text are "hello", the tab and "worl". With the tab as a blank and dots
    // for the cut, that equals the given title, so the title counts as automatic.
    const AutoTitle automatic = AutoTitleAtOpening("hello\tworld and more", "hello worl...", "hello\tworld and more");
    ASSERT_TRUE(automatic.automatic);
    // Only the text changed: a new automatic title.
    EXPECT_EQ(TitleForSave(automatic, "hello worl...", "bye\nnow"), "bye now");
    // Title field changed too: the typed title.
    EXPECT_EQ(TitleForSave(automatic, "Mine", "bye now"), "Mine");
    // Nothing but the title: the typed title.
    EXPECT_EQ(TitleForSave(automatic, "Mine", "hello\tworld and more"), "Mine");
    // Text unchanged: the title stays.
    EXPECT_EQ(TitleForSave(automatic, "hello worl...", "hello\tworld and more"), "hello worl...");

    // The text would give "hello worl...", not "My note", so the title counts as typed and stays
    // when the text changes.
    const AutoTitle typed = AutoTitleAtOpening("hello world", "My note", "hello world");
    EXPECT_FALSE(typed.automatic);
    EXPECT_EQ(TitleForSave(typed, "My note", "changed"), "My note");
    g_titleLength = saved;
}

TEST(ClipEditTitle, SaveCommandsNeedATitleAndText)
{
    // White space alone counts as empty, for the title and for the text. With the first argument
    // false the text is not asked for, so a title is enough.
    EXPECT_FALSE(SaveEnabled(true, "text", "   "));
    EXPECT_FALSE(SaveEnabled(true, " \n\t", "title"));
    EXPECT_TRUE(SaveEnabled(true, "text", "title"));
    EXPECT_TRUE(SaveEnabled(false, "", "title"));
    EXPECT_FALSE(SaveEnabled(false, "", " "));
    // Saving as plain text is refused when the first argument is false, even with text and title
    // filled in; SaveEnabled accepts that state.
    EXPECT_FALSE(SavePlainEnabled(false, "text", "title"));
    EXPECT_TRUE(SavePlainEnabled(true, "text", "title"));
    EXPECT_FALSE(SavePlainEnabled(true, "text", "  "));
    EXPECT_FALSE(SaveTitleEnabled(" \t"));
    EXPECT_TRUE(SaveTitleEnabled("t"));
}

TEST(ClipEditInfo, LabelsFormatsAndTheLostDataLine)
{
    // Labels are stored with a comma on both sides, so a lone comma means no labels. The outer
    // commas go and the inner ones become ", ".
    EXPECT_EQ(LabelsForInfo(","), "");
    EXPECT_EQ(LabelsForInfo(""), "");
    EXPECT_EQ(LabelsForInfo(",Work,"), "Work");
    EXPECT_EQ(LabelsForInfo(",Work,Home,"), "Work, Home");

    MCContentData clip;
    clip.id = 42;
    clip.type = ClipTypeHtml;
    clip.appname = "browser";
    clip.apptitle = "A page";
    clip.url = "https://example.org/";
    // The arguments run day, month, year, so this is 5 March, shown below as 03/05/24 with the
    // month first.
    clip.created = wxDateTime(5, wxDateTime::Mar, 2024, 7, 8, 9);
    // Stored as two UTF-16 units and a NUL: 2 * 2 + 2 = 6 bytes, the size listed for it.
    clip.AddTextFormat("hi");
    const std::string html = "<b>hi</b>";
    clip.AddBytesFormat(html.c_str(), GetFormatIdFromName("HTML Format"));

    const wxString withEditor = InfoText(clip, ",Work,", true);
    // Find returns a position or wxNOT_FOUND, so these checks mean "contains". One string spans
    // all the heading lines, which also pins their order and that nothing stands between them.
    EXPECT_NE(withEditor.Find("Type: HTML\nApplication: browser\nTitle: A page\nURL: https://example.org/\n"
                              "Labels: Work\nCreated: 03/05/24 07:08:09\nid: 42\n\nList of formats:"),
              wxNOT_FOUND)
        << withEditor;
    EXPECT_NE(withEditor.Find("\n   Size: 6,    Format: Text (text/plain;charset=utf-8) "), wxNOT_FOUND) << withEditor;
    // Nine bytes, without a terminator. The star marks HTML as lost when saving, while the text
    // line above has a blank in its place.
    EXPECT_NE(withEditor.Find("\n* Size: 9,    Format: HTML (text/html) "), wxNOT_FOUND) << withEditor;
    EXPECT_EQ(withEditor.Find("CF_"), wxNOT_FOUND) << withEditor;
    EXPECT_NE(withEditor.Find("\n* Size: 9,"), wxNOT_FOUND) << withEditor;
    EXPECT_TRUE(withEditor.EndsWith("\n\n !!! (*) - Data in this format will be lost when saving !!!"));

    // With the last argument false neither the stars nor the closing warning may appear, and
    // without labels the whole Labels line is left out.
    const wxString noEditor = InfoText(clip, ",", false);
    EXPECT_EQ(noEditor.Find("Labels"), wxNOT_FOUND);
    EXPECT_EQ(noEditor.Find("* "), wxNOT_FOUND);
    EXPECT_EQ(noEditor.Find("!!!"), wxNOT_FOUND);
}

// The creation time in the interface language's own date format, as the
// rest of the program writes dates, never as the stored ISO text.
TEST(ClipEditInfo, CreatedIsWrittenInTheLanguagesDateFormat)
{
    MCContentData clip;
    clip.id = 7;
    clip.type = ClipTypeText;
    clip.created = wxDateTime(5, wxDateTime::Mar, 2024, 7, 8, 9);
    clip.AddTextFormat("hi");
    // Must come before InstallLanguage, which looks for the German texts in the registered
    // folders.
    AddLanguagesLookupFolder(KESTRIVON_PROGRAM_LANGUAGES);
    const struct
    {
        int language; // none: the built-in English
        const char* line;
    } cases[] = {
        {wxLANGUAGE_GERMAN, "\nErstellt: 05.03.2024 07:08:09\n"},
        {wxLANGUAGE_UNKNOWN, "\nCreated: 03/05/24 07:08:09\n"},
    };
    for (const auto& c : cases) {
        // The locale lives for one turn of the loop. Its destructor brings the previous one back,
        // so the English row runs without German still installed.
        std::unique_ptr<wxLocale> locale;
        if (c.language != wxLANGUAGE_UNKNOWN) {
            ASSERT_TRUE(InstallLanguage(locale, c.language));
        }
        const wxString info = InfoText(clip, ",", true);
        // The line feeds at both ends of the expected text make this a check of the whole line,
        // not of a part of it.
        EXPECT_NE(info.Find(wxString::FromUTF8(c.line)), wxNOT_FOUND) << info;
        EXPECT_EQ(info.Find("2024-03-05"), wxNOT_FOUND) << info;
    }
}

TEST(ClipEditInfo, FormatsAreNamedAsTheLinuxClipboardOffersThem)
{
    const struct
    {
        uint32_t id;
        const char* stored;
        const char* shown;
    } cases[] = {
        {CF_UNICODETEXT, "CF_UNICODETEXT", "Text (text/plain;charset=utf-8)"},
        {CF_TEXT, "CF_TEXT", "Text (text/plain)"},
        {CF_DIB, "CF_DIB", "Picture (image/bmp)"},
        {CF_HDROP, "CF_HDROP", "File list (text/uri-list)"},
        {0xC001, "Rich Text Format", "Rich text (text/rtf)"},
        {0xC002, "png", "Picture (image/png)"},
        {0xC003, "application/x-thing", "application/x-thing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownFormatName(c.id, c.stored), c.shown) << c.stored;
}

TEST(ClipEditImage, FittingKeepsProportionsAndNeverGrows)
{
    struct Case
    {
        Size image, free, shown;
    };
    // The tighter side sets the scale for both. 300x300 in 200x100 is bound by the height and
    // becomes 100x100; 333x100 in 100x100 gives 100 * 100 / 333 = 30.03, cut to 30. A side of zero
    // must give an empty size and not a division by zero.
    const Case cases[] = {
        {{100, 50}, {200, 200}, {100, 50}},  // fits: unchanged
        {{400, 100}, {200, 200}, {200, 50}}, // too wide
        {{100, 400}, {200, 200}, {50, 200}}, // too tall
        {{300, 300}, {200, 100}, {100, 100}},
        {{333, 100}, {100, 100}, {100, 30}}, // sides truncated
        {{100, 100}, {0, 0}, {0, 0}},        // no room at all
        {{0, 0}, {100, 100}, {0, 0}},        // no picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitImage(c.image, c.free), c.shown) << c.image.width << "x" << c.image.height;
}

TEST(SetPasswordRules, OkNeedsTheRightCurrentFieldAndMatchingNewOnes)
{
    struct Case
    {
        bool encrypted;
        const char* current;
        const char* fresh;
        const char* repeat;
        bool ok;
    };
    // The rule is not told the real password. It asks whether the current field is filled, or
    // empty for a plain database, and whether both new fields agree, with case counting: "Secret"
    // and "secret" differ.
    const Case cases[] = {
        {false, "", "", "", true},
        {false, "", "a", "a", true},
        {false, "x", "a", "a", false}, // plain database: no current password
        {false, "", "a", "b", false},
        {true, "", "", "", false},     // encrypted: current needed
        {true, "x", "", "", true},     // removes the password
        {true, "x", "Secret", "secret", false},
        {true, "x", "n", "n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetPasswordOkEnabled(c.encrypted, c.current, c.fresh, c.repeat), c.ok)
            << c.encrypted << " '" << c.current << "' '" << c.fresh << "' '" << c.repeat << "'";

    // A change must be started before it can finish, and input is locked while it runs. A failure
    // opens the dialog for another try through Retry and Start; success is final and keeps input
    // locked.
    ReKeyFlow flow;
    EXPECT_TRUE(flow.AcceptsInput());
    EXPECT_FALSE(flow.Finish(true)) << "nothing runs yet";
    ASSERT_TRUE(flow.Start());
    EXPECT_FALSE(flow.AcceptsInput());
    EXPECT_FALSE(flow.Start()) << "one change at a time";
    ASSERT_TRUE(flow.Finish(false));
    EXPECT_EQ(flow.GetState(), ReKeyFlow::State::Failed);
    EXPECT_TRUE(flow.AcceptsInput());
    ASSERT_TRUE(flow.Retry());
    ASSERT_TRUE(flow.Start());
    ASSERT_TRUE(flow.Finish(true));
    EXPECT_EQ(flow.GetState(), ReKeyFlow::State::Done);
    EXPECT_FALSE(flow.AcceptsInput());
}
