// Global hotkeys seen through the X server, with keys sent by another
// client (xdotool), as a user's keyboard would send them.

#include "platform/Hotkeys.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using platform::GlobalHotkeys;
using platform::HotkeyResult;
namespace keys = platform::keys;
namespace input = platform::input;

namespace {

constexpr int kF7 = keys::vk::F1 + 6, kF9 = keys::vk::F1 + 8;

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    auto r = testsupport::Run(args);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

void SetNumLock(bool on)
{
    if (bool(input::LockKeysOn() & input::NumLockOn) != on)
        Xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return bool(input::LockKeysOn() & input::NumLockOn) == on; }));
}

// Presses a combination of its own and waits for it: the keys pressed
// before it have been handled by then, on the same connection.
void PressMarker(GlobalHotkeys& hotkeys, std::vector<int>& fired)
{
    constexpr int kMarker = 99;
    ASSERT_EQ(hotkeys.Register(kMarker, keys::ModCtrl | keys::ModShift, 'M'), HotkeyResult::Ok);
    Xdotool({"key", "ctrl+shift+m"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !fired.empty() && fired.back() == kMarker; }));
    fired.pop_back();
    ASSERT_TRUE(hotkeys.Unregister(kMarker));
}

TEST(GlobalHotkeys, FiresOncePerPressAlsoWithNumLockOn)
{
    std::vector<int> fired;
    GlobalHotkeys hotkeys([&](int id) { fired.push_back(id); });
    ASSERT_EQ(hotkeys.Register(7, keys::ModCtrl | keys::ModAlt, 'K'), HotkeyResult::Ok);
    EXPECT_TRUE(hotkeys.IsRegistered(7));

    Xdotool({"key", "ctrl+alt+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !fired.empty(); }));
    PressMarker(hotkeys, fired);
    EXPECT_EQ(fired, std::vector<int>{7});

    // Other modifiers make it another combination.
    Xdotool({"key", "ctrl+alt+shift+k"});
    Xdotool({"key", "k"});
    PressMarker(hotkeys, fired);
    EXPECT_EQ(fired.size(), 1u);

    SetNumLock(true);
    Xdotool({"key", "ctrl+alt+k"});
    bool secondSeen = testsupport::PumpUntil([&] { return fired.size() == 2; });
    SetNumLock(false);
    EXPECT_TRUE(secondSeen);

    ASSERT_TRUE(hotkeys.Unregister(7));
    EXPECT_FALSE(hotkeys.Unregister(7));
    Xdotool({"key", "ctrl+alt+k"});
    PressMarker(hotkeys, fired);
    EXPECT_EQ(fired.size(), 2u);
}

TEST(GlobalHotkeys, CombinationHeldElsewhereIsTaken)
{
    GlobalHotkeys first([](int) {});
    GlobalHotkeys second([](int) {});
    const unsigned mods = keys::ModCtrl | keys::ModShift;

    ASSERT_EQ(first.Register(1, mods, kF7), HotkeyResult::Ok);
    // Another X client (each object has its own connection).
    EXPECT_EQ(second.Register(1, mods, kF7), HotkeyResult::Taken);
    EXPECT_FALSE(second.IsRegistered(1));
    // The same object under another id.
    EXPECT_EQ(first.Register(2, mods, kF7), HotkeyResult::Taken);

    // Once released, it can be had.
    first.UnregisterAll();
    EXPECT_EQ(second.Register(1, mods, kF7), HotkeyResult::Ok);
}

TEST(GlobalHotkeys, ReRegisteringAnIdReplacesItsCombination)
{
    std::vector<int> fired;
    GlobalHotkeys hotkeys([&](int id) { fired.push_back(id); });
    ASSERT_EQ(hotkeys.Register(3, keys::ModCtrl | keys::ModAlt, 'J'), HotkeyResult::Ok);
    ASSERT_EQ(hotkeys.Register(3, keys::ModWin, kF9), HotkeyResult::Ok);

    Xdotool({"key", "ctrl+alt+j"});
    Xdotool({"key", "super+F9"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !fired.empty(); }));
    PressMarker(hotkeys, fired);
    EXPECT_EQ(fired, std::vector<int>{3});

    EXPECT_EQ(hotkeys.Register(4, keys::ModCtrl, 0), HotkeyResult::NoSuchKey);
    EXPECT_EQ(hotkeys.Register(4, keys::ModCtrl, 255), HotkeyResult::NoSuchKey);
    EXPECT_FALSE(hotkeys.IsRegistered(4));
}

} // namespace
