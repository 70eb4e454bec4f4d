// The combo box's closed field and list width at 96 and 144 DPI.

#include "core/kit/ComboBoxLayout.h"

#include <gtest/gtest.h>

namespace {

int Dip1(int v) { return v; }
// Adding 0.5 before the cast rounds halves up for the sizes used here: 17 * 1.5 = 25.5 becomes 26,
// where a bare cast would give 25.
int Dip15(int v) { return int(v * 1.5 + 0.5); }

TEST(ComboBoxLayout, Geometry)
{
    EXPECT_EQ(ComboBestSize(17, Dip1), (KitRect{0, 0, 160, 32}));
    EXPECT_EQ(ComboBestSize(25, Dip1), (KitRect{0, 0, 160, 37}));
    EXPECT_EQ(ComboBestSize(17, Dip15), (KitRect{0, 0, 240, 48}));

    EXPECT_EQ(ComboTextArea(200, 32, 17, Dip1), (KitRect{10, 7, 154, 17}));
    // The 200 wide field loses 46 to its margins and chevron; 30 - 46 would be negative, so the
    // width stops at 0.
    EXPECT_EQ(ComboTextArea(30, 32, 17, Dip1).width, 0);
    EXPECT_EQ(ComboTextArea(300, 48, 17, Dip15), (KitRect{15, 15, 231, 17}));

    EXPECT_EQ(ComboChevronOrigin(200, 32, 16, 16, Dip1), (KitPoint{174, 8}));
    EXPECT_EQ(ComboChevronOrigin(200, 33, 15, 15, Dip1), (KitPoint{174, 9})); // 174.5 and 9 truncated
    // The chevron is centred in a strip at the right edge that is 36 wide at 96 DPI and 54 here:
    // (54 - 24) / 2 = 15, so x is 261.
    EXPECT_EQ(ComboChevronOrigin(300, 48, 24, 24, Dip15), (KitPoint{300 - 54 + 15, 12}));

    EXPECT_EQ(ComboDropWidth(300, 12, Dip1), 332);
    // A negative last argument adds nothing; otherwise it is added unscaled, 300 + 30 + 12 = 342
    // at 144 DPI.
    EXPECT_EQ(ComboDropWidth(300, -1, Dip1), 320);
    EXPECT_EQ(ComboDropWidth(300, 12, Dip15), 342);
    // The height is capped at 255; smaller values pass unchanged.
    EXPECT_EQ(ComboFieldHeight(300), 255);
    EXPECT_EQ(ComboFieldHeight(40), 40);
}

TEST(ComboBoxLayout, States)
{
    struct Case
    {
        bool hovered, focused, open, enabled;
        bool hover, accent;
    } cases[] = {
        {true, false, false, true, true, false},
        {true, false, true, true, false, true},  // open: no hover shade, accent line
        {false, true, false, true, false, true},
        {true, true, false, false, false, false}, // disabled: neither, even focused
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComboShowsHover(c.hovered, c.enabled, c.open), c.hover);
        EXPECT_EQ(ComboShowsAccent(c.focused, c.open, c.enabled), c.accent);
    }
}

} // namespace
