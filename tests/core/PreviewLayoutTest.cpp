// The preview popup's rules with a fixed-pitch measurer: settings bounds,
// header, wrapping and ellipsis, sizes, the layout's heights and placement.

#include "core/history/PreviewLayout.h"

#include <gtest/gtest.h>


namespace {

// 10 px per character makes widths readable in the tables.
const TextWidthFn kTen = [](const wxString& s) { return int(s.length()) * 10; };
// Leaves lengths unscaled, so the expected numbers are plain pixels.
const DipFn kDip = [](int v) { return v; };

std::vector<wxString> Lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

PreviewFonts Fonts()
{
    PreviewFonts f;
    f.footerWidth = [](const wxString& s) { return int(s.length()) * 6; };
    f.footerCharHeight = 11;
    f.bodyWidth = kTen;
    f.bodyCharHeight = 15;
    return f;
}

// Widths stay within 200 to 700, line counts within 3 to 30 and image widths within 200 to 1600,
// the same ranges as the option keys have. The first two rows go past the bounds on both sides,
// and the third is left as it is.
TEST(PreviewLayout, SettingsAreClampedToTheirBounds)
{
    struct Case
    {
        long width, lines, image;
        int eWidth, eLines, eImage;
    } const cases[] = {
        {100, 1, 5000, 200, 3, 1600},
        {900, 50, 100, 700, 30, 200},
        {400, 6, 800, 400, 6, 800},
    };
    for (const Case& c : cases) {
        const PreviewSettings s = ClampPreviewSettings(true, c.width, c.lines, c.image);
        EXPECT_EQ(s.fixedWidth, c.eWidth);
        EXPECT_EQ(s.fixedLines, c.eLines);
        EXPECT_EQ(s.maxImageWidth, c.eImage);
    }
}

TEST(PreviewLayout, HeaderJoinsApplicationAndTitle)
{
    // An application whose title is its own name is shown once. The colon appears only when there
    // are two different parts to join.
    EXPECT_EQ(PreviewHeader("Editor", "Editor"), "Editor");
    EXPECT_EQ(PreviewHeader("Editor", "notes.txt"), "Editor: notes.txt");
    EXPECT_EQ(PreviewHeader("Editor", ""), "Editor");
    EXPECT_EQ(PreviewHeader("", "notes.txt"), "notes.txt");
    EXPECT_EQ(PreviewHeader("", ""), "");
}

// Both sides shrink by one factor, the smaller of the two ratios and at most 1. For 1600x800 in
// 800x800 that is 0.5, giving 800x400. A side that would round to 0 is raised to 1, but a room
// without width or height gives 0x0, which means no image.
TEST(PreviewLayout, FitImageSizeNeverEnlargesAndRoundsHalfAway)
{
    struct Case
    {
        int w, h, maxW, maxH;
        PreviewSize expected;
    } const cases[] = {
        {100, 50, 800, 800, {100, 50}},   // never enlarged
        {1600, 800, 800, 800, {800, 400}},
        {800, 1600, 800, 800, {400, 800}},
        {3, 1, 2, 10, {2, 1}},            // 0.667 rounds to 1
        {5, 3, 2, 10, {2, 1}},            // 1.2 -> 1
        {2000, 1, 100, 100, {100, 1}},    // a side never below 1
        {100, 100, 0, 100, {0, 0}},
        {100, 100, 100, 0, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitImageSize(c.w, c.h, c.maxW, c.maxH), c.expected) << c.w << "x" << c.h;
    // A side of 8000 passes and 8001 does not, and an image with an empty side is refused.
    EXPECT_TRUE(IsPreviewableImageSize(8000, 1));
    EXPECT_FALSE(IsPreviewableImageSize(8001, 10));
    EXPECT_FALSE(IsPreviewableImageSize(20000, 20000));
    EXPECT_FALSE(IsPreviewableImageSize(0, 10));
}

// The three dots take 30 px of the width first. At 60 there is room for three characters, at 40
// for one and at 35 for none. The dots are returned even at 29, where they are wider than the
// limit, so a caller cannot rely on the result fitting.
TEST(PreviewLayout, Ellipsis)
{
    EXPECT_EQ(EllipsizePreviewText("abcdef", 60, kTen), "abcdef");
    EXPECT_EQ(EllipsizePreviewText("abcdefgh", 60, kTen), "abc...");
    EXPECT_EQ(EllipsizePreviewText("abcdefgh", 29, kTen), "...");
    EXPECT_EQ(EllipsizePreviewText("abcdefgh", 35, kTen), "...");
    EXPECT_EQ(EllipsizePreviewText("abcdefgh", 40, kTen), "a...");
}

// A line breaks after a blank, which stays at its end: "aaa bbb " fills 80 px exactly. A word
// wider than the line is cut by characters. When text is left at the line limit, the last line is
// shortened to make room for the dots: at 50 px "bbbb" becomes "bb...". Text that ends exactly at
// the limit gets no dots.
TEST(PreviewLayout, WrappingTable)
{
    struct Case
    {
        const char* name;
        wxString text;
        int width;
        // The most lines that may come back. A limit or a width of 0 gives no lines at all.
        int limit;
        std::vector<wxString> expected;
    } const cases[] = {
        {"empty", "", 100, 5, {}},
        {"no width", "abc", 0, 5, {}},
        {"no lines", "abc", 100, 0, {}},
        {"fits", "one two", 100, 5, Lines({"one two"})},
        {"words wrap", "aaa bbb ccc", 80, 5, Lines({"aaa bbb ", "ccc"})},
        {"long word broken by characters", "abcdefghijkl", 50, 5, Lines({"abcde", "fghij", "kl"})},
        {"one leading blank dropped", "aaaa  bb", 50, 5, Lines({"aaaa ", "bb"})},
        {"long word after a short one", "ab cdefghij", 50, 5, Lines({"ab ", "cdefg", "hij"})},
        {"tabs are four blanks", "a\tb", 100, 5, Lines({"a    b"})},
        {"CR before LF never shows", "one\r\ntwo\r\n", 100, 5, Lines({"one", "two", ""})},
        {"empty paragraphs give empty lines", "a\n\nb", 100, 5, Lines({"a", "", "b"})},
        // A backslash is an ordinary character: it neither joins nor hides a line.
        {"backslash before LF splits", "C:\\dir\\\nnext", 100, 5, Lines({"C:\\dir\\", "next"})},
        {"backslash alone", "\\\n\\", 100, 5, Lines({"\\", "\\"})},
        {"more paragraphs than lines", "1\n2\n3\n4", 100, 2, Lines({"1", "2..."})},
        {"limit reached inside a paragraph", "aaaa bbbb cccc dddd", 50, 2, Lines({"aaaa ", "bb..."})},
        {"limit reached exactly at the end", "aaaa bbbb", 50, 2, Lines({"aaaa ", "bbbb"})},
        {"character pieces cut by the limit", "abcdefghijklmn", 50, 2, Lines({"abcde", "fg..."})},
        {"a character wider than the width", "ab", 5, 3, Lines({"a", "b"})},
    };
    // A line takes at least one character even when that is wider than the width, as the last row
    // shows. Otherwise the wrapping could not move forward.
    for (const Case& c : cases)
        EXPECT_EQ(WrapPreviewText(c.text, c.width, c.limit, kTen), c.expected) << c.name;
    // A body cut before wrapping ends its last line in "..." as well.
    EXPECT_EQ(WrapPreviewText("short", 100, 5, kTen, true), Lines({"short..."}));
}

TEST(PreviewLayout, HugeTextsAreCutBeforeMeasuring)
{
    // One word without blanks or line feeds, so neither word breaks nor a count of paragraphs can
    // bound the work here.
    const wxString huge(wxUniChar('x'), 50u * 1024 * 1024);
    int measured = 0;
    size_t longest = 0;
    // Counts the calls and keeps the longest text measured, since the cost of a real measurer
    // grows with both.
    const TextWidthFn counting = [&](const wxString& s) {
        ++measured;
        longest = std::max(longest, s.length());
        return int(s.length()) * 7;
    };
    PreviewContent content;
    content.body = CutPreviewBody(huge);
    EXPECT_TRUE(content.body.cut);
    PreviewFonts fonts = Fonts();
    fonts.bodyWidth = counting;
    // The defaults are a fixed size with 6 lines, so the layout needs a few hundred of these
    // characters at 7 px each.
    const PreviewSettings settings;
    const PreviewLayout l = LayoutPreview(content, settings, MakePreviewMetrics(settings, kDip), fonts, 0, 0);
    // Stops the test when the count is wrong, since back() on an empty list is undefined.
    ASSERT_EQ(l.measure.lines.size(), 6u);
    EXPECT_TRUE(l.measure.lines.back().EndsWith("..."));
    EXPECT_LT(longest, 4000u) << "no text near the clip's size is measured";
    EXPECT_LT(measured, 500);

    // Many short lines: only the first paragraphs are kept.
    wxString lines;
    for (int i = 0; i < 100000; ++i)
        lines << i << '\n';
    // 31 line feeds remain, which is enough for the 30 lines that the settings allow at most.
    // Keeping fewer could shorten the largest preview.
    const PreviewBody cut = CutPreviewBody(lines);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.text.Freq('\n'), 31);
    // A short text must not be marked as cut, since the mark alone puts "..." at the end of the
    // last line.
    EXPECT_FALSE(CutPreviewBody("a\nb").cut);
}

// In fixed size the popup keeps room for a header, three footer lines and all six body lines, even
// when they are empty. Moving from clip to clip then does not change its height.
TEST(PreviewLayout, FixedSizeTextPreviewKeepsItsFullHeight)
{
    const PreviewSettings settings; // fixed size, 400 wide, 6 lines
    const PreviewMetrics m = MakePreviewMetrics(settings, kDip);
    PreviewContent small;
    small.body = {"one\ntwo", false};
    PreviewContent full;
    full.header = "Editor: notes";
    full.body = {"1\n2\n3\n4\n5\n6\n7\n8", false};
    full.url = "https://example.org/";
    full.labels = "Work";
    full.created = "12:00";
    // The zeros stand for a room that sets no limit.
    const PreviewLayout a = LayoutPreview(small, settings, m, Fonts(), 0, 0);
    const PreviewLayout b = LayoutPreview(full, settings, m, Fonts(), 0, 0);
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(b.width, 400);
    EXPECT_EQ(b.measure.lines.size(), 6u);
    // Both heights come to 210: 20 padding, 39 footer, 35 for the gaps and header with its line,
    // 108 for the body, and 7 and the rest as summed below.
    EXPECT_EQ(a.height, b.height);
    // 2P + 3 footer lines + gaps + header + 6 body lines.
    EXPECT_EQ(b.height, 20 + 3 * 13 + 7 + 10 + 10 + 5 + 11 + 6 * 18);
    EXPECT_TRUE(b.headerShown);
    // Padding 10, header text 11 and a gap of 5 put the line at 26. The content starts 10 px
    // further down, at 36.
    EXPECT_EQ(b.headerSeparatorY, 10 + 11 + 5);
    EXPECT_EQ(b.contentTop, 10 + 26);
    // URL, labels and creation time take a line each. An entry pairs the text with its width, and
    // the URL's 20 characters at 6 px give 120.
    EXPECT_EQ(b.footerLines.size(), 3u);
    // Footer lines keep their own widths for right alignment.
    EXPECT_EQ(b.footerLines[0].second, int(wxString("https://example.org/").length()) * 6);
}

// The popup is as wide as its content plus 20 for the padding: 50 characters give 500 + 20 = 520.
// Text is held between 260 and 700. An image may be narrower than 260, and it ends at its own
// limit of 800 + 20.
TEST(PreviewLayout, WidthsOfFreeAndImagePreviews)
{
    PreviewSettings free;
    free.fixedSize = false;
    const PreviewMetrics m = MakePreviewMetrics(free, kDip);
    struct Case
    {
        const char* name;
        wxString body;
        int imageW, imageH;
        // The width available, where 0 means no limit. With 300 the image gets 300 - 20 = 280 and
        // its height follows in proportion, 300 * 280 / 3000 = 28.
        int aw;
        int width;
        PreviewSize image;
    } const cases[] = {
        {"short text: the minimum width", "hi", 0, 0, 0, 260, {}},
        {"text as wide as it is", wxString('x', 50), 0, 0, 0, 520, {}},
        {"long text: at most 700", wxString('x', 200), 0, 0, 0, 700, {}},
        {"small image: as wide as the image", "", 100, 50, 0, 120, {100, 50}},
        {"wide image: up to the image limit", "", 3000, 300, 0, 820, {800, 80}},
        {"the room wins", "", 3000, 300, 300, 300, {280, 28}},
    };
    for (const Case& c : cases) {
        PreviewContent content;
        content.body = {c.body, false};
        content.imageWidth = c.imageW;
        content.imageHeight = c.imageH;
        const PreviewMeasure r = MeasurePreview(content, free, m, Fonts(), c.aw, 0);
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.image, c.image) << c.name;
    }
}

