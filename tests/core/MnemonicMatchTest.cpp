// Menu mnemonics typed with any of the user's keyboard layouts.

#include "core/menus/MnemonicMatch.h"

#include <gtest/gtest.h>

namespace {

using platform::kbd::KeyboardMap;
using platform::kbd::LayoutKeys;

// Letters of the top letter row on their X keycodes (q = 24 ... p = 33).
LayoutKeys Layout(const char* code, const std::u32string& topRow)
{
    LayoutKeys l;
    l.layoutCode = code;
    // The place in the row gives the keycode, so letters at the same place in two layouts share a
    // key: o and щ are both ninth and get 32. UTF-32 keeps a Cyrillic letter one element; in UTF-8
    // it would take two and shift the rest.
    for (size_t i = 0; i < topRow.size(); ++i)
        l.keys.push_back({{std::uint8_t(24 + i), false}, topRow[i]});
    return l;
}

const LayoutKeys kUs = Layout("us", U"qwertyuiop");
const LayoutKeys kRu = Layout("ru", U"йцукенгшщз");
// y and z swapped
const LayoutKeys kDe = [] {
    LayoutKeys l = Layout("de", U"qwertzuiop");
    l.keys.push_back({{52, false}, U'y'});
    return l;
}();

// A label of "-" becomes a separator. It still takes a position, so in the menu below "Save &&
// &Exit" is item 2, not 1.
std::vector<MnemonicItem> Items(std::initializer_list<const char32_t*> labels)
{
    std::vector<MnemonicItem> items;
    for (const char32_t* l : labels) {
        MnemonicItem item;
        // Made into a string first, because comparing the two pointers would compare addresses.
        if (std::u32string(l) == U"-")
            item.separator = true;
        else
            item.label = l;
        items.push_back(item);
    }
    return items;
}

// Execute is expected where one item matches best, Select where several match equally and the
// highlight has to move between them.
MnemonicAnswer Exec(int pos) { return {MnemonicAnswer::Execute, pos}; }
MnemonicAnswer Sel(int pos) { return {MnemonicAnswer::Select, pos}; }

} // namespace

// A doubled ampersand is a literal one, a tab ends the part that is searched, and 0 means no
// mnemonic. The letter comes back in the case it was written in. The last check uses the Cyrillic
// у, which has no place in the US table.
TEST(Mnemonics, LabelMarkers)
{
    EXPECT_EQ(LabelMnemonic(U"Save && &Exit"), U'E');
    EXPECT_EQ(LabelMnemonic(U"&&Save"), 0u);
    EXPECT_EQ(LabelMnemonic(U"A&&B&c"), U'c');
    EXPECT_EQ(LabelMnemonic(U"Trailing&"), 0u);
    EXPECT_EQ(LabelMnemonic(U"Copy\tCtrl+&C"), 0u);
    EXPECT_EQ(LabelMnemonic(U"&Правка"), U'П');
    EXPECT_EQ(UsKeycodeOfLetter(U'e'), 26);
    EXPECT_EQ(UsKeycodeOfLetter(U'Q'), 24);
    EXPECT_EQ(UsKeycodeOfLetter(U'у'), 0);
}

TEST(Mnemonics, MatchingTable)
{
    // The number is the index of the active layout, counted from 0, so 1 makes the Russian one
    // active in the maps of two.
    const KeyboardMap usOnly{{kUs}, 0};
    const KeyboardMap ruOnly{{kRu}, 0};
    const KeyboardMap usRuOnRu{{kUs, kRu}, 1};
    const KeyboardMap deRuOnRu{{kDe, kRu}, 1};
    const auto menu = Items({U"&Open", U"-", U"Save && &Exit", U"&Tools", U"Delete", U"&Edit"});

    struct Case { const char* what; std::vector<MnemonicItem> items; char32_t typed; std::uint8_t keycode;
                  const KeyboardMap* kb; int highlighted; MnemonicAnswer expected; };
    auto disabled = menu;
    // Item 5 is "&Edit"; without it one E mnemonic is left, so the answer changes from Select to
    // Execute.
    disabled[5].enabled = false;
    // The German rows tell an installed layout from the US table. Key 29 is z in the German
    // layout, so н reaches "&Zoom", where the US table would give y and "&Yank". Key 52 is y
    // there, so я reaches "&Yank". A keycode of 0 means that the key is not known, and a highlight
    // of -1 that no item is highlighted.
    const Case cases[] = {
        {"exact mnemonic", menu, U'o', 32, &usOnly, -1, Exec(0)},
        {"case ignored", menu, U'T', 28, &usOnly, -1, Exec(3)},
        {"doubled ampersand skipped; two E mnemonics select the first", menu, U'e', 26, &usOnly, -1, Sel(2)},
        {"then the next after the highlighted one", menu, U'e', 26, &usOnly, 2, Sel(5)},
        {"and back to the first", menu, U'e', 26, &usOnly, 5, Sel(2)},
        {"disabled item skipped", disabled, U'e', 26, &usOnly, -1, Exec(2)},
        {"first letter without a marker", menu, U'd', 0, &usOnly, -1, Exec(4)},
        {"Cyrillic layout only: US key table", menu, U'щ', 32 /* the O key */, &ruOnly, -1, Exec(0)},
        {"Cyrillic active, US installed", menu, U'е', 28 /* the T key */, &usRuOnRu, -1, Exec(3)},
        {"keycode found from the character", menu, U'е', 0, &usRuOnRu, -1, Exec(3)},
        {"German z on the US y key", Items({U"&Zoom", U"&Yank"}), U'н', 29, &deRuOnRu, -1, Exec(0)},
        {"US table only for letters no layout has", Items({U"&Yank"}), U'я', 52, &deRuOnRu, -1, Exec(0)},
        {"first letter on the same key", Items({U"Open", U"Quit"}), U'й', 24, &usRuOnRu, -1, Exec(1)},
        {"an exact match beats one on the same key", Items({U"&Quit", U"&Й"}), U'й', 24, &usRuOnRu, -1, Exec(1)},
        {"marked letter beats a first letter", Items({U"Quit", U"Ask &Q"}), U'q', 24, &usOnly, -1, Exec(1)},
        {"nothing matches", menu, U'z', 52, &usOnly, -1, MnemonicAnswer{}},
        {"digits never match on another key", Items({U"&1 first"}), U'!', 10, &usOnly, -1, MnemonicAnswer{}},
        {"empty menu", {}, U'a', 38, &usOnly, -1, MnemonicAnswer{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchMnemonic(c.items, c.typed, c.keycode, *c.kb, c.highlighted), c.expected) << c.what;
}
