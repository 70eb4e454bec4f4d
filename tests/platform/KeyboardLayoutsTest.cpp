// Keyboard layouts read live from XKB after setxkbmap, and the lookups on
// the plain key tables.

#include "platform/Input.h"
#include "platform/KeyboardLayouts.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace kbd = platform::kbd;

namespace {

class KeyboardLayouts : public ::testing::Test
{
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so callers go on and
    // have to check the layouts they got.
    static void SetLayouts(const std::string& layouts)
    {
        auto r = testsupport::Run({"setxkbmap", "-layout", layouts});
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    }
    // The layouts are set for the whole X server, so they are put back even when a test stops
    // early.
    void TearDown() override { testsupport::Run({"setxkbmap", "us"}); }
};

TEST_F(KeyboardLayouts, SecondLayoutTypesCyrillicOnTheSameKeys)
{
    SetLayouts("us,ru");
    std::vector<kbd::LayoutName> names = kbd::InstalledLayouts();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].layoutCode, "us");
    EXPECT_EQ(names[1].layoutCode, "ru");
    // rfind with position 0 matches only at the start, so the name may go on after the language.
    EXPECT_EQ(names[0].name.rfind("English", 0), 0u) << names[0].name;
    EXPECT_EQ(names[1].name.rfind("Russian", 0), 0u) << names[1].name;
    EXPECT_EQ(kbd::CurrentLayout(), 0);

    kbd::KeyboardMap map = kbd::ReadKeyboardMap();
    ASSERT_EQ(map.layouts.size(), 2u);
    // Both references point into map, which has to stay alive and unchanged while they are used.
    // Index 0 is us and 1 is ru, the order given to setxkbmap.
    const kbd::LayoutKeys& us = map.layouts[0];
    const kbd::LayoutKeys& ru = map.layouts[1];
    struct Case
    {
        char32_t inUs, inRu;
        bool shift;
    } cases[] = {
        {U'q', U'й', false}, {U'Q', U'Й', true}, {U'a', U'ф', false}, {U'[', U'х', false},
        {U';', U'ж', false}, {U'1', U'1', false}, {U'?', U',', true}, {U' ', U' ', false},
    };
    // Each case goes round: the us character gives a stroke, the stroke gives the ru character,
    // and that has to lead back to the same stroke. For example '?' is a shifted key in us, the
    // same stroke types ',' in ru, and ',' looked up in ru returns it.
    for (const Case& c : cases) {
        auto stroke = kbd::KeyForChar(us, c.inUs);
        // Has to stop the test, as the lines below dereference stroke.
        ASSERT_TRUE(stroke) << int(c.inUs);
        EXPECT_EQ(stroke->shift, c.shift) << int(c.inUs);
        EXPECT_EQ(kbd::CharForKey(ru, *stroke), c.inRu) << int(c.inUs);
        EXPECT_EQ(kbd::KeyForChar(ru, c.inRu), stroke) << int(c.inRu);
    }
    // Nothing typed with AltGr, no control characters, no foreign letters.
    EXPECT_FALSE(kbd::KeyForChar(us, U'й'));
    EXPECT_FALSE(kbd::KeyForChar(us, U'€'));
    EXPECT_FALSE(kbd::KeyForChar(us, U'\r'));

    SetLayouts("us");
    EXPECT_EQ(kbd::InstalledLayouts().size(), 1u);
}

TEST_F(KeyboardLayouts, TypingIsExactWhileAnotherLayoutIsActive)
{
    // With ru first the active layout has no Latin letters, so 'q' and 'Q' have to come from
    // elsewhere while 'й' is on it.
    SetLayouts("ru,us");
    ASSERT_EQ(kbd::CurrentLayout(), 0);
    testpeer::TextWindow w("layout target");
    ASSERT_TRUE(w.Focus());
    bool finished = false;
    ASSERT_TRUE(platform::input::TypeText("qй Q!", {}, [&](bool) { finished = true; }));
    // The callback ignores its result and only ends the wait; the text in the window decides.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return finished; }, 10s));
    EXPECT_EQ(w.Utf8(), "qй Q!");
}

TEST(KeyTables, LookupsPreferTheLowestPlainKey)
{
    kbd::LayoutKeys layout;
    // '1' is on keys 10 and 90, both without shift, and 10 wins. 'q' is plain on 24 and shifted on
    // 91, and 24 wins.
    layout.keys = {
        {{10, false}, U'1'}, {{10, true}, U'!'}, {{24, false}, U'q'},
        {{24, true}, U'Q'},  {{90, false}, U'1'}, {{91, true}, U'q'},
    };
    EXPECT_EQ(kbd::KeyForChar(layout, U'1'), (kbd::KeyStroke{10, false}));
    EXPECT_EQ(kbd::KeyForChar(layout, U'q'), (kbd::KeyStroke{24, false}));
    EXPECT_EQ(kbd::KeyForChar(layout, U'!'), (kbd::KeyStroke{10, true}));
    EXPECT_FALSE(kbd::KeyForChar(layout, U'x'));
    EXPECT_EQ(kbd::CharForKey(layout, {24, true}), U'Q');
    // Key 90 is listed without shift only; the shifted stroke gives 0 and does not fall back to
    // '1'.
    EXPECT_EQ(kbd::CharForKey(layout, {90, true}), 0u);
    EXPECT_EQ(kbd::CharForKey(kbd::LayoutKeys{}, {24, false}), 0u);
}

} // namespace
