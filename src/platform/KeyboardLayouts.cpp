/*
 * Reads the keyboard groups from the X server and works out which character each key types in each
 * group, plain and with Shift. ReadNames supplies the groups with their names and codes,
 * ReadKeyboardMap runs the keycodes through the XKB translation for each group, and KeyForChar and
 * CharForKey search the resulting table without touching the display. Groups are added in order
 * with none skipped, so a position in a list equals the group number.
 */
#include "platform/KeyboardLayouts.h"

#include "platform/X11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBrules.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cstdlib>

namespace platform::kbd {
namespace {

// A null text gives no parts, but an empty field is kept: "us,,ru" gives "us", "" and "ru".
// Dropping it would move "ru" from group 2 to group 1.
std::vector<std::string> SplitCommas(const char* text)
{
    std::vector<std::string> parts;
    if (!text)
        return parts;
    std::string cur;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            parts.push_back(cur);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    return parts;
}

// The layouts as the rules name them ("us,ru"); empty when nobody set the
// rules property.
std::vector<std::string> RulesLayouts(Display* d)
{
    char* rules = nullptr;
    // Zeroed so that the frees below get null, which free accepts, when the property cannot be
    // read.
    XkbRF_VarDefsRec vd = {};
    std::vector<std::string> layouts;
    if (XkbRF_GetNamesProp(d, &rules, &vd))
        layouts = SplitCommas(vd.layout);
    std::free(rules);
    std::free(vd.model);
    std::free(vd.layout);
    std::free(vd.variant);
    std::free(vd.options);
    return layouts;
}

// Owns the description and frees it on every return path. A copy would free the same pointer
// again, so keep it a local.
struct XkbDesc
{
    XkbDescPtr xkb = nullptr;
    ~XkbDesc()
    {
        if (xkb)
            XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    }
};

std::vector<LayoutName> ReadNames(Display* d)
{
    std::vector<LayoutName> out;
    XkbDesc desc;
    desc.xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (!desc.xkb || XkbGetControls(d, XkbGroupsWrapMask, desc.xkb) != Success ||
        XkbGetNames(d, XkbGroupNamesMask, desc.xkb) != Success)
        return out;
    // Held to 1 to 4, the size of the group name array indexed below.
    int groups = std::clamp(int(desc.xkb->ctrls->num_groups), 1, XkbNumKbdGroups);
    std::vector<std::string> codes = RulesLayouts(d);
    for (int g = 0; g < groups; ++g) {
        LayoutName n;
        n.group = g;
        if (Atom a = desc.xkb->names->groups[g]) {
            if (char* s = XGetAtomName(d, a)) {
                n.name = s;
                XFree(s);
            }
        }
        // The rules may list fewer layouts than there are groups; the code then stays empty, but
        // the entry is still added.
        if (std::size_t(g) < codes.size())
            n.layoutCode = codes[std::size_t(g)];
        out.push_back(std::move(n));
    }
    return out;
}

// Function keys, keypad keys and dead keys live in 0xFD00..0xFFFF; none of
// them types a character that re-typing could use.
bool IsPlainCharKeysym(KeySym sym)
{
    // Keysyms above 0xFFFF pass: the direct Unicode ones (0x01000000 plus the code point) lie
    // there.
    return sym != NoSymbol && !(sym >= 0xFD00 && sym <= 0xFFFF);
}

} // namespace

std::optional<KeyStroke> KeyForChar(const LayoutKeys& layout, char32_t ch)
{
    for (const KeyChar& k : layout.keys) {
        if (k.ch == ch)
            return k.stroke;
    }
    return std::nullopt;
}

char32_t CharForKey(const LayoutKeys& layout, KeyStroke stroke)
{
    for (const KeyChar& k : layout.keys) {
        if (k.stroke == stroke)
            return k.ch;
    }
    return 0;
}

std::vector<LayoutName> InstalledLayouts()
{
    Display* d = x11::MainDisplay();
    return d ? ReadNames(d) : std::vector<LayoutName>{};
}

int CurrentLayout()
{
    Display* d = x11::MainDisplay();
    XkbStateRec state;
    if (!d || XkbGetState(d, XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.group;
}

KeyboardMap ReadKeyboardMap()
{
    KeyboardMap map;
    Display* d = x11::MainDisplay();
    if (!d)
        return map;
    std::vector<LayoutName> names = ReadNames(d);
    XkbDesc desc;
    desc.xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!desc.xkb)
        return map;
    XkbDescPtr xkb = desc.xkb;
    for (const LayoutName& n : names) {
        LayoutKeys layout;
        layout.group = n.group;
        layout.name = n.name;
        layout.layoutCode = n.layoutCode;
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && kc <= 255; ++kc) {
            if (XkbKeyNumGroups(xkb, kc) == 0)
                continue;
            for (bool shift : {false, true}) {
                unsigned int consumed = 0;
                KeySym sym = NoSymbol;
                // The core state carries the group in bits 13 and 14 beside the modifiers: group 1
                // with Shift is 0x2000 + 1 = 0x2001.
                unsigned state = XkbBuildCoreState(shift ? ShiftMask : 0, n.group);
                // Keys with fewer groups wrap, as they do when typed.
                if (!XkbTranslateKeyCode(xkb, KeyCode(kc), state, &consumed, &sym) ||
                    !IsPlainCharKeysym(sym))
                    continue;
                char32_t ch = gdk_keyval_to_unicode(guint(sym));
                // This also drops 0, GDK's answer for a keysym without a character, which leaves 0
                // free to mean "nothing" in CharForKey.
                if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
                    continue;
                layout.keys.push_back({{std::uint8_t(kc), shift}, ch});
            }
        }
        map.layouts.push_back(std::move(layout));
    }
    int current = CurrentLayout();
    // The active group is asked for after the table was read, so a layout change in between could
    // put it past the end.
    map.current = current < int(map.layouts.size()) ? current : 0;
    return map;
}

} // namespace platform::kbd
