// What the formatting toolbar shows and accepts.

#include "core/rtf/RtfToolbarState.h"

#include <gtest/gtest.h>

using namespace rtf;

// Checks the functions that turn a selection's format into what the toolbar displays, step the
// point size, and parse the size and font boxes. An unset field in the selection means mixed
// values, which the view shows as empty text with a hint.
TEST(RtfToolbarState, UniformAndMixedSelections)
{
    SelectionFormat uniform;
    uniform.face = wxString("Arial");
    uniform.points = 10.5;
    uniform.bold = true;
    uniform.italic = false;
    uniform.underline = true;
    uniform.align = Align::Center;
    const ToolbarView u = ToolbarViewFor(uniform);
    EXPECT_EQ(u.faceText, "Arial");
    EXPECT_EQ(u.faceHint, "");
    EXPECT_EQ(u.sizeText, "10.5");
    EXPECT_EQ(u.sizeHint, "");
    EXPECT_TRUE(u.bold.pressed && !u.bold.mixed);
    EXPECT_TRUE(!u.italic.pressed && !u.italic.mixed);
    EXPECT_TRUE(u.underline.pressed);
    EXPECT_EQ(u.pressedAlign, Align::Center);

    const ToolbarView m = ToolbarViewFor(SelectionFormat{});
    EXPECT_EQ(m.faceText, "");
    EXPECT_EQ(m.faceHint, "Mixed");
    EXPECT_EQ(m.sizeText, "");
    EXPECT_EQ(m.sizeHint, wxString::FromUTF8("\xE2\x80\x94"));
    EXPECT_FALSE(m.growEnabled);
    EXPECT_FALSE(m.shrinkEnabled);
    EXPECT_TRUE(m.bold.mixed && !m.bold.pressed);
    EXPECT_FALSE(m.pressedAlign.has_value());
}

TEST(RtfToolbarState, GrowAndShrinkLimits)
{
    // An empty grown or shrunk means no step that way. Steps are one point and keep the fraction,
    // so 10.5 gives 11.5 and 9.5; growing ends at 100, shrinking at 5.
    struct Case { double points; std::optional<double> grown, shrunk; };
    const Case cases[] = {
        {99, 100, 98}, {100, std::nullopt, 99}, {6, 7, 5}, {5, 6, std::nullopt}, {10.5, 11.5, 9.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrownSize(c.points), c.grown) << c.points;
        EXPECT_EQ(ShrunkSize(c.points), c.shrunk) << c.points;
        SelectionFormat f;
        f.points = c.points;
        EXPECT_EQ(ToolbarViewFor(f).growEnabled, c.grown.has_value()) << c.points;
        EXPECT_EQ(ToolbarViewFor(f).shrinkEnabled, c.shrunk.has_value()) << c.points;
    }
    // A mixed size gives no number to step from.
    EXPECT_FALSE(GrownSize(std::nullopt));
    EXPECT_FALSE(ShrunkSize(std::nullopt));
}

TEST(RtfToolbarState, SizeAndFontBoxText)
{
    // Typed sizes run from 5 to 1638 inclusive, well past the 100 where growing stops.
    // Out-of-range text is refused, not clamped: 4.99 yields nothing. Outer blanks are accepted, a
    // unit suffix is not.
    struct Case { const char* text; std::optional<double> points; };
    const Case cases[] = {
        {"10.5", 10.5}, {" 12 ", 12}, {"5", 5}, {"4.99", std::nullopt}, {"4", std::nullopt},
        {"1638", 1638}, {"1639", std::nullopt}, {"200000000", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"12pt", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSizeBox(c.text), c.points) << c.text;

    EXPECT_FALSE(ParseFontBox(""));
    EXPECT_EQ(*ParseFontBox("Arial"), "Arial");
    const wxString longName = wxString::FromUTF8("Ünïcode Face Name That Goes On And On");
    // The limit counts characters, not UTF-8 bytes, so the accented letters take one place each.
    EXPECT_EQ(*ParseFontBox(longName), longName.Left(31));
    EXPECT_EQ(ParseFontBox(longName)->length(), 31u);

    EXPECT_EQ(FormatPoints(11), "11");
    EXPECT_EQ(FormatPoints(10.5), "10.5");
}
