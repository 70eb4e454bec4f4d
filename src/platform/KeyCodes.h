#pragma once

// Keys as the stored hotkeys name them: Windows virtual-key codes (1 to 254)
// and the hotkey modifier bits. Everything the platform layer offers for
// keys (synthetic input, global hotkeys, raw keyboard input, key names)
// speaks these codes, so stored hotkeys stay portable. Toolkit-free.

#include <cstdint>
#include <string>

namespace platform::keys {

// Modifier bits of a hotkey, as stored. Also used for "which modifiers are
// down" (Input.h).
enum Modifier : unsigned {
    ModAlt = 1,
    ModCtrl = 2,
    ModShift = 4,
    ModWin = 8,
};

// The virtual-key codes that have a name in code. Letters are 'A' to 'Z'
// and digits '0' to '9' (their ASCII codes).
namespace vk {
constexpr int Back = 8, Tab = 9, Clear = 12, Return = 13, Shift = 16, Control = 17,
              Menu = 18 /* Alt */, Pause = 19, Capital = 20, Escape = 27, Space = 32,
              Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
              Down = 40, Select = 41, Print = 42, Execute = 43, Snapshot = 44,
              Insert = 45, Delete = 46, Help = 47, LWin = 91, RWin = 92, Apps = 93,
              Sleep = 95, Numpad0 = 96, Numpad9 = 105, Multiply = 106, Add = 107,
              Separator = 108, Subtract = 109, Decimal = 110, Divide = 111, F1 = 112,
              F24 = 135, NumLock = 144, Scroll = 145, LShift = 160, RShift = 161,
              LControl = 162, RControl = 163, LMenu = 164, RMenu = 165;
} // namespace vk

// True for the six sided modifiers 160 to 165 (the keys of tap gestures).
constexpr bool IsSidedModifier(int key) { return key >= vk::LShift && key <= vk::RMenu; }

// The X keysym that stands for a virtual key (for Shift, Ctrl and Alt
// without side: the left one); 0 when the key has no X counterpart.
std::uint32_t KeysymOfVirtualKey(int key);

// The virtual key of an X keysym; modifiers come back sided (160 to 165,
// AltGr as Right Alt) and keypad digits as Numpad0 to Numpad9. Letters of
// either case map to 'A' to 'Z'. 0 when the keysym has no virtual key.
int VirtualKeyOfKeysym(std::uint32_t keysym);

// The English display name of a key: "D", "F5", "Page Up", "Num 3",
// "Left Ctrl"... A key without a name gives its code in decimal, as the
// hotkey texts expect. 0 gives an empty text.
std::string KeyName(int key);

} // namespace platform::keys
