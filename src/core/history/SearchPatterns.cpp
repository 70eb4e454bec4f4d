/*
 * Builds the LIKE patterns for a search, so that text typed with the wrong keyboard layout active
 * is still found. The text is traced back to scan codes and Shift states in one layout, then
 * retyped through the others; with US and Russian layouts, "ghbdtn" also yields "привет". The
 * first pattern holds the text as typed, while the variants use '!' as escape character and need a
 * matching ESCAPE clause. The shorter BuildLikePatterns reads the system's keyboard map, converts
 * it and passes it to the longer one.
 */
#include "core/history/SearchPatterns.h"

#include "platform/KeyboardLayouts.h"

#include <map>

namespace {

bool IsLiteral(wxUniChar c)
{
    // These pass through without a key lookup, so a typed % or _ stays a wildcard in the variants
    // too.
    return c == wxS(' ') || c == wxS('%') || c == wxS('_');
}

// The first key of the layout that types the character with at most Shift;
// unshifted keys win, as a user would type it.
const KeymapKey* FindKey(const KeymapLayout& layout, char32_t c, bool& shift)
{
    // Two passes, so an unshifted key late in the list still beats a shifted one before it. Scan
    // code 0 is skipped because in a keystroke it marks a literal character.
    for (const KeymapKey& k : layout.keys)
        if (k.plain == c && k.scanCode != 0) {
            shift = false;
            return &k;
        }
    for (const KeymapKey& k : layout.keys)
        if (k.shifted == c && k.scanCode != 0) {
            shift = true;
            return &k;
        }
    return nullptr;
}

const KeymapKey* FindScanCode(const KeymapLayout& layout, uint32_t scanCode)
{
    for (const KeymapKey& k : layout.keys)
        if (k.scanCode == scanCode)
            return &k;
    return nullptr;
}

} // namespace

wxString EscapeLikeText(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        // The '!' is escaped as well, or it would act on the character after it: "5%!" becomes
        // "5!%!!".
        if (c == wxS('!') || c == wxS('%') || c == wxS('_'))
            out += wxS('!');
        out += c;
    }
    return out;
}

LayoutKeystrokes TextToKeystrokes(const wxString& text, const KeymapLayout& layout)
{
    LayoutKeystrokes out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        if (IsLiteral(c)) {
            out.push_back({char32_t(c.GetValue()), 0, false});
            continue;
        }
        bool shift = false;
        const KeymapKey* key = FindKey(layout, char32_t(c.GetValue()), shift);
        // All or nothing: one character the layout cannot type empties the result, which the
        // callers take as "not typed with this layout".
        if (!key)
            return {};
        out.push_back({0, key->scanCode, shift});
    }
    return out;
}

wxString RetypeKeystrokes(const LayoutKeystrokes& keystrokes, const KeymapLayout& layout)
{
    wxString out = wxS("%");
    for (const LayoutKeystroke& ks : keystrokes) {
        if (ks.scanCode == 0) {
            out += wxUniChar(ks.character);
            continue;
        }
        const KeymapKey* key = FindScanCode(layout, ks.scanCode);
        // An empty string means failure and cannot be mistaken for a result, which holds at least
        // the two outer % signs.
        if (!key)
            return wxString();
        const char32_t c = ks.shift ? key->shifted : key->plain;
        // Covers control characters as well as 0, where the key types nothing in this Shift state.
        if (c < 0x20)
            return wxString();
        // Unlike the literals above, these come from a key that typed something else in the source
        // layout, so they must match as plain characters.
        if (c == U'!' || c == U'%' || c == U'_')
            out += wxS('!');
        out += wxUniChar(c);
    }
    out += wxS('%');
    return out;
}

