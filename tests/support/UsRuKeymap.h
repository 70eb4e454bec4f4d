#pragma once

// The keys of "setxkbmap -layout us,ru" (number row and letter rows) as the
// search patterns see them, for tests that search in other layouts without
// depending on the desktop's keymap.

#include "core/history/SearchPatterns.h"

#include <string>

namespace testkeymap {

inline KeymapDescription UsRu()
{
    struct Row
    {
        uint32_t firstKey;
        const char32_t* us;
        const char32_t* usShift;
        const char32_t* ru;
        const char32_t* ruShift;
    };
    static const Row kRows[] = {
        {10, U"1234567890-=", U"!@#$%^&*()_+", U"1234567890-=", U"!\"№;%:?*()_+"},
        {24, U"qwertyuiop[]", U"QWERTYUIOP{}", U"йцукенгшщзхъ", U"ЙЦУКЕНГШЩЗХЪ"},
        {38, U"asdfghjkl;'", U"ASDFGHJKL:\"", U"фывапролджэ", U"ФЫВАПРОЛДЖЭ"},
        {52, U"zxcvbnm,./", U"ZXCVBNM<>?", U"ячсмитьбю.", U"ЯЧСМИТЬБЮ,"},
    };
    KeymapDescription map;
    map.layouts.resize(2);
    map.layouts[0].name = "us";
    map.layouts[1].name = "ru";
    for (const Row& row : kRows) {
        const std::u32string us = row.us, usShift = row.usShift, ru = row.ru, ruShift = row.ruShift;
        for (size_t i = 0; i < us.size(); ++i) {
            map.layouts[0].keys.push_back({uint32_t(row.firstKey + i), us[i], usShift[i]});
            map.layouts[1].keys.push_back({uint32_t(row.firstKey + i), ru[i], ruShift[i]});
        }
    }
    for (auto& layout : map.layouts)
        layout.keys.push_back({65, U' ', U' '});
    return map;
}

} // namespace testkeymap
