// Tooltip wrapping, sizing, placement and the one-second rest rule, with a
// fixed-pitch text measurer (10 px a character) and injected DIP scales.

#include "core/kit/ToolTipLayout.h"

#include <gtest/gtest.h>

namespace {

int Mono(const wxString& s) { return int(s.length()) * 10; }
int Dip1(int v) { return v; }
int Dip15(int v) { return int(v * 1.5 + 0.5); }

std::vector<std::string> Lines(const std::vector<wxString>& in)
{
    std::vector<std::string> out;
    for (const auto& l : in)
        out.push_back(l.utf8_string());
    return out;
}

TEST(ToolTipWrap, Cases)
{
    struct Case
    {
        const char* text;
        int wrap;
        std::vector<std::string> lines;
        int maxWidth;
    } cases[] = {
        {"short", 400, {"short"}, 50},
        {"one two", 40, {"one", "two"}, 30},
        // no blank: broken inside the word, the last character carries on
        {"abcdefgh", 30, {"abc", "def", "gh"}, 30},
        // two line feeds give an empty middle line
        {"a\n\nb", 400, {"a", "", "b"}, 10},
        {"end\n", 400, {"end", ""}, 30},
        // a carriage return is an ordinary character
        {"a\rb", 400, {"a\rb"}, 30},
        // a leading blank (position 0) does not count as a break
        {" abcd", 30, {" ab", "cd"}, 30},
        {"", 100, {""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = WrapToolTipText(wxString::FromUTF8(c.text), c.wrap, Mono);
        EXPECT_EQ(Lines(got.lines), c.lines);
        EXPECT_EQ(got.maxWidth, c.maxWidth);
    }
}

TEST(ToolTipLayout, SizeAndPlacementAtScales)
{
    const KitRect work{0, 0, 1280, 800};
    struct Case
    {
        KitPoint pointer;
        DipFn dip;
        KitRect expect;
    } cases[] = {
        // 20 DIP below the pointer; 5 chars + 2 x 10 padding; 1 line of 14 + 2 x 8
        {{100, 100}, Dip1, {100, 120, 70, 30}},
        {{100, 100}, Dip15, {100, 130, 50 + 30, 14 + 24}},
        // near the bottom: above the pointer, its bottom 8 DIP above it
        {{100, 790}, Dip1, {100, 790 - 8 - 30, 70, 30}},
        // near the right edge: shifted left to stay 4 DIP inside
        {{1270, 100}, Dip1, {1280 - 4 - 70, 120, 70, 30}},
        {{1270, 100}, Dip15, {1280 - 6 - 80, 130, 80, 38}},
    };
    for (const auto& c : cases) {
        const auto got = LayoutToolTip("hello", c.pointer, work, 12, Mono, c.dip);
        EXPECT_EQ(got.rect, c.expect) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(got.lineHeight, 14);
    }
}

TEST(ToolTipLayout, WrapsAt420AndCutsTallTextWithEllipsis)
{
    // 420 - 2 x 10 = 400 px of text per line
    const wxString longText(wxUniChar('x'), 100);
    auto wide = LayoutToolTip(longText, {0, 0}, {0, 0, 1280, 800}, 12, Mono, Dip1);
    ASSERT_EQ(wide.lines.size(), 3u);
    EXPECT_EQ(wide.lines[0].length(), 40u);
    EXPECT_EQ(wide.rect.width, 420);

    // a work area of 100 px: (92 - 16) / 14 = 5 lines fit
    wxString tall;
    for (int i = 0; i < 20; ++i)
        tall += "ab\n";
    const KitRect small{0, 0, 300, 100};
    auto cut = LayoutToolTip(tall, {10, 10}, small, 12, Mono, Dip1);
    ASSERT_EQ(cut.lines.size(), 5u);
    EXPECT_EQ(cut.lines.back(), wxString("ab") + wxUniChar(0x2026));
    EXPECT_EQ(cut.rect.width, 300 - 8); // content width becomes the wrap width, capped by the area
    EXPECT_EQ(cut.rect.height, 5 * 14 + 16);
    EXPECT_EQ(cut.rect.y, 4); // placed above would leave the area; clamped to the top margin
}

TEST(ToolTipLayout, WorkAreaSmallerThanTipKeepsLeftTopEdge)
{
    auto got = LayoutToolTip("a fairly long tooltip text", {50, 50}, {100, 200, 60, 40}, 12, Mono, Dip1);
    EXPECT_EQ(got.rect.x, 104);
    EXPECT_EQ(got.rect.y, 204);
    EXPECT_EQ(got.rect.width, 52);
    EXPECT_EQ(got.rect.height, 30);
}

TEST(ToolTipTracker, RestsOneSecondAndSuppressesUntilTargetChanges)
{
    using namespace std::chrono_literals;
    ToolTipTracker t;
    const ToolTipTracker::Clock::time_point t0{};
    int a = 0, b = 0;
    const ToolTipTarget onA{&a, -3, "A"};

    EXPECT_FALSE(t.Update({}, t0)) << "no target at the start is no change";
    EXPECT_TRUE(t.Update(onA, t0));
    EXPECT_FALSE(t.IsDue(t0 + 900ms, false));
    // moving within the same target does not restart the wait
    EXPECT_FALSE(t.Update(onA, t0 + 500ms));
    EXPECT_TRUE(t.IsDue(t0 + 1000ms, false));
    EXPECT_FALSE(t.IsDue(t0 + 1500ms, true)) << "already shown";

    t.Suppress(); // a click
    EXPECT_FALSE(t.IsDue(t0 + 5s, false));
    EXPECT_FALSE(t.Update(onA, t0 + 6s));
    EXPECT_FALSE(t.IsDue(t0 + 7s, false)) << "stays suppressed on the same target";

    // another tool of the same window is another target
    EXPECT_TRUE(t.Update({&a, 7, "A"}, t0 + 8s));
    EXPECT_FALSE(t.IsDue(t0 + 8s + 999ms, false));
    EXPECT_TRUE(t.IsDue(t0 + 9s, false));
    // a changed text is a new target too
    EXPECT_TRUE(t.Update({&a, 7, "B"}, t0 + 10s));

    EXPECT_FALSE(t.Forget(&b));
    EXPECT_TRUE(t.Forget(&a));
    EXPECT_FALSE(t.HasTarget());
    EXPECT_TRUE(t.IsSuppressed());
    EXPECT_FALSE(t.Update({}, t0 + 11s));
}

} // namespace
