// Notebook tab geometry at 96 DPI and with a 1.5 DIP factor, and the
// ellipsis cut shared by tabs and tooltips.

#include "core/kit/TabGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each character counts 10 px, the ellipsis included, so the expected cuts can be worked out by
// hand whatever fonts are installed.
int Mono(const wxString& s) { return int(s.length()) * 10; }
int Dip1(int v) { return v; }
// Rounds halves up, which shows in odd values: 3 becomes 4.5 and then 5, while 6 becomes exactly
// 9.
int Dip15(int v) { return int(v * 1.5 + 0.5); }

TEST(TabGeometry, WidthCaps)
{
    struct Case
    {
        int caption, strip;
        DipFn dip;
        int width;
    } cases[] = {
        {50, 1000, Dip1, 82},    // caption + 32
        {300, 1000, Dip1, 240},  // never wider than 240
        {300, 300, Dip1, 220},   // narrow strip: client width - 80
        {300, 100, Dip1, 64},    // ...but never capped below 64
        {10, 100, Dip1, 42},     // a short caption may stay narrower than 64
        {50, 1000, Dip15, 98},   // 50 + 48
        {400, 1000, Dip15, 360}, // 240 DIP
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabWidth(c.caption, c.strip, c.dip), c.width) << c.caption << " in " << c.strip;
}

// The tabs share the strip less 2 px. In 352 px there are 350 to give: the short tab keeps 100 +
// 32 = 132 and the long one, 240 on its own, gets the remaining 218. In 402 px the caption of 20
// keeps 52, and the other two split 348 into 174 each. Seven tabs would get about 57 each, below
// the floor of 64, so their sum may exceed the strip.
TEST(TabGeometry, TabsShareAStripTooNarrowForThem)
{
    struct Case
    {
        const char* what;
        std::vector<int> captions;
        int strip;
        std::vector<int> widths;
    } cases[] = {
        {"room for both: each its own width", {200, 100}, 500, {232, 132}},
        {"one long caption: it gives up what the other needs", {250, 100}, 352, {218, 132}},
        {"both long: they share alike", {300, 300}, 402, {200, 200}},
        {"a short tab keeps its width", {300, 300, 20}, 402, {174, 174, 52}},
        {"too many to fit even at 64: 64 each, the strip scrolls", {300, 300, 300, 300, 300, 300, 300}, 402,
         {64, 64, 64, 64, 64, 64, 64}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabWidths(c.captions, c.strip, Dip1), c.widths) << c.what;
}

TEST(TabGeometry, StripHeightPlatePillAndCaption)
{
    EXPECT_EQ(TabStripHeight(17, Dip1), 44);
    EXPECT_EQ(TabStripHeight(25, Dip1), 49);
    EXPECT_EQ(TabStripHeight(17, Dip15), 66);

    const KitRect tab{10, 0, 100, 44};
    const KitRect plate = TabPlate(tab, Dip1);
    // The plate is inset 3 px at the left and right and 6 px at the top and bottom: 100 - 6 = 94
    // and 44 - 12 = 32.
    EXPECT_EQ(plate, (KitRect{13, 6, 94, 32}));
    // The caption loses another 12 px on both sides of the plate: 13 + 12 = 25 and 94 - 24 = 70.
    EXPECT_EQ(TabCaptionArea(plate, Dip1), (KitRect{25, 6, 70, 32}));
    // round(94 x 0.4) = 38, centred, bottom 1 px above the plate's bottom
    EXPECT_EQ(TabPill(plate, Dip1), (KitRect{13 + 28, 6 + 32 - 1 - 2, 38, 2}));
    // 0.4 of a plate 1 px wide would round to 0, but the pill keeps a width of at least 1.
    EXPECT_EQ(TabPill({0, 0, 1, 10}, Dip1).width, 1);
    EXPECT_EQ(TabPlate({0, 0, 100, 66}, Dip15), (KitRect{5, 9, 90, 48}));
}

TEST(TabGeometry, WindowListButtonOnlyOnOverflow)
{
    // The same 2 px are held back here: widths adding up to 200 fit a strip of 202, and 201
    // already overflow.
    EXPECT_FALSE(TabsOverflow({100, 100}, 202, Dip1));
    EXPECT_TRUE(TabsOverflow({100, 101}, 202, Dip1));
    const KitRect area{0, 1, 400, 44};
    EXPECT_TRUE(WindowListButtonRect(area, false, false, Dip1).IsEmpty());
    // The last flag asks for the button, the one before it moves the button to the left end. On
    // the right it starts at 400 - 28 = 372, and it is centred in the height: 1 + (44 - 28) / 2 =
    // 9.
    EXPECT_EQ(WindowListButtonRect(area, false, true, Dip1), (KitRect{372, 9, 28, 28}));
    EXPECT_EQ(WindowListButtonRect(area, true, true, Dip1), (KitRect{0, 9, 28, 28}));
    // The button's centre is (386, 23). The chevron reaches 5 px to either side of it and 2 px
    // above and below.
    const auto ch = DownChevron({372, 9, 28, 28}, Dip1);
    EXPECT_EQ(ch.left, (KitPoint{381, 21}));
    EXPECT_EQ(ch.bottom, (KitPoint{386, 25}));
    EXPECT_EQ(ch.right, (KitPoint{391, 21}));
}

TEST(Ellipsize, Cases)
{
    struct Case
    {
        const char* text;
        int width;
        const char* out; // "~" stands for U+2026
        // Tells a shortened text from one that was empty to begin with: at width 5 not even the
        // ellipsis fits, so the text is empty but still counts as cut.
        bool cut;
    } cases[] = {
        {"History", 70, "History", false},
        {"History", 69, "Histo~", true}, // "Histor~" would be 70
        {"History", 59, "Hist~", true},
        {"History", 10, "~", true},
        {"History", 5, "", true},
        {"History", 0, "", true},
        {"", 0, "", false},
    };
    for (const auto& c : cases) {
        wxString expect = wxString::FromUTF8(c.out);
        expect.Replace("~", wxString(wxUniChar(0x2026)));
        const auto got = EllipsizeEnd(c.text, c.width, Mono);
        EXPECT_EQ(got.text, expect) << c.text << " in " << c.width;
        EXPECT_EQ(got.cut, c.cut) << c.text << " in " << c.width;
    }
}

} // namespace
