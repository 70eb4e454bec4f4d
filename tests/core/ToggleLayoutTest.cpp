// Toggle switch geometry, label wrapping and state colours, with a
// fixed-pitch measurer and scales 1.0 and 1.5.

#include "core/kit/ToggleLayout.h"

#include <gtest/gtest.h>

namespace {

int Mono(const wxString& s) { return int(s.length()) * 10; }
int S1(int v) { return v; }
// Uses the program's own rounding, halves away from zero, so 3 becomes 5 and 1 would become 2.
int S15(int v) { return ScaleLength(v, 1.5); }

TEST(ToggleLayout, TrackAndKnob)
{
    const ToggleParts off = LayoutToggle(300, 48, false, false, S1);
    EXPECT_EQ(off.track, (KitRect{300 - 44 - 5, 12, 44, 24})); // 4 + 1 from the right edge
    // The knob sits 3 inside the track on each side, 24 - 2 x 3 = 18. The label ends 16 before the
    // track, and the focus frame lies 3 outside it.
    EXPECT_EQ(off.knob, (KitRect{251 + 3, 15, 18, 18}));
    EXPECT_EQ(off.label, (KitRect{0, 0, 251 - 16, 48}));
    EXPECT_EQ(off.focus, (KitRect{248, 9, 50, 30}));
    const ToggleParts on = LayoutToggle(300, 48, true, false, S1);
    EXPECT_EQ(on.knob, (KitRect{251 + 44 - 3 - 18, 15, 18, 18}));
    const ToggleParts pressed = LayoutToggle(300, 48, true, true, S1);
    // The pressed knob keeps its centre: the checked one starts at 274, 15 and is 18 wide, so
    // losing 2 moves it by 1 both ways.
    EXPECT_EQ(pressed.knob, (KitRect{275, 16, 16, 16})); // 2 DIP smaller
    const ToggleParts big = LayoutToggle(400, 72, false, false, S15);
    // The margin of 4 scales to 6, but the extra pixel stays 1 at this scale.
    EXPECT_EQ(big.track, (KitRect{400 - 66 - 6 - 1, 18, 66, 36}));
    // The inset is scaled and the knob takes the rest, 26. Scaling 18 directly would give 27.
    EXPECT_EQ(big.knob.width, 36 - 2 * 5); // 4.5 rounds away from zero to 5
}

TEST(ToggleLayout, WrapAndHeights)
{
    // A line may fill the width exactly: "Start with" is 100 px and fits at 100 but not at 90. A
    // word wider than the line stays whole and overflows. Empty text still gives one line.
    struct Case
    {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Start with the system", 300, {"Start with the system"}},
        {"Start with the system", 90, {"Start", "with the", "system"}},
        {"Start with the system", 100, {"Start with", "the system"}},
        {"Unbreakablelongword here", 100, {"Unbreakablelongword", "here"}},
        {"one\ntwo", 300, {"one", "two"}},
        {"", 100, {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& l : WrapWords(c.text, c.width, Mono))
            got.push_back(l.utf8_string());
        EXPECT_EQ(got, c.lines) << c.text;
    }
    // 22 characters = 220 px; at width 300 the label gets 228: one line -> 48 minimum
    EXPECT_EQ(ToggleWrappedHeight("Start with the system!", 300, 17, Mono, S1), 48);
    // narrower: the label gets 100 -> three lines of 17 + 20
    EXPECT_EQ(ToggleWrappedHeight("Start with the system!", 172, 17, Mono, S1), 20 + 3 * 17);
    // never narrower than 80 for the label
    EXPECT_EQ(ToggleWrappedHeight("abcdefgh ijklmnop", 10, 17, Mono, S1), 20 + 2 * 17);
    EXPECT_EQ(ToggleWrappedHeight("short", 300, 17, Mono, S15), 72);
    // The text width plus 72, with the text capped at 360: 1000 gives 360 + 72. Both figures
    // scale, so at 1.5 it is 540 + 108.
    EXPECT_EQ(ToggleBestWidth(100, S1), 172);
    EXPECT_EQ(ToggleBestWidth(1000, S1), 432);
    EXPECT_EQ(ToggleBestWidth(1000, S15), 108 + 540);
}

TEST(ToggleLayout, Colours)
{
    for (bool dark : {false, true}) {
        const UiTheme t(dark);
        struct Case
        {
            // Pressed wins over hovered, giving 85 when both are set. Disabled wins over all three
            // other states and shows the border colour at 100.
            bool enabled, checked, pressed, hovered;
            ThemeColour track;
            int lightness;
            ThemeColour knob;
        } cases[] = {
            {true, true, false, false, t.Accent, 100, t.TextOnAccent()},
            {true, false, false, false, t.ToggleOff, 100, t.ToggleKnob},
            {true, true, false, true, t.Accent, 110, t.TextOnAccent()},
            {true, false, false, true, t.ToggleOff, 115, t.ToggleKnob},
            {true, true, true, true, t.Accent, 85, t.TextOnAccent()},
            {false, true, true, true, t.Border, 100, t.SecondaryText},
        };
        for (const auto& c : cases) {
            const ToggleColours got = ToggleColoursFor(t, c.enabled, c.checked, c.pressed, c.hovered);
            EXPECT_EQ(got.track.colour, c.track);
            EXPECT_EQ(got.track.lightness, c.lightness);
            EXPECT_EQ(got.knob, c.knob);
        }
    }
}

} // namespace
