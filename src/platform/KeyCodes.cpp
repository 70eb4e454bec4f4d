/*
 * Translates between the key codes stored with hotkeys, X keysyms and English display names.
 * Letters, digits and F1 to F24 are worked out by offset, since both numberings run without gaps
 * there; the remaining keys come from one constant table. That table is searched from the front
 * for a virtual key and from the back for a keysym, so the order of its rows decides which match
 * wins. No display is needed and no state is kept. A failed translation gives 0, while a positive
 * code without a name is shown as its number.
 */
#include "platform/KeyCodes.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace platform::keys {
namespace {

// Ties one virtual key to one keysym and one display name. Rows that share a key should carry the
// same name, since KeyName shows the first one's.
struct KeyRow
{
    int key;
    std::uint32_t keysym;
    const char* name;
};

// One row per key a hotkey can use. Where several keysyms mean the same key
// (Alt_L and Meta_L) the first row of a virtual key is its keysym, and the
// reverse lookup accepts the others.
constexpr KeyRow kKeys[] = {
    {vk::Back, XK_BackSpace, "Backspace"},
    {vk::Tab, XK_Tab, "Tab"},
    {vk::Tab, XK_ISO_Left_Tab, "Tab"},
    {vk::Clear, XK_Clear, "Clear"},
    {vk::Clear, XK_KP_Begin, "Clear"},
    {vk::Return, XK_Return, "Enter"},
    {vk::Return, XK_KP_Enter, "Enter"},
    {vk::Shift, XK_Shift_L, "Shift"},
    {vk::Control, XK_Control_L, "Ctrl"},
    {vk::Menu, XK_Alt_L, "Alt"},
    {vk::Pause, XK_Pause, "Pause"},
    {vk::Capital, XK_Caps_Lock, "Caps Lock"},
    {vk::Escape, XK_Escape, "Esc"},
    {vk::Space, XK_space, "Space"},
    {vk::Prior, XK_Prior, "Page Up"},
    {vk::Next, XK_Next, "Page Down"},
    {vk::End, XK_End, "End"},
    {vk::Home, XK_Home, "Home"},
    {vk::Left, XK_Left, "Left"},
    {vk::Up, XK_Up, "Up"},
    {vk::Right, XK_Right, "Right"},
    {vk::Down, XK_Down, "Down"},
    {vk::Select, XK_Select, "Select"},
    {vk::Print, XK_Print, "Print Screen"},
    {vk::Execute, XK_Execute, "Execute"},
    {vk::Snapshot, XK_Print, "Print Screen"},
    {vk::Insert, XK_Insert, "Insert"},
    {vk::Delete, XK_Delete, "Delete"},
    {vk::Help, XK_Help, "Help"},
    {vk::LWin, XK_Super_L, "Left Win"},
    {vk::RWin, XK_Super_R, "Right Win"},
    {vk::Apps, XK_Menu, "Application"},
    {vk::Sleep, XF86XK_Sleep, "Sleep"},
    {96, XK_KP_0, "Num 0"},
    {97, XK_KP_1, "Num 1"},
    {98, XK_KP_2, "Num 2"},
    {99, XK_KP_3, "Num 3"},
    {100, XK_KP_4, "Num 4"},
    {101, XK_KP_5, "Num 5"},
    {102, XK_KP_6, "Num 6"},
    {103, XK_KP_7, "Num 7"},
    {104, XK_KP_8, "Num 8"},
    {105, XK_KP_9, "Num 9"},
    {vk::Multiply, XK_KP_Multiply, "Num *"},
    {vk::Add, XK_KP_Add, "Num +"},
    {vk::Separator, XK_KP_Separator, "Num Separator"},
    {vk::Subtract, XK_KP_Subtract, "Num -"},
    {vk::Decimal, XK_KP_Decimal, "Num Del"},
    {vk::Divide, XK_KP_Divide, "Num /"},
    {vk::NumLock, XK_Num_Lock, "Num Lock"},
    {vk::Scroll, XK_Scroll_Lock, "Scroll Lock"},
    {vk::LShift, XK_Shift_L, "Left Shift"},
    {vk::RShift, XK_Shift_R, "Right Shift"},
    {vk::LControl, XK_Control_L, "Left Ctrl"},
    {vk::RControl, XK_Control_R, "Right Ctrl"},
    {vk::LMenu, XK_Alt_L, "Left Alt"},
    {vk::LMenu, XK_Meta_L, "Left Alt"},
    {vk::RMenu, XK_Alt_R, "Right Alt"},
    {vk::RMenu, XK_Meta_R, "Right Alt"},
    {vk::RMenu, XK_ISO_Level3_Shift, "Right Alt"},
    {166, XF86XK_Back, "Browser Back"},
    {167, XF86XK_Forward, "Browser Forward"},
    {168, XF86XK_Refresh, "Browser Refresh"},
    {169, XF86XK_Stop, "Browser Stop"},
    {170, XF86XK_Search, "Browser Search"},
    {171, XF86XK_Favorites, "Browser Favorites"},
    {172, XF86XK_HomePage, "Browser Home"},
    {173, XF86XK_AudioMute, "Volume Mute"},
    {174, XF86XK_AudioLowerVolume, "Volume Down"},
    {175, XF86XK_AudioRaiseVolume, "Volume Up"},
    {176, XF86XK_AudioNext, "Next Track"},
    {177, XF86XK_AudioPrev, "Previous Track"},
    {178, XF86XK_AudioStop, "Stop Media"},
    {179, XF86XK_AudioPlay, "Play/Pause Media"},
    {180, XF86XK_Mail, "Start Mail"},
    {181, XF86XK_AudioMedia, "Select Media"},
    {182, XF86XK_MyComputer, "Start Application 1"},
    {183, XF86XK_Calculator, "Start Application 2"},
    // Punctuation keys by their US position, as the virtual keys define them.
    {0xBA, XK_semicolon, ";"},
    {0xBB, XK_equal, "="},
    {0xBC, XK_comma, ","},
    {0xBD, XK_minus, "-"},
    {0xBE, XK_period, "."},
    {0xBF, XK_slash, "/"},
    {0xC0, XK_grave, "`"},
    {0xDB, XK_bracketleft, "["},
    {0xDC, XK_backslash, "\\"},
    {0xDD, XK_bracketright, "]"},
    {0xDE, XK_apostrophe, "'"},
    {0xE2, XK_less, "<"},
};

// Sided rows come after the plain Shift/Ctrl/Alt rows (and Snapshot after
// Print) on purpose: the reverse lookup prefers the later row.
const KeyRow* RowOfKeysym(std::uint32_t keysym)
{
    // Walking backwards gives XK_Shift_L as LShift (160), not Shift (16), and XK_Print as Snapshot
    // (44), not Print (42). A new row that reuses a keysym takes it over when placed below the old
    // one.
    for (auto it = std::rbegin(kKeys); it != std::rend(kKeys); ++it) {
        if (it->keysym == keysym)
            return &*it;
    }
    return nullptr;
}

const KeyRow* RowOfKey(int key)
{
    // The first match wins: Tab (9) gives XK_Tab and not XK_ISO_Left_Tab, and RMenu (165) gives
    // XK_Alt_R.
    for (const KeyRow& row : kKeys) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

} // namespace

std::uint32_t KeysymOfVirtualKey(int key)
{
    // Letters become the lower-case keysym, the one without Shift: 'D' (68) gives XK_a + 3, which
    // is XK_d. Lower-case ASCII codes are not letters here; 97 is Num 1 and comes from the table.
    if (key >= 'A' && key <= 'Z')
        return XK_a + (key - 'A');
    if (key >= '0' && key <= '9')
        return XK_0 + (key - '0');
    // F5 is 116, so it lies 116 - 112 = 4 steps past XK_F1.
    if (key >= vk::F1 && key <= vk::F24)
        return XK_F1 + (key - vk::F1);
    const KeyRow* row = RowOfKey(key);
    return row ? row->keysym : 0;
}

// Going to a keysym and back need not return the same key: Shift (16) gives XK_Shift_L, which
// comes back as LShift (160).
int VirtualKeyOfKeysym(std::uint32_t keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return 'A' + int(keysym - XK_a);
    // Both cases of a letter end at one code, so XK_d and XK_D each give 68.
    if (keysym >= XK_A && keysym <= XK_Z)
        return 'A' + int(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9)
        return '0' + int(keysym - XK_0);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return vk::F1 + int(keysym - XK_F1);
    const KeyRow* row = RowOfKeysym(keysym);
    return row ? row->key : 0;
}

std::string KeyName(int key)
{
    if (key <= 0)
        return {};
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, char(key));
    // F1 is 112, hence the + 1: 116 gives 4 + 1, "F5".
    if (key >= vk::F1 && key <= vk::F24)
        return "F" + std::to_string(key - vk::F1 + 1);
    const KeyRow* row = RowOfKey(key);
    // A code with no row, such as 200, comes out as "200", so the text still identifies the key.
    return row ? row->name : std::to_string(key);
}

} // namespace platform::keys
