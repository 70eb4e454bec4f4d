// Where a window opens on its work area: its frame kept 8 px inside on
// every side, as large as its contents ask where there is room, wider where
// that makes it shorter.

#include "core/layout/WindowFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A laptop screen with no panel, and one with a panel at the top.
const LayoutRect kLaptop{0, 0, 1366, 768};
const LayoutRect kPanelled{0, 30, 1366, 738};

} // namespace

TEST(WindowFit, PlaceFrame)
{
    struct Case
    {
        const char* what;
        LayoutRect now;
        LayoutSize needed;
        LayoutRect area, expected;
    };
    const Case cases[] = {
        {"fits and needs no more: unchanged", {100, 50, 400, 300}, {300, 200}, kLaptop, {100, 50, 400, 300}},
        {"grown about its centre", {400, 200, 400, 300}, {500, 400}, kLaptop, {350, 150, 500, 400}},
        // The password dialog at 150 %: its contents ask more than the screen.
        {"taller than the screen: the room's height, 8 px from top and bottom", {465, 12, 436, 768}, {436, 900},
         kLaptop, {465, 8, 436, 752}},
        {"as tall as the screen, made so by its own code: shrunk to the room", {196, 0, 973, 768}, {973, 700},
         kLaptop, {196, 8, 973, 752}},
        {"wider than the screen", {0, 100, 400, 300}, {1500, 300}, kLaptop, {8, 100, 1350, 300}},
        {"past the right edge: moved in", {1200, 100, 400, 300}, {0, 0}, kLaptop, {958, 100, 400, 300}},
        {"touching the bottom: moved up by the margin", {100, 468, 400, 300}, {0, 0}, kLaptop, {100, 460, 400, 300}},
        {"at the top left: moved in by the margin", {0, 0, 400, 300}, {0, 0}, kLaptop, {8, 8, 400, 300}},
        {"touching the left edge only: moved right", {0, 100, 400, 300}, {0, 0}, kLaptop, {8, 100, 400, 300}},
        {"8 px from the left and top: stays", {8, 8, 400, 300}, {0, 0}, kLaptop, {8, 8, 400, 300}},
        {"under a top panel: moved below it", {100, 0, 400, 300}, {0, 0}, kPanelled, {100, 38, 400, 300}},
        {"taller than a panelled screen", {100, 30, 400, 738}, {400, 800}, kPanelled, {100, 38, 400, 722}},
        {"an area smaller than the margins: one pixel", {0, 0, 400, 300}, {0, 0}, {0, 0, 10, 10}, {4, 4, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceFrame(c.now, c.needed, c.area), c.expected) << c.what;
}

TEST(WindowFit, FrameFitsArea)
{
    struct Case
    {
        const char* what;
        LayoutRect frame;
        bool fits;
    };
    const Case cases[] = {
        {"inside with the margin", {100, 100, 400, 300}, true},
        {"at the top left corner", {0, 0, 400, 300}, false},
        {"8 px from the left and top", {8, 8, 400, 300}, true},
        {"7 px from the left", {7, 100, 400, 300}, false},
        {"7 px from the top", {100, 7, 400, 300}, false},
        {"8 px from the right and bottom", {958, 460, 400, 300}, true},
        {"7 px from the right", {959, 100, 400, 300}, false},
        {"7 px from the bottom", {100, 461, 400, 300}, false},
        {"as tall as the screen (the password dialog at 150 %)", {465, 0, 436, 768}, false},
        {"left of the screen", {-1, 100, 400, 300}, false},
        {"above the screen", {100, -1, 400, 300}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameFitsArea(c.frame, kLaptop), c.fits) << c.what;
}

// A text of 2400 px in lines of the given width at 30 px a line, under a
// 300 px block: a dialog whose warning wraps.
int WrappedHeight(int width)
{
    const int lines = (2400 + width - 1) / width;
    return 300 + 30 * lines;
}

TEST(WindowFit, WidthForHeight)
{
    struct Case
    {
        const char* what;
        int least, most, height, expected;
    };
    const Case cases[] = {
        {"fits as it is", 400, 1350, 800, 400},
        // 400 px: 6 lines, 480 px; 300 + 30 x 4 = 420 needs 600 px.
        {"wider until it fits", 400, 1350, 420, 600},
        {"the least width that fits, within 4 px", 400, 1350, 390, 800},
        {"never fits: as wide as allowed", 400, 1350, 300, 1350},
        {"no room to widen", 400, 400, 300, 400},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        const int w = WidthForHeight(c.least, c.most, c.height, [&](int width) {
            asked.push_back(width);
            return WrappedHeight(width);
        });
        if (c.expected == c.least || c.expected == c.most)
            EXPECT_EQ(w, c.expected) << c.what;
        else {
            EXPECT_LE(WrappedHeight(w), c.height) << c.what;
            EXPECT_GE(w, c.expected) << c.what;
            EXPECT_LE(w, c.expected + 4) << c.what;
        }
        EXPECT_LE(asked.size(), 12u) << c.what;
    }
}
