#include "core/history/SearchPatterns.h"
#include "platform/KeyboardLayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keys by X keycode: the number row, the three letter rows and the space bar,
// as "setxkbmap -layout us,ru" lays them out.
struct Row
{
    uint32_t firstKey;
    const char32_t* usPlain;
    const char32_t* usShift;
    const char32_t* ruPlain;
    const char32_t* ruShift;
};

const Row kRows[] = {
    {10, U"1234567890-=", U"!@#$%^&*()_+", U"1234567890-=", U"!\"№;%:?*()_+"},
    {24, U"qwertyuiop[]", U"QWERTYUIOP{}", U"йцукенгшщзхъ", U"ЙЦУКЕНГШЩЗХЪ"},
    {38, U"asdfghjkl;'", U"ASDFGHJKL:\"", U"фывапролджэ", U"ФЫВАПРОЛДЖЭ"},
    {52, U"zxcvbnm,./", U"ZXCVBNM<>?", U"ячсмитьбю.", U"ЯЧСМИТЬБЮ,"},
};

// As the platform layer reads "setxkbmap -layout us,ru": per layout, the
// characters each keycode types, unshifted before shifted.
platform::kbd::KeyboardMap UsRuFromPlatform()
{
    platform::kbd::KeyboardMap map;
    map.layouts.resize(2);
    map.layouts[0].group = 0;
    map.layouts[0].layoutCode = "us";
    map.layouts[1].group = 1;
    map.layouts[1].layoutCode = "ru";
    for (const Row& row : kRows) {
        const std::u32string chars[2][2] = {{row.usPlain, row.usShift}, {row.ruPlain, row.ruShift}};
        for (size_t i = 0; i < chars[0][0].size(); ++i)
            for (int l = 0; l < 2; ++l)
                for (int shift = 0; shift < 2; ++shift)
                    map.layouts[size_t(l)].keys.push_back(
                        {{uint8_t(row.firstKey + i), shift == 1}, chars[l][shift][i]});
    }
    for (auto& layout : map.layouts)
        layout.keys.push_back({{65, false}, U' '});
    return map;
}

KeymapDescription UsRu()
{
    return KeymapFromKeyboardMap(UsRuFromPlatform());
}

std::vector<std::wstring> Strings(const wxArrayString& a)
{
    std::vector<std::wstring> out;
    for (const wxString& s : a)
        out.push_back(s.ToStdWstring());
    return out;
}

using V = std::vector<std::wstring>;

TEST(SearchPatterns, UsRuRetypesLatinAsCyrillic)
{
    const KeymapDescription km = UsRu();
    ASSERT_EQ(km.layouts.size(), 2u);
    EXPECT_EQ(km.layouts[1].name, wxS("ru"));
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), km, 0, true)), (V{L"%qwe%", L"%йцу%"}));
    // The layout the text was typed in is not known: every layout that can
    // type it serves as the source.
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), km, kNoKeyboardLayout, true)),
              (V{L"%qwe%", L"%йцу%"}));
    // And back: Cyrillic typed where Latin was meant, Shift kept.
    EXPECT_EQ(Strings(BuildLikePatterns(wxString::FromUTF8("Йцу"), km, 1, true)),
              (V{wxString::FromUTF8("%Йцу%").ToStdWstring(), L"%Qwe%"}));
}

TEST(SearchPatterns, OnlyTheTypedPatternWhenVariantsAreOffOrImpossible)
{
    const KeymapDescription km = UsRu();
    EXPECT_TRUE(BuildLikePatterns(wxString(), km, 0, true).empty());
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), km, 0, false)), (V{L"%qwe%"}));

    KeymapDescription one = km;
    one.layouts.pop_back();
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), one, 0, true)), (V{L"%qwe%"}));

    // Digits type the same everywhere; '€' needs AltGr (absent here).
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("123"), km, 0, true)), (V{L"%123%"}));
    EXPECT_EQ(Strings(BuildLikePatterns(wxString::FromUTF8("q€"), km, 0, true)),
              (V{wxString::FromUTF8("%q€%").ToStdWstring()}));
    // A '!' the user typed that re-types to itself is no new variant.
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("1!"), km, 0, true)), (V{L"%1!%"}));
}

TEST(SearchPatterns, WildcardsStayAndRetypedSpecialsAreEscaped)
{
    KeymapDescription km = UsRu();
    // Typed '%' and '_' and blanks pass through unescaped.
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("q%w_e r"), km, 0, true)),
              (V{L"%q%w_e r%", L"%й%ц_у к%"}));

    // A layout whose keys type '!', '%' and '_' where "us" has q, w, e.
    km.layouts.push_back({wxS("sym"), {{24, U'!', U'A'}, {25, U'%', U'B'}, {26, U'_', U'C'}}});
    const wxArrayString p = BuildLikePatterns(wxS("qwe"), km, 0, true);
    EXPECT_EQ(Strings(p), (V{L"%qwe%", L"%йцу%", L"%!!!%!_%"}));
}

TEST(SearchPatterns, UntypeableKeysDropOnlyThatLayout)
{
    KeymapDescription km = UsRu();
    // A dead key (no single character) and a control character.
    km.layouts.push_back({wxS("dead"), {{24, 0, U'Q'}, {25, U'w', U'W'}, {26, U'e', U'E'}}});
    km.layouts.push_back({wxS("ctl"), {{24, U'\x1b', U'Q'}, {25, U'w', U'W'}, {26, U'e', U'E'}}});
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), km, 0, true)), (V{L"%qwe%", L"%йцу%"}));
}

TEST(SearchPatterns, SameVariantFromTwoLayoutsIsAddedOnce)
{
    KeymapDescription km = UsRu();
    km.layouts.push_back(km.layouts[1]);
    km.layouts.back().name = wxS("ua");
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("qwe"), km, 0, true)), (V{L"%qwe%", L"%йцу%"}));
}

TEST(SearchPatterns, WithoutSourceEveryTypingLayoutContributes)
{
    // "b" is typed by key 2 in A and by key 1 in B.
    KeymapDescription km{{
        {wxS("A"), {{1, U'a', U'A'}, {2, U'b', U'B'}}},
        {wxS("B"), {{1, U'b', U'B'}, {2, U'c', U'C'}}},
        {wxS("C"), {{1, U'x', U'X'}, {2, U'y', U'Y'}}},
    }};
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("b"), km, kNoKeyboardLayout, true)),
              (V{L"%b%", L"%c%", L"%y%", L"%a%", L"%x%"}));
    // A known source that can type the text is the only source.
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("b"), km, 1, true)), (V{L"%b%", L"%a%", L"%x%"}));
    // A known source that cannot type it falls back to the others.
    EXPECT_EQ(Strings(BuildLikePatterns(wxS("b"), km, 2, true)),
              (V{L"%b%", L"%c%", L"%y%", L"%a%", L"%x%"}));
}

TEST(SearchPatterns, EscapeLikeText)
{
    EXPECT_EQ(EscapeLikeText(wxS("a!b%c_d")), wxS("a!!b!%c!_d"));
    EXPECT_EQ(EscapeLikeText(wxString()), wxString());
}

} // namespace
