#pragma once

// LIKE patterns for a search text, plus the texts the same keys type in the
// other installed keyboard layouts (Cyrillic typed where Latin was meant).
//
// The pattern logic works on a plain keymap description so that it runs
// without a display; the platform layer supplies the live one (on X11 one
// layout per XKB group, keys identified by their keycode).

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// One physical key of a layout and what it types on its own and with Shift.
// A character of 0 means the key does not type exactly one character at that
// level (nothing, or a dead key).
struct KeymapKey
{
    uint32_t scanCode = 0;
    char32_t plain = 0;
    char32_t shifted = 0;
};

struct KeymapLayout
{
    wxString name; // e.g. "us", "ru"
    std::vector<KeymapKey> keys;
};

// The installed layouts, in the system's order.
struct KeymapDescription
{
    std::vector<KeymapLayout> layouts;
};

namespace platform::kbd {
struct KeyboardMap;
}
// One key entry per keycode, with its unshifted and shifted characters.
KeymapDescription KeymapFromKeyboardMap(const platform::kbd::KeyboardMap& map);

// Layout index meaning "the layout the text was typed in is not known".
constexpr int kNoKeyboardLayout = -1;

struct LayoutKeystroke
{
    char32_t character = 0; // set for a literal keystroke (blank, '%', '_')
    uint32_t scanCode = 0;  // 0 for a literal keystroke
    bool shift = false;
};

using LayoutKeystrokes = std::vector<LayoutKeystroke>;

// The first entry is "%text%", used without ESCAPE so that '%' and '_' typed
// by the user stay wildcards. Every later entry is a re-typed variant to be
// used with ESCAPE '!'. An empty text gives an empty list.
wxArrayString BuildLikePatterns(const wxString& text, const KeymapDescription& keymap,
                                int sourceLayout, bool otherLayouts);

// The desktop's layouts as the platform layer reads them (XKB groups);
// sourceGroup is the group the text was typed in, or kNoKeyboardLayout.
// Reads the live keymap only when variants are asked for.
wxArrayString BuildLikePatterns(const wxString& text, int sourceGroup, bool otherLayouts);

// Empty when some character cannot be typed in the layout with at most Shift.
LayoutKeystrokes TextToKeystrokes(const wxString& text, const KeymapLayout& layout);

// The escaped pattern the keystrokes type in the layout; empty when some key
// does not type exactly one printable character there.
wxString RetypeKeystrokes(const LayoutKeystrokes& keystrokes, const KeymapLayout& layout);

void AddLayoutVariants(int sourceLayout, const LayoutKeystrokes& keystrokes,
                       const KeymapDescription& keymap, const wxString& escapedFirst,
                       wxArrayString& patterns);

// Decides whether the "search in other keyboard layouts" switch is offered.
// Looking keys up in an XKB keymap never disturbs the user's pending dead
// keys, so on X11 the answer is always true.
bool IsWindows10Build14393OrLater();

// Escapes '!', '%' and '_' with '!' for a LIKE ... ESCAPE '!' pattern.
wxString EscapeLikeText(const wxString& text);
