// The search box's choices popup: height cap, above/below, width, clamping
// into the work area, the first selection and the scaled lengths.

#include "core/kit/ChoicesPopupLayout.h"

#include <gtest/gtest.h>

namespace {

// Checks popup placement, the initially selected choice and length scaling against exact expected
// values. The placement cases start from the input built here and replace only the box, the count
// and the widest text, so their expected rectangles also depend on the numbers below.
ChoicesPopupInput Base()
{
    ChoicesPopupInput in;
    in.box = {100, 100, 200, 32};
    in.workArea = {0, 0, 1600, 1000};
    in.count = 5;
    // Five items need 5 * 24 + 4 = 124 px, so the frame counts once, not per side.
    in.itemHeight = 24;
    in.frame = 4;
    in.widestText = 80;
    // A widest text of 300 gives 300 + 56 + 12 = 368; the default 80 gives 148, so the box's 200
    // wins.
    in.textExtra = 56;
    in.scrollBar = 12;
    return in;
}

TEST(ChoicesPopup, Placement)
{
    struct Case
    {
        const char* what;
        KitRect box;
        int count;
        int widest;
        // The flag is true only where the popup goes above. With the box at 480, 488 px remain
        // below and 480 above, so it stays below.
        ChoicesPopupPlace expect;
    } cases[] = {
        {"below, as wide as the box", {100, 100, 200, 32}, 5, 80, {{100, 132, 200, 124}, false}},
        {"40 choices: capped at 4/5 of 1000", {100, 10, 200, 32}, 40, 80, {{100, 42, 200, 800}, false}},
        {"near the bottom: above, where there is more room", {100, 900, 200, 32}, 40, 80, {{100, 100, 200, 800}, true}},
        {"little room both ways: below, cut to the room", {100, 480, 200, 32}, 40, 80, {{100, 512, 200, 488}, false}},
        {"wide choice widens the popup", {100, 100, 200, 32}, 5, 300, {{100, 132, 368, 124}, false}},
        {"near the right edge: moved left", {1500, 100, 90, 32}, 5, 300, {{1600 - 368, 132, 368, 124}, false}},
        {"wider than the work area: its width, at its left", {10, 100, 90, 32}, 5, 3000, {{0, 132, 1600, 124}, false}},
    };
    for (const auto& c : cases) {
        // A fresh input for each case keeps one case's values out of the next.
        ChoicesPopupInput in = Base();
        in.box = c.box;
        in.count = c.count;
        in.widestText = c.widest;
        const auto got = PlaceChoicesPopup(in);
        EXPECT_EQ(got.rect, c.expect.rect) << c.what;
        EXPECT_EQ(got.above, c.expect.above) << c.what;
    }
}

TEST(ChoicesPopup, InitialChoiceAndLengths)
{
    const std::vector<wxString> apps{"firefox", "Kate", "xterm"};
    // Matching ignores case; without a match the first choice is taken, and an empty list gives
    // -1.
    EXPECT_EQ(InitialChoice(apps, "KATE"), 1);
    EXPECT_EQ(InitialChoice(apps, "nothing"), 0);
    EXPECT_EQ(InitialChoice({}, "x"), -1);
    EXPECT_EQ(ChoiceLength(8, 1.0, 1.0), 8);
    EXPECT_EQ(ChoiceLength(24, 1.0, 1.5), 36);
    EXPECT_EQ(ChoiceLength(1, 1.0, 0.75), 1);  // round(0.75) = 1
    EXPECT_EQ(ChoiceLength(2, 1.0, 0.75), 2);  // 1.5 away from zero
    EXPECT_EQ(ChoiceLength(0, 1.0, 1.0), 1);   // never below 1
    EXPECT_EQ(ChoiceLength(30, 1.5, 1.25), 56); // 56.25
}

} // namespace
