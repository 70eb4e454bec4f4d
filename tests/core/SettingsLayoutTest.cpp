// Scrolling a focused child into view and scoped setting titles.

#include "core/kit/SettingsLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsLayout, ScrollUnitsToShow)
{
    struct Case
    {
        int pos, size, client, view, unit, expect;
    } cases[] = {
        {10, 30, 300, 4, 20, 4},    // visible: unchanged
        {290, 30, 300, 4, 20, 5},   // bottom 20 px below: one unit down
        {290, 50, 300, 4, 20, 6},   // 40 px below: two units
        {0, 900, 300, 0, 20, 0},    // taller than the view: its first client height shows already
        {100, 900, 300, 0, 20, 5},  // ...or is brought in
        {-30, 30, 300, 4, 20, 2},   // above: its top shows (floor of -1.5 = -2)
        {-200, 30, 300, 4, 20, 0},  // never before the start
        {290, 30, 300, 4, 0, 4},    // no scrolling along this axis
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollUnitsToShow(c.pos, c.size, c.client, c.view, c.unit), c.expect)
            << c.pos << "+" << c.size << " in " << c.client;
}

TEST(SettingsLayout, ScopedTitles)
{
    EXPECT_EQ(ScopedTitle(2, "Paste on double click"), "Paste on double click (Snippets)");
    EXPECT_EQ(ScopedTitle(1, "Paste on double click"), "Paste on double click (Clipboard history)");
    EXPECT_EQ(ScopedTitle(1, ""), "Clipboard history");
    EXPECT_EQ(ScopedTitle(7, ""), "Clipboard history");
}

} // namespace
