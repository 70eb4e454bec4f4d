/*
 * Turns registered combinations into passive key grabs on the X root window, and the KeyPress
 * events these bring back into ids for the handler. Registering stores an entry only once the
 * server has granted its grab. The entry keeps the keycode and modifier bits used for that grab,
 * and both event matching and release rely on them. A keymap change therefore releases the old
 * grabs first, then reads the modifier layout again and grabs anew.
 */
#include "platform/Hotkeys.h"

#include "platform/InputConnection.h"
#include "platform/KeyCodes.h"
#include "platform/X11.h"

#include <X11/keysym.h>

#include <map>

namespace platform {
namespace {

struct ModifierMasks
{
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned numLock = Mod2Mask;
};

// Alt, Super and Num Lock sit on whichever ModN the keymap puts them.
ModifierMasks ReadModifierMasks(Display* d)
{
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map)
        return masks;
    auto maskOf = [&](KeySym sym, unsigned fallback) {
        KeyCode kc = XKeysymToKeycode(d, sym);
        // Unused slots of the modifier map hold 0, so a missing key must not be searched for: it
        // would match one of them.
        if (!kc)
            return fallback;
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                // The row gives the mask: a keycode found in row 3 yields 1 << 3 = 8, which is
                // Mod1Mask.
                if (map->modifiermap[mod * map->max_keypermod + i] == kc)
                    return 1u << mod;
            }
        }
        return fallback;
    };
    masks.alt = maskOf(XK_Alt_L, maskOf(XK_Meta_L, Mod1Mask));
    masks.super = maskOf(XK_Super_L, Mod4Mask);
    masks.numLock = maskOf(XK_Num_Lock, Mod2Mask);
    XFreeModifiermap(map);
    return masks;
}

} // namespace

struct GlobalHotkeys::Impl
{
    struct Entry
    {
        unsigned modifiers = 0; // keys::Modifier bits
        int key = 0;
        KeyCode keycode = 0;    // 0 while the key is not on the keyboard
        unsigned xmods = 0;
    };

    Handler handler;
    x11::InputConnection conn;
    ModifierMasks masks;
    std::map<int, Entry> entries;

    unsigned ToXMods(unsigned modifiers) const
    {
        unsigned m = 0;
        if (modifiers & keys::ModAlt)
            m |= masks.alt;
        if (modifiers & keys::ModCtrl)
            m |= ControlMask;
        if (modifiers & keys::ModShift)
            m |= ShiftMask;
        if (modifiers & keys::ModWin)
            m |= masks.super;
        return m;
    }

    // The lock keys must not change what a combination means.
    unsigned LockVariants(int i) const
    {
        // With Num Lock on Mod2 (16), i = 0 to 3 gives 0, 2, 16 and 18: neither lock, Caps, Num,
        // both.
        static const unsigned kLock[] = {0, LockMask};
        return kLock[i & 1] | ((i & 2) ? masks.numLock : 0);
    }

    void Ungrab(const Entry& e)
    {
        // Keycode 0 is AnyKey to X and would release the grabs of other entries with the same
        // modifiers.
        if (!e.keycode)
            return;
        Window root = DefaultRootWindow(conn.Get());
        for (int i = 0; i < 4; ++i)
            XUngrabKey(conn.Get(), e.keycode, e.xmods | LockVariants(i), root);
    }

    HotkeyResult Grab(Entry& e)
    {
        Display* d = conn.Get();
        e.keycode = 0;
        KeySym sym = keys::KeysymOfVirtualKey(e.key);
        KeyCode kc = sym ? XKeysymToKeycode(d, sym) : 0;
        if (!kc)
            return HotkeyResult::NoSuchKey;
        e.keycode = kc;
        e.xmods = ToXMods(e.modifiers);
        // XGrabKey returns no verdict; a refusal arrives later as an X error, so the outcome is
        // known only after the sync below.
        x11::ErrorTrap trap(d);
        Window root = DefaultRootWindow(d);
        for (int i = 0; i < 4; ++i)
            XGrabKey(d, kc, e.xmods | LockVariants(i), root, False, GrabModeAsync, GrabModeAsync);
        if (trap.Sync() == 0)
            return HotkeyResult::Ok;
        // A partial grab would make the combination work only with some lock
        // states; take back whatever was granted.
        Ungrab(e);
        e.keycode = 0;
        return HotkeyResult::Taken;
    }

