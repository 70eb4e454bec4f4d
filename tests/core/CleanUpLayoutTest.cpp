// The clean-up window's first size, wrap widths and placement after a scale
// change, against the work area.

#include "core/tools/CleanupLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace cleanuplayout;

TEST(CleanUpLayout, FirstSizeAndWrapWidths)
{
    const wxRect wide(0, 0, 1280, 800);
    const wxRect narrow(10, 20, 600, 500);
    const struct
    {
        wxSize best;
        double scale;
        wxRect area;
        wxSize expected;
    } sizes[] = {
        {{500, 400}, 1.0, wide, {650, 650}},
        {{900, 700}, 1.0, wide, {900, 700}},
        // As tall as the screen allows: the frame 12 px from its top and
        // bottom (8 and what the toolkit's guess of the frame may miss).
        {{500, 400}, 1.5, wide, {975, 776}},
        {{500, 400}, 1.5, wxRect(0, 0, 1366, 768), {975, 744}},
        {{500, 400}, 1.5, wxRect(0, 0, 1920, 1080), {975, 975}},
        {{500, 400}, 1.0, narrow, {576, 476}},
        {{2000, 2000}, 1.0, wide, {1256, 776}},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(FirstSize(c.best, c.scale, c.area), c.expected) << c.best.x << "x" << c.best.y << " @" << c.scale;

    EXPECT_EQ(WrapWidth(true, 1.0, wide), 440);
    EXPECT_EQ(WrapWidth(false, 1.0, wide), 570);
    EXPECT_EQ(WrapWidth(false, 2.0, wide), 1140);
    EXPECT_EQ(WrapWidth(false, 2.0, narrow), 520);
    EXPECT_EQ(WrapWidth(false, 1.0, wxRect(0, 0, 150, 100)), 100);
}

TEST(CleanUpLayout, RescaleKeepsTheWindowInsideTheWorkArea)
{
    const wxRect area(0, 30, 1280, 770);
    // Larger: the size follows the ratio, the window moves back inside.
    Placement p = Rescale({600, 500}, {700, 650}, {900, 100}, 1.0, 1.5, area);
    EXPECT_EQ(p.minSize, wxSize(975, 746));
    EXPECT_EQ(p.size, wxSize(1050, 746));
    EXPECT_EQ(p.position, wxPoint(218, 42));
    // Back to 1.0 from 1.5: the size shrinks by the ratio, never below the minimum.
    p = Rescale({600, 500}, {1050, 746}, {218, 42}, 1.5, 1.0, area);
    EXPECT_EQ(p.minSize, wxSize(650, 650));
    EXPECT_EQ(p.size, wxSize(700, 650));
    EXPECT_EQ(p.position, wxPoint(218, 42));
    // Left of the area: moved to the margin inside its left edge.
    p = Rescale({600, 500}, {700, 650}, {-50, 0}, 1.0, 1.0, area);
    EXPECT_EQ(p.position, wxPoint(12, 42));
}

} // namespace
