// The history tab's clip commands without a window: the addresses a browser
// is given, the proposed file names, the statistics text, the swaps of a
// move, the multiple-pasting settings, the clip menu's labels and the label
// menus' short texts.

#include "core/history/ClipCommands.h"
#include "core/history/ClipMenuModel.h"
#include "core/snippets/ClipSnippets.h"
#include "core/history/LabelList.h"
#include "core/history/MultiPasteSettings.h"
#include "support/ProgramSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipCommands, OnlyWebAddressesGoToTheBrowser)
{
    struct Case
    {
        const char* url;
        bool opens;
    } const cases[] = {
        {"https://example.org/page?q=1#top", true},
        {"http://example.org", true},
        {"ftp://files.example.org/pub/a.txt", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"/home/user/notes.txt", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"smb://server/share", false},
        {"http:relative", false},
        {"https://", false},
        {"https://example.org/a b", false},
        {"https://example.org/\ttab", false},
        {"https://example.org/\nnext", false},
        {"-https://example.org", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipcmd::IsWebAddress(wxString::FromUTF8(c.url)), c.opens) << c.url;
}

// Words are split at white space and the first that is an address wins, so the second address and
// the line break in the two-line case are ignored. Otherwise the whole text replaces
// {SelectedText}, encoded byte by byte from its UTF-8 form: "+" becomes %2B, a blank %20 and the
// two bytes of "é" %C3%A9. Blank text opens nothing.
TEST(ClipCommands, OpenInBrowserTakesTheFirstWebWordElseSearches)
{
    const wxString search = "https://search.example.org/search?q={SelectedText}";
    struct Case
    {
        const char* text;
        const char* opens;
    } const cases[] = {
        {"see https://example.org/x for more", "https://example.org/x"},
        {"  ftp://a.example.org/f\r\nand http://b.example.org  ", "ftp://a.example.org/f"},
        {"a+b c", "https://search.example.org/search?q=a%2Bb%20c"},
        // A scheme written differently is no address word: the text is searched.
        {"HTTP://example.org", "https://search.example.org/search?q=HTTP%3A%2F%2Fexample.org"},
        {"file:///etc/passwd", "https://search.example.org/search?q=file%3A%2F%2F%2Fetc%2Fpasswd"},
        {"caf\xC3\xA9 & tea", "https://search.example.org/search?q=caf%C3%A9%20%26%20tea"},
        {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipcmd::BrowserTarget(wxString::FromUTF8(c.text), search), wxString::FromUTF8(c.opens)) << c.text;
    // A search address that is not a web address opens nothing.
    EXPECT_EQ(clipcmd::BrowserTarget("words", "file:///tmp/{SelectedText}"), "");
    // A search address without the {SelectedText} placeholder has no place for the words, so it
    // gives nothing instead of a page that ignores them.
    EXPECT_EQ(clipcmd::BrowserTarget("words", "https://search.example.org/"), "");
}

// The name is the id, a dot and the cleaned title. Separators, colons, question marks and control
// characters become "_", the title keeps at most 20 characters, and dots and blanks at its end go.
// "a/b:c." turns into "a_b_c." and then "a_b_c", so id 42 gives "42.a_b_c". If nothing is left of
// the title, as with "..", the id stands alone without a dot.
TEST(ClipCommands, ProposedFileNamesStayOneNameInTheFolder)
{
    struct Case
    {
        int id;
        // Titles are wxString here, not char pointers, because one case holds a NUL in its middle
        // that would end a C string.
        wxString title;
        wxString name;
    } const cases[] = {
        {42, "a/b:c.", "42.a_b_c"},
        {7, "Report: Q3?", "7.Report_ Q3_"},
        {12, "", "12"},
        {3, "..", "3"},
        {3, ".....", "3"},
        {5, "../../etc/passwd", "5..._.._etc_passwd"},
        {6, wxString("a\0b", 3) + "\x01\x1f", "6.a_b__"},
        {8, wxString('x', 4000), "8." + wxString('x', 20)},
        {9, "line one\nline two", "9.line one_line two"},
        {10, "ends with blanks .  ", "10.ends with blanks"},
        {11, "\\\\server\\share", "11.__server_share"},
    };
    for (const Case& c : cases) {
        const wxString name = clipcmd::ProposedFileName(c.id, c.title);
        EXPECT_EQ(name, c.name) << c.title.Left(40);
        // These checks hold for each case whatever its expected name, so a wrong entry in the
        // table cannot let a path separator or a folder reference through.
        EXPECT_EQ(name.find('/'), wxString::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
}

// The save dialog's name ends in the extension of the first file type, so
// that what stands before its last dot is the whole name.
TEST(ClipCommands, ProposedSaveNamesEndInTheirExtension)
{
    struct Case
    {
        int id;
        wxString title;
        const char* extension;
        wxString name;
    } const cases[] = {
        {23, wxString::FromUTF8("Notiz 12 für Müller"), ".txt", wxString::FromUTF8("23.Notiz 12 für Müller.txt")},
        {4, "v1.2.3 release notes", ".txt", "4.v1.2.3 release notes.txt"},
        {5, "Image 64 x 48", ".png", "5.Image 64 x 48.png"},
        {6, "", ".txt", "6.txt"},
        {7, "readme.TXT", ".txt", "7.readme.TXT"},
        {8, "a/b:c.", ".txt", "8.a_b_c.txt"},
        {9, wxString('x', 4000), ".txt", "9." + wxString('x', 20) + ".txt"},
        {10, "no type", "", "10.no type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.Left(40).utf8_string());
        EXPECT_EQ(clipcmd::ProposedSaveName(c.id, c.title, c.extension), c.name);
    }
}

// A name saved with a file type chosen in the dialog gets that type's
// extension unless it already ends in one the dialog offers.
TEST(ClipCommands, SavedNamesGetTheChosenFiltersExtension)
{
    const wxString text = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    const wxString pictures = "PNG picture (*.png)|*.png|BMP picture (*.bmp)|*.bmp|JPEG picture (*.jpg)|*.jpg";
    const struct
    {
        const char* what;
        wxString path;
        // A reference suffices because both wildcard strings are declared before the table and
        // outlive it.
        const wxString& wildcard;
        int filter;
        wxString saved;
    } cases[] = {
        {"the proposed name", "/d/42.Report_ Q3_", text, 0, "/d/42.Report_ Q3_.txt"},
        {"no dot at all", "/d/notes", text, 0, "/d/notes.txt"},
        {"already .txt", "/d/notes.txt", text, 0, "/d/notes.txt"},
        {"already .TXT", "/d/NOTES.TXT", text, 0, "/d/NOTES.TXT"},
        {"all files", "/d/notes", text, 1, "/d/notes"},
        {"a folder with a dot", "/d.x/notes", text, 0, "/d.x/notes.txt"},
        {"png chosen", "/d/7.photo", pictures, 0, "/d/7.photo.png"},
        {"bmp chosen", "/d/7.photo", pictures, 1, "/d/7.photo.bmp"},
        {"a picture type typed", "/d/7.photo.jpg", pictures, 0, "/d/7.photo.jpg"},
        {"only a dot and the extension", "/d/.txt", text, 0, "/d/.txt.txt"},
        {"no filter chosen", "/d/notes", text, -1, "/d/notes"},
        {"a filter past the list", "/d/notes", text, 5, "/d/notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipcmd::WithFilterExtension(c.path, c.wildcard, c.filter), c.saved) << c.what;
}

// The counts end in an empty line, and the format part is added only when there are formats. The
// size in its heading is the sum over the formats, so adding one of 40 to one of 12 gives 52, and
// the wording changes from singular to plural.
TEST(ClipCommands, StatisticsText)
{
    clipcmd::Statistics s;
    s.inDatabase = 1200;
    s.forFilter = 30;
    s.inList = 30;
    s.selected = 2;
    const std::string counts = "Number of clips in the database -  1200\nFor current filter -  30\n"
                               "In the list -  30\nSelected -  2\n\n";
    EXPECT_EQ(clipcmd::StatisticsText(s), counts) << "a clip deleted meanwhile lists no formats";
    s.formats = {{12, 13, "CF_UNICODETEXT"}};
    EXPECT_EQ(clipcmd::StatisticsText(s), counts + "There is 1 format in current clip, summary data size is 12\n"
                                                   " size: 12, format: 13, name: CF_UNICODETEXT");
    // The list grows on the same object, so the counts must come out unchanged before the new
    // format part.
    s.formats.push_back({40, 49161, "HTML Format"});
    EXPECT_EQ(clipcmd::StatisticsText(s), counts + "There are 2 formats in current clip, summary data size is 52\n"
                                                   " size: 12, format: 13, name: CF_UNICODETEXT\n"
                                                   " size: 40, format: 49161, name: HTML Format");
}

// The order of the selection does not matter; the swaps go from the row nearest the target edge.
// For rows 1, 2, 3 going down, 3-4, 2-3 and 1-2 bring the former row 4 above the block and keep
// the three in order. Starting with 1-2 would carry the same row along in the next swap. If one
// selected row is already at the edge, nothing moves, not even the others.
TEST(ClipCommands, MoveSwapsKeepTheBlockTogether)
{
    using Swaps = std::vector<std::pair<size_t, size_t>>;
    struct Case
    {
        const char* what;
        std::vector<size_t> selected;
        bool down;
        Swaps swaps;
    } const cases[] = {
        {"three adjacent down", {3, 1, 2}, true, {{3, 4}, {2, 3}, {1, 2}}},
        {"three adjacent up", {2, 3, 1}, false, {{1, 0}, {2, 1}, {3, 2}}},
        {"apart down", {0, 2}, true, {{2, 3}, {0, 1}}},
        {"last row down", {1, 4}, true, {}},
        {"first row up", {0, 3}, false, {}},
        {"nothing", {}, true, {}},
        {"beyond the list", {9}, false, {}},
    };
    // The list has five rows, so 4 is the last valid row and a selection of 9 yields no swaps.
    for (const Case& c : cases)
        EXPECT_EQ(clipcmd::MoveSwaps(c.selected, 5, c.down), c.swaps) << c.what;
}

TEST(MultiPasteSettingsTest, DefaultsRoundTripAndSeparators)
{
    // The empty text gives a configuration without entries, so the first Load shows the defaults.
    // The reference below is valid only as long as settings holds the object.
    const auto settings = testsupport::SettingsFromText("");
    wxConfigBase& config = *settings;
    MultiPasteSettings s;
    s.Load(config);
    EXPECT_TRUE(s.asPlainText);
    EXPECT_FALSE(s.isReverse);
    EXPECT_TRUE(s.isTexts && s.isImages && s.isFiles);
    EXPECT_EQ(s.separatorType, 0);

    // The values set here differ from the defaults, so a setting that Save or Load forgot would
    // show up in the second object.
    s.asPlainText = false;
    s.isReverse = true;
    s.isImages = false;
    s.separator = "--\nnext";
    s.separatorType = 3;
    s.Save(config);
    // The configuration keeps the line feed as typed.
    EXPECT_EQ(config.Read("/Options/MultiplePastingDLG/Separator", ""), "--\nnext");
    MultiPasteSettings back;
    back.Load(config);
    EXPECT_FALSE(back.asPlainText);
    EXPECT_TRUE(back.isReverse);
    EXPECT_FALSE(back.isImages);
    EXPECT_EQ(back.separatorType, 3);
    // Both modes use it with CR LF.
    EXPECT_EQ(back.Control().separator, "--\r\nnext");
    EXPECT_EQ(back.Join().separator, "--\r\nnext");
    EXPECT_FALSE(back.Join().images) << "pictures never join a text";

    // Types 0 to 2 stand for fixed separators and ignore the typed text, which only type 3 uses.
    // SeparatorText still names them, but the separator from Control is empty.
    const char* expected[] = {"\r\n", "\r\n\r\n", "\t"};
    for (int t = 0; t < 3; ++t) {
        back.separatorType = t;
        EXPECT_EQ(back.SeparatorText(), expected[t]);
        EXPECT_EQ(back.Control().separator, "") << "keys, not text, separate the clips";
    }
    // A stored type outside 0 to 3 falls back to 0 on loading, so a damaged entry cannot select a
    // separator that does not exist.
    config.Write("/Options/MultiplePastingDLG/SeparatorType", 9L);
    back.Load(config);
    EXPECT_EQ(back.separatorType, 0);
}

TEST(ClipMenuModel, LabelsHelpTextsAndPlacement)
{
    // Each character is the access key of the item at its position: 0 gets "1", 9 gets "0" and 10
    // gets "Q". The list has 30 characters, so position 30 is the first without a key and its
    // label stands alone.
    const wxString list = "1234567890QWERTYUIOPSFGHJKLXBM";
    EXPECT_EQ(clipmenu::ItemLabel("first", 0, list), "(&1)  first");
    EXPECT_EQ(clipmenu::ItemLabel("tenth", 9, list), "(&0)  tenth");
    EXPECT_EQ(clipmenu::ItemLabel("eleventh", 10, list), "(&Q)  eleventh");
    EXPECT_EQ(clipmenu::ItemLabel("beyond", 30, list), "beyond");
    // A single "&" would mark an access key and a tab would start the shortcut column of a menu
    // item, so the first is doubled and the second becomes a blank.
    EXPECT_EQ(clipmenu::ItemLabel("R&D\tnotes", 1, list), "(&2)  R&&D notes");
    const wxString longTitle = clipmenu::ItemLabel(wxString('y', 500), 40, list);
    EXPECT_EQ(longTitle.length(), clipmenu::kMaxLabelLength + 1);

    // The help text carries an item's identity, so what ClipHelp and SnippetHelp write must come
    // back from ParseHelp. A snippet is "S", its group, "-" and its id; a plain positive number is
    // a clip. Zero, a negative number or a missing or non-numeric id gives None.
    EXPECT_EQ(clipmenu::ParseHelp(clipmenu::ClipHelp(42)).clipId, 42);
    const clipmenu::Choice snippet = clipmenu::ParseHelp(clipmenu::SnippetHelp("/Tab/2", 15));
    EXPECT_EQ(clipmenu::SnippetHelp("/Tab/2", 15), "S/Tab/2-15");
    EXPECT_EQ(snippet.kind, clipmenu::Choice::Snippet);
    EXPECT_EQ(snippet.group, "/Tab/2");
    EXPECT_EQ(snippet.snippetId, 15);
    for (const char* bad : {"", "S", "S/Tab/2", "S-", "x12", "0", "-3", "S/Tab/1-x"})
        EXPECT_EQ(clipmenu::ParseHelp(bad).kind, clipmenu::Choice::None) << bad;

    EXPECT_TRUE(clipmenu::PopupPlacement(0, 400).centreOnScreen);
    EXPECT_TRUE(clipmenu::PopupPlacement(1, 30).centreOnScreen) << "too near the top edge";
    // The limit lies between 30 and 31: at 30 the menu is still centred, at 31 it gets a position
    // of its own.
    const clipmenu::Placement near = clipmenu::PopupPlacement(1, 31);
    EXPECT_FALSE(near.centreOnScreen);
    EXPECT_EQ(near.y, 20);

    EXPECT_EQ(clipmenu::PreselectDownPresses(2, 5), 2) << "the clip before the newest";
    EXPECT_EQ(clipmenu::PreselectDownPresses(1, 5), 1) << "snippets on top";
    // The number of presses is capped by the second argument: 2 wanted with 1 available gives 1,
    // and with 0 available no key is pressed.
    EXPECT_EQ(clipmenu::PreselectDownPresses(2, 1), 1);
    EXPECT_EQ(clipmenu::PreselectDownPresses(2, 0), 0);
}

TEST(LabelMenus, LongLabelsAreShortInMenusAndWholeByTheirIds)
{
    const wxString longLabel = wxString('L', 290);
    // The stored form has a comma before, between and after the labels. Split at the commas, the
    // field before the first one is empty, so "Work" is field 1 and the long label field 2, the
    // index added to kRemoveFirst below.
    const wxString stored = ",Work," + longLabel + ",R&D,";
    const std::vector<labels::LabelItems> items = labels::MenuItems(stored);
    ASSERT_EQ(items.size(), 3u);
    // The part after the tab is the shortcut, which does not count towards the label's length. The
    // allowance of 6 is for what surrounds the shortened label.
    for (const wxString& text : {items[1].labelMenuText, items[1].viewMenuText, items[1].starMenuText})
        EXPECT_LE(text.BeforeFirst('\t').length(), labels::kMenuLabelChars + 6) << text.Left(60);
    EXPECT_TRUE(items[1].labelMenuText.EndsWith("\tAlt+5"));
    EXPECT_EQ(labels::LabelForId(stored, items[1].giveId), longLabel);
    EXPECT_EQ(labels::LabelForId(stored, items[1].viewId), longLabel);
    // The id leads back to the stored label, not to the text shown in the menu, so "R&D" comes
    // back with its single "&". An id past the last label or one that is no label id gives an
    // empty string.
    EXPECT_EQ(labels::LabelForId(stored, items[2].giveId), "R&D");
    EXPECT_EQ(labels::LabelForId(stored, labels::kRemoveFirst + 2), longLabel) << "field index";
    EXPECT_EQ(labels::LabelForId(stored, labels::kGiveFirst + 7), "");
    EXPECT_EQ(labels::LabelForId(stored, labels::kManage), "");
}

TEST(ClipSnippetsText, RtfIsReadUpToItsLengthAndTextBecomesRtf)
{
    // A brace list of characters gets no closing zero, unlike a string literal, so only the length
    // passed along marks the end.
    const char bytes[] = {'{', '\\', 'r', 't', 'f', '1', ' ', 'x', '}'};
    // No terminating zero in the stored bytes: nothing past them is read.
    EXPECT_EQ(clipsnippets::RtfBytesAsText(bytes, sizeof bytes), "{\\rtf1 x}");
    // A zero within the length ends the text early, so the two "z" after it are left out.
    const char withZero[] = {'{', '}', '\0', 'z', 'z'};
    EXPECT_EQ(clipsnippets::RtfBytesAsText(withZero, sizeof withZero), "{}");
    // A null pointer gives an empty text even though the length claims 4 bytes, so the pointer is
    // checked apart from the length.
    EXPECT_EQ(clipsnippets::RtfBytesAsText(nullptr, 4), "");
    const wxString rtf = clipsnippets::PlainTextAsRtf("first line\r\nsecond");
    EXPECT_TRUE(rtf.StartsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.Contains("first line"));
    EXPECT_TRUE(rtf.Contains("second"));
    // The second argument can override the kind asked for: with 5 a requested Text becomes Clip,
    // with 1 the requested Rtf stays.
    EXPECT_EQ(clipsnippets::KindFor(clipsnippets::Text, 5), clipsnippets::Clip) << "an image is a clip snippet";
    EXPECT_EQ(clipsnippets::KindFor(clipsnippets::Rtf, 1), clipsnippets::Rtf);
}

} // namespace