    void Regrab()
    {
        // Release everything before grabbing anything: a late release could drop a combination
        // another entry has just been given.
        for (auto& [id, e] : entries)
            Ungrab(e);
        masks = ReadModifierMasks(conn.Get());
        // An entry that fails here stays in the map with keycode 0, matches no event, and is tried
        // again at the next keymap change.
        for (auto& [id, e] : entries)
            Grab(e);
        XFlush(conn.Get());
    }

    void OnEvent(XEvent& ev)
    {
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            if (ev.xmapping.request != MappingPointer)
                Regrab();
            return;
        }
        if (ev.type != KeyPress)
            return;
        // Drops lock and mouse button bits: Ctrl+Alt with Num Lock on, 4 + 8 + 16 = 28, becomes 12
        // and equals the stored bits.
        unsigned relevant = ShiftMask | ControlMask | masks.alt | masks.super;
        unsigned state = ev.xkey.state & relevant;
        for (const auto& [id, e] : entries) {
            if (e.keycode == ev.xkey.keycode && e.xmods == state) {
                // The press made the grab an active one until the key is
                // up: a menu or window the action opens could not take the
                // keyboard meanwhile. Its repeats still come, the grab
                // itself stays.
                XUngrabKeyboard(conn.Get(), ev.xkey.time);
                XSync(conn.Get(), False);
                // The handler may unregister this id, which frees the map node the reference
                // points into.
                int fired = id;
                handler(fired); // may destroy this object: touch nothing after
                return;
            }
        }
    }
};

GlobalHotkeys::GlobalHotkeys(Handler handler) : m(std::make_unique<Impl>())
{
    m->handler = std::move(handler);
    if (m->conn) {
        m->masks = ReadModifierMasks(m->conn.Get());
        m->conn.Watch([impl = m.get()](XEvent& ev) { impl->OnEvent(ev); });
    }
}

GlobalHotkeys::~GlobalHotkeys()
{
    UnregisterAll();
}

HotkeyResult GlobalHotkeys::Register(int id, unsigned modifiers, int key)
{
    Unregister(id);
    if (!m->conn)
        return HotkeyResult::NoDisplay;
    modifiers &= keys::ModAlt | keys::ModCtrl | keys::ModShift | keys::ModWin;
    if (key <= 0 || key > 254)
        return HotkeyResult::NoSuchKey;
    // X lets one client grab the same combination twice without an error, so duplicates must be
    // found here.
    for (const auto& [otherId, e] : m->entries) {
        if (e.key == key && e.modifiers == modifiers)
            return HotkeyResult::Taken;
    }
    Impl::Entry e;
    e.modifiers = modifiers;
    e.key = key;
    HotkeyResult result = m->Grab(e);
    if (result == HotkeyResult::Ok)
        m->entries[id] = e;
    return result;
}

bool GlobalHotkeys::Unregister(int id)
{
    auto it = m->entries.find(id);
    if (it == m->entries.end())
        return false;
    m->Ungrab(it->second);
    if (m->conn)
        XFlush(m->conn.Get());
    m->entries.erase(it);
    return true;
}

void GlobalHotkeys::UnregisterAll()
{
    for (auto& [id, e] : m->entries)
        m->Ungrab(e);
    // Waits until the server has processed the releases, so the combinations are free for others
    // on return.
    if (m->conn)
        XSync(m->conn.Get(), False);
    m->entries.clear();
}

bool GlobalHotkeys::IsRegistered(int id) const
{
    return m->entries.count(id) != 0;
}

} // namespace platform