void AddLayoutVariants(int sourceLayout, const LayoutKeystrokes& keystrokes,
                       const KeymapDescription& keymap, const wxString& escapedFirst,
                       wxArrayString& patterns)
{
    if (keystrokes.empty())
        return;
    for (size_t i = 0; i < keymap.layouts.size(); ++i) {
        if (int(i) == sourceLayout)
            continue;
        const wxString variant = RetypeKeystrokes(keystrokes, keymap.layouts[i]);
        if (variant.empty() || variant == escapedFirst)
            continue;
        bool known = false;
        // Starts at 1 because the first pattern is not escaped; the comparison with it was made
        // through `escapedFirst`.
        for (size_t j = 1; j < patterns.size() && !known; ++j)
            known = patterns[j] == variant;
        if (!known)
            patterns.Add(variant);
    }
}

wxArrayString BuildLikePatterns(const wxString& text, const KeymapDescription& keymap,
                                int sourceLayout, bool otherLayouts)
{
    wxArrayString patterns;
    if (text.empty())
        return patterns;
    patterns.Add(wxS("%") + text + wxS("%"));
    if (!otherLayouts || !IsWindows10Build14393OrLater() || keymap.layouts.size() < 2)
        return patterns;

    // The first pattern in the variants' notation: only '!' is doubled, since RetypeKeystrokes
    // also leaves typed % and _ alone.
    wxString escapedFirst = patterns[0];
    escapedFirst.Replace(wxS("!"), wxS("!!"));

    const int count = int(keymap.layouts.size());
    // If the known source layout can type the whole text, it alone is used, even when it adds no
    // variant. Otherwise the text came from elsewhere, and each other layout is tried as its
    // source.
    if (sourceLayout >= 0 && sourceLayout < count) {
        const LayoutKeystrokes ks = TextToKeystrokes(text, keymap.layouts[size_t(sourceLayout)]);
        if (!ks.empty()) {
            AddLayoutVariants(sourceLayout, ks, keymap, escapedFirst, patterns);
            return patterns;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (i == sourceLayout)
            continue;
        const LayoutKeystrokes ks = TextToKeystrokes(text, keymap.layouts[size_t(i)]);
        AddLayoutVariants(i, ks, keymap, escapedFirst, patterns);
    }
    return patterns;
}

KeymapDescription KeymapFromKeyboardMap(const platform::kbd::KeyboardMap& map)
{
    KeymapDescription out;
    for (const platform::kbd::LayoutKeys& layout : map.layouts) {
        // Merges the plain and shifted characters of a key into one entry. The map sorts by key
        // code, so FindKey prefers the lowest code when several keys type the same character.
        std::map<uint32_t, KeymapKey> keys;
        for (const platform::kbd::KeyChar& kc : layout.keys) {
            KeymapKey& key = keys[kc.stroke.keycode];
            key.scanCode = kc.stroke.keycode;
            (kc.stroke.shift ? key.shifted : key.plain) = kc.ch;
        }
        KeymapLayout& target = out.layouts.emplace_back();
        target.name = wxString::FromUTF8(layout.layoutCode.empty() ? layout.name : layout.layoutCode);
        for (const auto& entry : keys)
            target.keys.push_back(entry.second);
    }
    return out;
}

wxArrayString BuildLikePatterns(const wxString& text, int sourceGroup, bool otherLayouts)
{
    // Without other layouts the keyboard map is not needed, so it is not read; an empty one leads
    // to the same single pattern, or to none for an empty text.
    if (text.empty() || !otherLayouts)
        return BuildLikePatterns(text, KeymapDescription(), kNoKeyboardLayout, false);
    const platform::kbd::KeyboardMap map = platform::kbd::ReadKeyboardMap();
    // The caller names a group, while the patterns are built by position in the list, so the group
    // is looked up here.
    int source = kNoKeyboardLayout;
    for (size_t i = 0; i < map.layouts.size(); ++i)
        if (map.layouts[i].group == sourceGroup)
            source = int(i);
    return BuildLikePatterns(text, KeymapFromKeyboardMap(map), source, true);
}

bool IsWindows10Build14393OrLater()
{
    // Constant, so this condition never holds back the variants in BuildLikePatterns.
    return true;
}
