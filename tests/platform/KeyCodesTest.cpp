// Virtual keys as stored hotkeys name them, to X keysyms and back, and
// their display names.

#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

namespace keys = platform::keys;
namespace vk = platform::keys::vk;

namespace {

TEST(KeyCodes, EveryHotkeyKeyMapsToAKeysymAndBack)
{
    int mapped = 0;
    for (int key = 1; key <= 254; ++key) {
        std::uint32_t sym = keys::KeysymOfVirtualKey(key);
        if (!sym)
            continue;
        ++mapped;
        int back = keys::VirtualKeyOfKeysym(sym);
        // Unsided modifiers come back sided, the old Print key as Snapshot.
        int expected = key == vk::Shift     ? vk::LShift
                       : key == vk::Control ? vk::LControl
                       : key == vk::Menu    ? vk::LMenu
                       : key == vk::Print   ? vk::Snapshot
                                            : key;
        EXPECT_EQ(back, expected) << key;
    }
    // Letters, digits, F1-F24, navigation, keypad, punctuation, media.
    EXPECT_GE(mapped, 26 + 10 + 24 + 60);
    for (int key : std::initializer_list<int>{'A', 'Z', '0', '9', vk::F1, vk::F24, vk::Numpad0, vk::Numpad9, vk::Prior,
                    vk::Insert, vk::LWin, vk::Apps, 0xBA, 0xDE, 0xE2, 173, 183})
        EXPECT_NE(keys::KeysymOfVirtualKey(key), 0u) << key;
    EXPECT_EQ(keys::KeysymOfVirtualKey(0), 0u);
    EXPECT_EQ(keys::KeysymOfVirtualKey(255), 0u);
}

TEST(KeyCodes, KeysymsOfOtherLevelsAndSidesFindTheirKey)
{
    struct Case
    {
        std::uint32_t keysym;
        int key;
    } cases[] = {
        {0x0071 /* q */, 'Q'},     {0x0051 /* Q */, 'Q'},      {0xffe2 /* Shift_R */, vk::RShift},
        {0xffe4, vk::RControl},    {0xffea /* Alt_R */, vk::RMenu},
        {0xfe03 /* ISO_Level3_Shift */, vk::RMenu},             {0xffe7 /* Meta_L */, vk::LMenu},
        {0xff8d /* KP_Enter */, vk::Return}, {0xfe20 /* ISO_Left_Tab */, vk::Tab},
        {0x06ca /* Cyrillic_shorti */, 0},   {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys::VirtualKeyOfKeysym(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(KeyCodes, DisplayNames)
{
    struct Case
    {
        int key;
        const char* name;
    } cases[] = {
        {'D', "D"},           {'7', "7"},           {vk::F1 + 11, "F12"}, {vk::Prior, "Page Up"},
        {vk::Control, "Ctrl"}, {vk::Shift, "Shift"}, {vk::Menu, "Alt"},    {vk::LControl, "Left Ctrl"},
        {vk::RMenu, "Right Alt"}, {vk::Numpad0 + 3, "Num 3"}, {0xBC, ","}, {vk::Return, "Enter"},
        {7, "7"} /* no name: the code */, {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys::KeyName(c.key), c.name) << c.key;
}

} // namespace