// One row of the placement table. The anchor's first number is where the popup's right edge goes
// when it is placed on the left: 998 - 400 = 598.
struct PlaceCase
{
    const char* name;
    KitPoint point;
    PreviewAnchor anchor;
    bool image;
    PreviewSize natural; // the popup's size for any room
    KitPoint expected;
    bool overList;
};

// Tries right of the window, then left of it, then pushes the popup back inside. A margin of 10 is
// kept to the work area, so a 400 px popup starts at 1280 - 10 - 400 = 870 at the latest, and one
// 300 px high at 490. Only an image goes over the list when neither side has room.
TEST(PreviewLayout, PlacementTable)
{
    const KitRect work{0, 0, 1280, 800};
    // Main window from x 300 to 700; the list's text area inside it.
    const PreviewAnchor beside{298, {310, 100, 380, 500}, true};
    // The list's text area ends at 30 + 1220 = 1250, which leaves hardly any room on either side.
    // Half of 1220 would be 610, so the cap of 320 applies. The 150 px image then starts at 1250 -
    // 150 = 1100.
    const PreviewAnchor wideWindow{20, {30, 100, 1220, 600}, true};
    const PlaceCase cases[] = {
        {"right of the main window", {701, 50}, beside, false, {400, 300}, {701, 50}, false},
        {"left when it does not fit right", {1001, 50}, {998, {1010, 100, 200, 500}, true}, false, {400, 300},
         {598, 50}, false},
        {"pushed to the right edge when neither side fits", {701, 50}, {350, {360, 100, 300, 500}, true}, false,
         {600, 300}, {670, 50}, false},
        {"kept inside the bottom", {701, 700}, beside, false, {400, 300}, {701, 490}, false},
        {"at a point", {1200, 20}, {}, false, {400, 300}, {870, 20}, false},
        {"never left of the work area", {-50, -50}, {}, false, {400, 300}, {10, 10}, false},
        {"image beside the list with room", {701, 50}, beside, true, {400, 300}, {701, 50}, false},
        {"image without room goes over the list", {1251, 50}, wideWindow, true, {150, 100}, {1100, 100}, true},
    };
    for (const PlaceCase& c : cases) {
        int lastAw = 0;
        PreviewPlaceInput in;
        in.point = c.point;
        in.anchor = c.anchor;
        in.workArea = work;
        in.imageValid = c.image;
        in.dip = kDip;
        // Stands in for the real layout: never wider than the room it is given. It keeps the width
        // of the last call, which shows the room that was finally chosen.
        in.layoutFor = [&](int aw, int) {
            lastAw = aw;
            return PreviewSize{std::min(c.natural.width, aw), c.natural.height};
        };
        // Must agree with layoutFor, or the side would be chosen for one width and the popup laid
        // out with another.
        in.measureWidth = [&](int aw, int) { return std::min(c.natural.width, aw); };
        const PreviewPlaceResult r = PlacePreview(in);
        EXPECT_EQ(r.position, c.expected) << c.name;
        EXPECT_EQ(r.overList, c.overList) << c.name;
        if (c.overList) {
            // Half the text area, at most 320, right-aligned to it.
            EXPECT_EQ(lastAw, 320) << c.name;
            EXPECT_EQ(r.position.x + r.size.width, 1250) << c.name;
        }
    }
}

// The cap of 320 is not reached here: half of 300 is 150. The popup ends at the list's right edge,
// 100 + 300 = 400, so it starts at 250, level with the top of the list at 200.
TEST(PreviewLayout, ImageOverANarrowListTakesHalfItsWidth)
{
    PreviewPlaceInput in;
    in.point = {1251, 50};
    in.anchor = {20, {100, 200, 300, 400}, true};
    in.workArea = {0, 0, 1280, 800};
    in.imageValid = true;
    in.dip = kDip;
    // The room passed to the last layout call. Its height is that of the list's text area, 400,
    // and not of the work area.
    int aw = 0, ah = 0;
    in.layoutFor = [&](int w, int h) {
        aw = w;
        ah = h;
        // Takes the full width offered, so the position follows from the room alone.
        return PreviewSize{w, 100};
    };
    in.measureWidth = [](int w, int) { return w; };
    const PreviewPlaceResult r = PlacePreview(in);
    EXPECT_TRUE(r.overList);
    EXPECT_EQ(aw, 150);
    EXPECT_EQ(ah, 400);
    EXPECT_EQ(r.position, (KitPoint{250, 200}));
}

} // namespace
