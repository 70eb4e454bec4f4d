#pragma once

// Which menu item a typed key picks, also when the mnemonic letter was typed
// with another keyboard layout active: "&Edit" is chosen by the key that
// carries E, whether the active layout types e, у or anything else there.
// GUI-free: the menu is given as labels, the keyboard as layout tables.

#include "platform/KeyboardLayouts.h"

#include <cstdint>
#include <string>
#include <vector>

struct MnemonicItem
{
    std::u32string label; // with "&" markers; the part after a tab is ignored
    bool separator = false;
    bool enabled = true;
};

struct MnemonicAnswer
{
    enum Kind { Ignore, Execute, Select } kind = Ignore;
    int position = -1;
    friend bool operator==(const MnemonicAnswer&, const MnemonicAnswer&) = default;
};

// The mnemonic of a label: the character after the first "&" that is not
// part of "&&"; 0 when there is none.
char32_t LabelMnemonic(const std::u32string& label);

// The X keycode of a Latin letter on the US layout (evdev numbering, as
// Xvfb and every PC keyboard use); 0 for other characters.
std::uint8_t UsKeycodeOfLetter(char32_t ch);

// Picks the item for typed character `typed`, which was typed on X key
// `keycode` (0 when unknown) in the keyboard's current layout. `highlighted`
// is the position of the highlighted item or -1. Exact mnemonics first,
// then mnemonics on the same key in another layout, then first letters,
// then first letters on the same key. A Latin letter that no other
// installed layout has counts as on the key it has on the US layout. One match executes, several select the
// next after the highlighted one.
MnemonicAnswer MatchMnemonic(const std::vector<MnemonicItem>& items, char32_t typed, std::uint8_t keycode,
                             const platform::kbd::KeyboardMap& keyboard, int highlighted);
