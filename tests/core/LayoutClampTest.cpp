// Saved window layouts brought back onto the monitors that exist.

#include "core/layout/WindowLayout.h"

#include <gtest/gtest.h>

#include <climits>

// The size is settled first, cut to the monitor's and raised to at least 1x1. Then the position is
// limited against that size: x at most 100 before the right edge (1920 - 100 = 1820), y at most
// 100 above the bottom (1080 - 100 = 980) and not above the top, and at least 200 pixels of the
// width right of the left edge. For a width cut from 3000 to 1920 the smallest x is 200 - 1920 =
// -1720.
TEST(LayoutClamp, OneMonitor)
{
    const std::vector<LayoutRect> screen = {{0, 0, 1920, 1080}};
    struct Case { const char* what; LayoutRect stored, expected; };
    // In the INT_MAX row x + width does not fit in an int, so the edges must not be summed in that
    // type.
    const Case cases[] = {
        {"fits: unchanged", {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"far right", {5000, 10, 800, 600}, {1820, 10, 800, 600}},
        {"above the top", {10, -50, 800, 600}, {10, 0, 800, 600}},
        {"too wide, far right", {5000, 0, 3000, 600}, {1820, 0, 1920, 600}},
        {"too wide, far left", {-5000, 0, 3000, 600}, {-1720, 0, 1920, 600}},
        {"no stored layout, wide: default position kept", {-1, -1, 800, 600}, {-1, 0, 800, 600}},
        {"no stored layout, narrow", {-1, -1, 150, 100}, {50, 0, 150, 100}},
        {"bottom edge", {0, 1070, 800, 600}, {0, 980, 800, 600}},
        {"absurd size", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {1820, 980, 1920, 1080}},
        {"absurd negative", {INT_MIN, INT_MIN, 800, 600}, {-600, 0, 800, 600}},
        {"zero size: one pixel, kept 200 from the left", {10, 10, 0, -5}, {199, 10, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampLayout(c.stored, screen), c.expected) << c.what;
}

TEST(LayoutClamp, TwoMonitors)
{
    // Primary 1920x1080 with a 30-pixel panel at the top; a second monitor
    // of 1280x1024 to its right whose top is 100 pixels lower.
    const std::vector<LayoutRect> two = {{0, 30, 1920, 1050}, {1920, 100, 1280, 1024}};
    struct Case { const char* what; LayoutRect stored, expected; };
    // The window at 1900,0 shares 20x570 pixels with the primary and 780x500 with the second
    // monitor, so the second one's limits apply. The one in the gap touches neither; the primary
    // ends 120 pixels above it, the second starts 1020 to its right.
    const Case cases[] = {
        {"on the second monitor: unchanged", {2000, 200, 800, 600}, {2000, 200, 800, 600}},
        {"mostly on the second: clamped to its top", {1900, 0, 800, 600}, {1900, 100, 800, 600}},
        {"under the primary's panel", {100, 0, 800, 600}, {100, 30, 800, 600}},
        {"past the second's right edge", {5000, 300, 800, 600}, {3100, 300, 800, 600}},
        {"in the gap below the primary: nearest monitor", {100, 1200, 800, 300}, {100, 980, 800, 300}},
        {"taller than the second: cut, top kept", {2000, 150, 800, 2000}, {2000, 150, 800, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampLayout(c.stored, two), c.expected) << c.what;

    // A window saved on a monitor that is gone comes back on the one left.
    const std::vector<LayoutRect> onlyPrimary = {{0, 30, 1920, 1050}};
    // The parentheses around the expected LayoutRect keep its commas from splitting the macro's
    // arguments.
    EXPECT_EQ(ClampLayout({2500, 300, 800, 600}, onlyPrimary), (LayoutRect{1820, 300, 800, 600}));
    // The left limit counts from the monitor's own edge, not from 0: 1920 + 200 - 800 = 1320.
    EXPECT_EQ(ClampLayout({-3000, 300, 800, 600}, {{1920, 0, 1280, 1024}}), (LayoutRect{1320, 300, 800, 600}));
}

TEST(LayoutClamp, NoMonitorsLeaveTheLayout)
{
    EXPECT_EQ(ClampLayout({5000, -50, 3000, 10}, {}), (LayoutRect{5000, -50, 3000, 10}));
    // A monitor without area counts as none, and then not even the size is touched.
    EXPECT_EQ(ClampLayout({5000, -50, 3000, 10}, {{0, 0, 0, 0}}), (LayoutRect{5000, -50, 3000, 10}));
}
