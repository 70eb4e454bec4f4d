// Icon button states, plate colours and geometry at 96 and 144 DPI.

#include "core/kit/IconButtonRules.h"

#include <gtest/gtest.h>

namespace {

// Calls the button rules directly with literal inputs and needs no window. The geometry rules take
// their scaling as a function, so the two helpers here play a 96 and a 144 DPI display. Sizes are
// expected as literal pixels, colours as whatever the theme itself answers.
int Dip1(int v) { return v; }
int Dip15(int v) { return int(v * 1.5 + 0.5); }

TEST(IconButtonRules, StatesAndFill)
{
    const UiTheme light(false), dark(true);
    // With the first argument false the other three flags are dropped; with it true they pass
    // through in order.
    EXPECT_EQ(ResolveButtonState(false, true, true, true), ButtonState{});
    EXPECT_EQ(ResolveButtonState(true, true, false, true), (ButtonState{true, false, true}));

    // The state's flags are pressed, hovered, focused; pressed wins when hovered is set too.
    struct Case
    {
        const UiTheme* theme;
        ThemeColour background;
        ButtonState state;
        ThemeColour expect;
    } cases[] = {
        // on ControlBackground exactly the theme's Hover and Pressed roles
        {&light, light.ControlBackground, {false, true, false}, light.Hover},
        {&light, light.ControlBackground, {true, true, false}, light.Pressed},
        {&dark, dark.ControlBackground, {false, true, false}, dark.Hover},
        {&dark, dark.ControlBackground, {true, false, false}, dark.Pressed},
        // focus alone does not shade the plate
        {&light, light.ControlBackground, {false, false, true}, light.ControlBackground},
        // another background: the theme's blends of it
        {&light, ThemeColour(200, 100, 50), {false, true, false}, light.StateColour(ThemeColour(200, 100, 50), false)},
        {&light, ThemeColour(200, 100, 50), {true, true, false}, light.StateColour(ThemeColour(200, 100, 50), true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IconButtonFill(*c.theme, c.background, c.state), c.expect);
    // Without this, a StateColour that returned its input would let the two blend rows pass on an
    // unshaded plate.
    EXPECT_NE(light.StateColour(ThemeColour(200, 100, 50), false), ThemeColour(200, 100, 50));
}

TEST(IconButtonRules, Geometry)
{
    EXPECT_EQ(IconButtonBestSize(Dip1), (KitRect{0, 0, 36, 32}));
    EXPECT_EQ(IconButtonBestSize(Dip15), (KitRect{0, 0, 54, 48}));
    EXPECT_EQ(IconButtonFocusRing({0, 0, 36, 32}, Dip1), (KitRect{2, 2, 32, 28}));
    // The inset scales from 2 to 3 and comes off both sides: 54 - 6 = 48.
    EXPECT_EQ(IconButtonFocusRing({0, 0, 54, 48}, Dip15), (KitRect{3, 3, 48, 42}));
    EXPECT_EQ(IconButtonIconOrigin({0, 0, 36, 32}, 16, 16), (KitPoint{10, 8}));
    EXPECT_EQ(IconButtonIconOrigin({0, 0, 35, 31}, 16, 16), (KitPoint{9, 7})); // halves truncated
    // An icon larger than the plate stays centred and overhangs: (10 - 24) / 2 = -7.
    EXPECT_EQ(IconButtonIconOrigin({0, 0, 10, 10}, 24, 24), (KitPoint{-7, -7}));
    EXPECT_EQ(DisabledIconBrightness(ThemeColour(255, 255, 255)), 255);
    EXPECT_EQ(DisabledIconBrightness(ThemeColour(0, 0, 0)), 0);
    EXPECT_EQ(DisabledIconBrightness(ThemeColour(100, 200, 50)), 152); // 152.99.. in doubles, truncated
}

TEST(IconButtonRules, FromDipScaledExamplesAt144Dpi)
{
    EXPECT_EQ(ScaleLength(10, 1.0, 1.5), 15);
    // Rounded after each factor: 10 * 1.25 = 12.5 gives 13, then 13 * 1.5 = 19.5 gives 20. A
    // single rounding of 18.75 would give 19.
    EXPECT_EQ(ScaleLength(10, 1.25, 1.5), 20);
    EXPECT_EQ(ScaleLength(2, 0.75, 1.5), 3);
    EXPECT_EQ(ScaleLength(0, 1.5, 1.5), 0);
    EXPECT_EQ(ScaleLength(-1, 1.0, 1.0), -1);
    EXPECT_EQ(ScaleLength(-5, 0.5, 1.0), -3); // -2.5 away from zero
}

} // namespace
