#pragma once

// The user's keyboard layouts (XKB groups) and what each key types in each
// of them: enough to re-type a text "with the other layout", as when
// Cyrillic letters were typed where Latin ones were meant. GUI thread for
// the live reads; the lookups are pure functions on plain data.
//
// A KeyboardMap is a snapshot: read one per search rather than keeping it,
// since the layouts can change while the program runs (setxkbmap), and
// the group numbers change with them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::kbd {

// A key as pressed: the X keycode (a hardware key; the same number in every
// layout) and whether Shift is held. The counterpart of a scan code with a
// Shift flag.
struct KeyStroke
{
    std::uint8_t keycode = 0;
    bool shift = false;

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// What one KeyStroke types in one layout.
struct KeyChar
{
    KeyStroke stroke;
    char32_t ch = 0;
};

struct LayoutKeys
{
    int group = 0;          // the XKB group number, 0 to 3
    std::string name;       // English name of the layout, e.g. "English (US)",
                            // "Russian", "German (Switzerland)"; it starts
                            // with the language's English name
    std::string layoutCode; // the XKB layout, e.g. "us", "ru"; may be empty
    // Every printable character the layout types with no modifier or with
    // Shift only, sorted by keycode, unshifted before shifted. Characters
    // that need AltGr or other modifiers, dead keys, keypad keys and control
    // characters are absent, so "not in the table" means "cannot be typed
    // with a plain keystroke".
    std::vector<KeyChar> keys;
};

struct KeyboardMap
{
    std::vector<LayoutKeys> layouts; // in group order
    int current = 0;                 // index of the active layout
};

// The key that types `ch` in `layout`: the first in table order (the
// lowest keycode; on one key, unshifted first). Empty when the layout
// cannot type it with a plain keystroke.
std::optional<KeyStroke> KeyForChar(const LayoutKeys& layout, char32_t ch);

// What `stroke` types in `layout`; 0 when it types nothing printable there
// (a dead key, a key missing from that layout).
char32_t CharForKey(const LayoutKeys& layout, KeyStroke stroke);

struct LayoutName
{
    int group = 0;
    std::string name;       // as LayoutKeys::name
    std::string layoutCode; // as LayoutKeys::layoutCode
};

// The installed layouts in group order; empty when there is no display.
std::vector<LayoutName> InstalledLayouts();

// The group of the active layout (0 when unknown).
int CurrentLayout();

// A snapshot of every layout with its key table; empty layouts when there
// is no display.
KeyboardMap ReadKeyboardMap();

} // namespace platform::kbd
