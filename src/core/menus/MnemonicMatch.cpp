#include "core/menus/MnemonicMatch.h"

#include "db/UnicodeFunctions.h"

namespace {

// Case folding and letters from the program's own Unicode tables, so the
// answer does not depend on the C library's locale.
char32_t Fold(char32_t c)
{
    if (c > 0xFFFF)
        return c;
    const std::u16string_view m = unicodesql::MapUnit(unicodesql::Mapping::Fold, char16_t(c));
    return m.size() == 1 ? char32_t(m[0]) : c;
}

bool IsLetter(char32_t c)
{
    if (c > 0xFFFF)
        return false;
    // A character with distinct cases is a letter for our purposes.
    return !unicodesql::MapUnit(unicodesql::Mapping::Lower, char16_t(c)).empty() ||
           !unicodesql::MapUnit(unicodesql::Mapping::Upper, char16_t(c)).empty();
}

// m is on key `keycode` in another installed layout; a Latin letter that no
// other layout has is looked up on the US layout, the one whose letters
// menus are usually labelled with.
bool SameKey(char32_t m, std::uint8_t keycode, const platform::kbd::KeyboardMap& keyboard)
{
    if (keycode == 0 || !IsLetter(m))
        return false;
    bool elsewhere = false;
    for (size_t i = 0; i < keyboard.layouts.size(); ++i) {
        if (int(i) == keyboard.current)
            continue;
        for (const auto& key : keyboard.layouts[i].keys) {
            if (Fold(key.ch) != Fold(m))
                continue;
            if (key.stroke.keycode == keycode)
                return true;
            elsewhere = true;
        }
    }
    const std::uint8_t us = UsKeycodeOfLetter(m);
    return !elsewhere && us != 0 && us == keycode;
}

std::u32string MainText(const std::u32string& label)
{
    const size_t tab = label.find(U'\t');
    return tab == std::u32string::npos ? label : label.substr(0, tab);
}

} // namespace

char32_t LabelMnemonic(const std::u32string& label)
{
    const std::u32string text = MainText(label);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != U'&')
            continue;
        if (text[i + 1] == U'&') {
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return 0;
}

std::uint8_t UsKeycodeOfLetter(char32_t ch)
{
    // PC scan codes of A to Z; X keycodes are scan code + 8.
    static const std::uint8_t scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (ch >= 'a' && ch <= 'z')
        ch -= 32;
    if (ch < 'A' || ch > 'Z')
        return 0;
    return std::uint8_t(scan[ch - 'A'] + 8);
}

MnemonicAnswer MatchMnemonic(const std::vector<MnemonicItem>& items, char32_t typed, std::uint8_t keycode,
                             const platform::kbd::KeyboardMap& keyboard, int highlighted)
{
    // With the key unknown, find it from the character in the current layout.
    if (keycode == 0 && keyboard.current >= 0 && size_t(keyboard.current) < keyboard.layouts.size())
        if (auto k = platform::kbd::KeyForChar(keyboard.layouts[size_t(keyboard.current)], typed))
            keycode = k->keycode;
    std::vector<int> lists[4];
    for (size_t pos = 0; pos < items.size(); ++pos) {
        const MnemonicItem& item = items[pos];
        if (item.separator || !item.enabled)
            continue;
        const std::u32string text = MainText(item.label);
        if (char32_t m = LabelMnemonic(text)) {
            if (Fold(m) == Fold(typed))
                lists[0].push_back(int(pos));
            else if (SameKey(m, keycode, keyboard))
                lists[1].push_back(int(pos));
        } else if (!text.empty()) {
            const char32_t m = text[0];
            if (Fold(m) == Fold(typed))
                lists[2].push_back(int(pos));
            else if (SameKey(m, keycode, keyboard))
                lists[3].push_back(int(pos));
        }
    }
    for (const auto& list : lists) {
        if (list.empty())
            continue;
        if (list.size() == 1)
            return {MnemonicAnswer::Execute, list[0]};
        for (int pos : list)
            if (highlighted >= 0 && pos > highlighted)
                return {MnemonicAnswer::Select, pos};
        return {MnemonicAnswer::Select, list[0]};
    }
    return {};
}
