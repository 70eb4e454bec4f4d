// Text box layout at 96 and 144 DPI: editor pads by slot pictures, slot
// button places, best size and the underline.

#include "core/kit/TextBoxLayout.h"

#include <gtest/gtest.h>

namespace {

int Dip1(int v) { return v; }
int Dip15(int v) { return int(v * 1.5 + 0.5); }

TEST(TextBoxLayout, PadsFollowPicturesNotButtons)
{
    const TextBoxSlot none;
    const TextBoxSlot icon{true, true, false};
    const TextBoxSlot button{true, true, true};
    const TextBoxSlot hidden{false, true, true}; // ShowRightButton(false)
    struct Case
    {
        TextBoxSlot left, right;
        DipFn dip;
        KitRect editor;
    } cases[] = {
        {none, none, Dip1, {10, 6, 180, 20}},
        {icon, none, Dip1, {36, 6, 154, 20}},
        {none, button, Dip1, {10, 6, 154, 20}},
        {none, hidden, Dip1, {10, 6, 154, 20}}, // the text does not move when the button hides
        {button, button, Dip1, {36, 6, 128, 20}},
        {icon, button, Dip15, {54, 6, 92, 20}},
    };
    for (const auto& c : cases) {
        const auto got = LayoutTextBox(200, 32, 20, c.left, c.right, c.dip);
        EXPECT_EQ(got.editor, c.editor);
    }
    const auto l = LayoutTextBox(200, 32, 20, button, button, Dip1);
    EXPECT_EQ(l.left, (KitRect{4, 2, 28, 28}));
    EXPECT_EQ(l.right, (KitRect{168, 2, 28, 28}));
    // a box lower than its editor: the editor shrinks to h - 8; narrower than its pads: no width
    const auto tight = LayoutTextBox(30, 20, 30, button, button, Dip1);
    EXPECT_EQ(tight.editor, (KitRect{36, 4, 0, 12}));
    EXPECT_EQ(tight.right.x, 0);
    EXPECT_EQ(LayoutTextBox(10, 4, 30, none, none, Dip1).editor.height, 0);
}

TEST(TextBoxLayout, SlotsBestSizeAndUnderline)
{
    EXPECT_TRUE((TextBoxSlot{true, true, true}).ButtonVisible());
    EXPECT_FALSE((TextBoxSlot{false, true, true}).ButtonVisible());
    EXPECT_FALSE((TextBoxSlot{true, false, true}).ButtonVisible());
    EXPECT_TRUE((TextBoxSlot{true, true, false}).StaticIcon());
    EXPECT_FALSE((TextBoxSlot{true, false, false}).StaticIcon());

    EXPECT_EQ(TextBoxBestClientSize(16, Dip1), (KitRect{0, 0, 100, 32}));
    EXPECT_EQ(TextBoxBestClientSize(30, Dip1), (KitRect{0, 0, 100, 42}));
    EXPECT_EQ(TextBoxBestClientSize(16, Dip15), (KitRect{0, 0, 150, 48}));

    const Underline idle = TextBoxUnderline(200, 32, false, Dip1);
    EXPECT_EQ(idle.from, (KitPoint{4, 31}));
    EXPECT_EQ(idle.to, (KitPoint{196, 31}));
    EXPECT_EQ(idle.width, 1);
    EXPECT_FALSE(idle.accent);
    const Underline focused = TextBoxUnderline(200, 48, true, Dip15);
    EXPECT_EQ(focused.from, (KitPoint{6, 46}));
    EXPECT_EQ(focused.width, 3);
    EXPECT_TRUE(focused.accent);
}

} // namespace
