#include "platform/Input.h"

#include "platform/KeyCodes.h"
#include "platform/X11.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::input {
namespace {

Display* Dpy()
{
    return x11::MainDisplay();
}

bool SendKey(int key, bool down)
{
    Display* d = Dpy();
    if (!d)
        return false;
    KeySym sym = keys::KeysymOfVirtualKey(key);
    KeyCode kc = sym ? XKeysymToKeycode(d, sym) : 0;
    if (!kc)
        return false;
    XTestFakeKeyEvent(d, kc, down ? True : False, CurrentTime);
    XFlush(d);
    return true;
}

// Decodes UTF-8, dropping malformed sequences rather than guessing.
std::u32string DecodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
            out.push_back(cp);
        i += ok ? len : 1;
    }
    return out;
}

KeySym KeysymOfChar(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000 | c;
}

// A character's own key in the current keymap and layout group, reached
// with no modifier or with Shift alone.
struct NativeKey
{
    KeyCode kc = 0;
    bool shift = false;
};

// The server's keymap and keyboard state, as a receiver translates keys now.
struct Keymap
{
    XkbDescPtr xkb = nullptr;
    XkbStateRec state = {};

    explicit Keymap(Display* d)
    {
        xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (xkb && XkbGetState(d, XkbUseCoreKbd, &state) != Success) {
            XkbFreeKeyboard(xkb, 0, True);
            xkb = nullptr;
        }
    }
    ~Keymap()
    {
        if (xkb)
            XkbFreeKeyboard(xkb, 0, True);
    }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The keysym this key gives, or NoSymbol when a lock that the key's
    // type leaves alone (Caps Lock on a one-level key) would change it.
    KeySym Translate(KeyCode kc, bool shift) const
    {
        const unsigned mods = state.locked_mods | (shift ? ShiftMask : 0);
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        if (!XkbTranslateKeyCode(xkb, kc, XkbBuildCoreState(mods, state.group), &consumed, &sym))
            return NoSymbol;
        if ((state.locked_mods & LockMask) && !(consumed & LockMask)) {
            KeySym lower = NoSymbol, upper = NoSymbol;
            XConvertCase(sym, &lower, &upper);
            if (lower != upper)
                return NoSymbol;
        }
        return sym;
    }

    NativeKey Find(KeySym sym, const std::set<KeyCode>& skip) const
    {
        if (!xkb || sym == NoSymbol)
            return {};
        for (bool shift : {false, true})
            for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
                if (!skip.count(KeyCode(kc)) && Translate(KeyCode(kc), shift) == sym)
                    return {KeyCode(kc), shift};
        return {};
    }
};

// Characters that get a keycode of their own (everything but line breaks,
// tabs and control characters).
bool NeedsBinding(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

// Typing borrows keycodes the keymap leaves empty and binds the text's
// characters to them. A receiver translates a key with the keymap as it is
// when it gets to the key, which for a busy receiver is long after the key
// was sent; a binding changed before then turns the key into another
// character or none. So bindings stay as long as they can: a character keeps
// its keycode from batch to batch and from text to text, a keycode is bound
// to another character only once its last key is kReuseAfterMs old (the
// characters of a text with more distinct characters than there are spare
// keycodes rotate through them), and the keycodes go back to the keymap only
// after typing has been idle for kRestoreAfterIdleMs.
//
// Characters the keymap already has on its first two levels (plain letters,
// digits and punctuation on the usual layouts) are typed with their own key,
// Shift added where needed: no rebinding can turn those into something else
// however late the receiver reads them, and they leave the spare keycodes
// to the characters that need them.
constexpr int kSettleMs = 20;
constexpr int kReuseAfterMs = 1000;
constexpr int kRestoreAfterIdleMs = 5000;

using Clock = std::chrono::steady_clock;

class Typer
{
public:
    bool Enqueue(std::u32string text, const TypeOptions& options, std::function<void(bool)> done)
    {
        Display* d = Dpy();
        if (!d)
            return false;
        if (m_jobs.empty() && SpareKeycodes(d).empty())
            return false;
        m_jobs.push_back({std::move(text), options, std::move(done)});
        if (m_jobs.size() == 1)
            StartJob();
        return true;
    }

    bool Busy() const { return !m_jobs.empty(); }

    void Stop()
    {
        if (m_step)
            g_source_remove(m_step);
        m_step = 0;
        m_jobs.clear();
        m_batch.clear();
        m_native.clear();
        Restore();
    }

    // Gives the borrowed keycodes back at once (the program ends).
    void Restore()
    {
        CancelRestore();
        if (Display* d = Dpy(); d && !m_bound.empty()) {
            std::set<KeyCode> all;
            for (const auto& [kc, b] : CurrentBindings(d))
                all.insert(kc);
            ChangeKeys(d, {}, all);
        }
        m_bound.clear();
    }

private:
    struct Job
    {
        std::u32string text;
        TypeOptions options;
        std::function<void(bool)> done;
    };

    struct Binding
    {
        char32_t ch = 0;
        Clock::time_point lastSent;
    };

    // Keycodes without any keysym, plus the ones this typer holds.
    std::vector<KeyCode> SpareKeycodes(Display* d)
    {
        int minKc = 0, maxKc = 0;
        XDisplayKeycodes(d, &minKc, &maxKc);
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(d, KeyCode(minKc), maxKc - minKc + 1, &per);
        std::vector<KeyCode> spare;
        if (!syms)
            return spare;
        for (int kc = minKc; kc <= maxKc; ++kc) {
            bool empty = true;
            for (int i = 0; i < per && empty; ++i)
                empty = syms[(kc - minKc) * per + i] == NoSymbol;
            if (empty || m_bound.count(KeyCode(kc)))
                spare.push_back(KeyCode(kc));
        }
        XFree(syms);
        return spare;
    }

    // The borrowed keycodes that still carry this typer's keysym: another
    // program (a layout switch) may have replaced the keymap meanwhile.
    std::map<KeyCode, Binding> CurrentBindings(Display* d) const
    {
        std::map<KeyCode, Binding> held;
        if (m_bound.empty())
            return held;
        // Asked of the server: the client's copy of the keymap lags behind.
        const KeyCode lo = m_bound.begin()->first, hi = m_bound.rbegin()->first;
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(d, lo, hi - lo + 1, &per);
        if (!syms)
            return held;
        for (const auto& [kc, b] : m_bound)
            if (per > 0 && syms[(kc - lo) * per] == KeysymOfChar(b.ch))
                held[kc] = b;
        XFree(syms);
        return held;
    }

    void Schedule(int ms, void (Typer::*step)())
    {
        m_next = step;
        auto cb = [](gpointer self) -> gboolean {
            auto* t = static_cast<Typer*>(self);
            t->m_step = 0;
            (t->*(t->m_next))();
            return G_SOURCE_REMOVE;
        };
        m_step = g_timeout_add(guint(std::max(ms, 0)), cb, this);
    }

    void ScheduleRestore()
    {
        CancelRestore();
        auto cb = [](gpointer self) -> gboolean {
            auto* t = static_cast<Typer*>(self);
            t->m_restoreTimer = 0;
            if (t->m_jobs.empty())
                t->Restore();
            return G_SOURCE_REMOVE;
        };
        m_restoreTimer = g_timeout_add(kRestoreAfterIdleMs, cb, this);
    }

    void CancelRestore()
    {
        if (m_restoreTimer)
            g_source_remove(m_restoreTimer);
        m_restoreTimer = 0;
    }

    void StartJob()
    {
        CancelRestore();
        m_pos = 0;
        m_ok = true;
        Display* d = Dpy();
        if (d) {
            XSync(d, False);  // the keymap as the server has it now
            m_bound = CurrentBindings(d);
            m_spare = SpareKeycodes(d);
        }
        if (!d || m_spare.empty())
            m_ok = false;
        StartBatch();
    }

    void StartBatch()
    {
        Display* d = Dpy();
        Job& job = m_jobs.front();
        m_batch.clear();
        m_native.clear();
        if (!d || !m_ok || m_pos >= job.text.size()) {
            FinishJob();
            return;
        }
        const Clock::time_point now = Clock::now();
        std::set<KeyCode> used; // by this batch
        std::map<KeyCode, char32_t> rebind;
        Clock::time_point oldest = Clock::time_point::max();
        const Keymap keymap(d);
        std::set<KeyCode> borrowed;
        for (const auto& [k, b] : m_bound)
            borrowed.insert(k);
        m_batchEnd = m_pos;
        for (; m_batchEnd < job.text.size(); ++m_batchEnd) {
            const char32_t c = job.text[m_batchEnd];
            if (!NeedsBinding(c) || m_batch.count(c) || m_native.count(c))
                continue;
            if (const NativeKey nk = keymap.Find(KeysymOfChar(c), borrowed); nk.kc) {
                m_native[c] = nk;
                continue;
            }
            KeyCode kc = 0;
            for (const auto& [k, b] : m_bound)
                if (b.ch == c)
                    kc = k;
            if (!kc) {
                // A keycode nobody uses, else the one whose last key is oldest,
                // when that is old enough.
                Clock::time_point best = Clock::time_point::max();
                for (KeyCode k : m_spare) {
                    if (used.count(k))
                        continue;
                    auto it = m_bound.find(k);
                    if (it == m_bound.end()) {
                        kc = k;
                        break;
                    }
                    if (it->second.lastSent < best) {
                        best = it->second.lastSent;
                        kc = k;
                    }
                }
                if (kc && m_bound.count(kc) && now - best < std::chrono::milliseconds(kReuseAfterMs)) {
                    oldest = std::min(oldest, best);
                    kc = 0;
                }
                if (!kc)
                    break;
                rebind[kc] = c;
                m_bound[kc] = Binding{c, Clock::time_point()};
            }
            used.insert(kc);
            m_batch[c] = kc;
        }
        if (m_batchEnd == m_pos) {
            // Every keycode is bound to a character sent moments ago: wait
            // until the oldest may be taken.
            const auto wait = oldest + std::chrono::milliseconds(kReuseAfterMs) - now;
            Schedule(int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()), &Typer::StartBatch);
            return;
        }
        if (rebind.empty()) {
            SendStep();
            return;
        }
        if (!ChangeKeys(d, rebind, {}))
            m_ok = false;
        Schedule(kSettleMs, &Typer::SendStep);
    }

    // Binds and empties keycodes in one request, so that other clients
    // (window managers reload their whole keymap) see one change per batch
    // rather than one per key.
    bool ChangeKeys(Display* d, const std::map<KeyCode, char32_t>& bind, const std::set<KeyCode>& clear)
    {
        XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!xkb)
            return false;
        XkbMapChangesRec changes = {};
        int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
        int lo = 255, hi = 0;
        bool ok = true;
        auto change = [&](KeyCode kc, KeySym sym) {
            // One group, one level: Shift and the active layout change nothing.
            ok &= XkbChangeTypesOfKey(xkb, kc, sym ? 1 : 0, XkbGroup1Mask, types, &changes) ==
                  Success;
            if (sym) {
                KeySym* syms = XkbResizeKeySyms(xkb, kc, 1);
                ok &= syms != nullptr;
                if (syms)
                    syms[0] = sym;
            }
            lo = std::min(lo, int(kc));
            hi = std::max(hi, int(kc));
        };
        for (const auto& [kc, c] : bind)
            change(kc, KeysymOfChar(c));
        for (KeyCode kc : clear)
            if (!bind.count(kc))
                change(kc, NoSymbol);
        if (ok && lo <= hi) {
            changes.changed |= XkbKeySymsMask;
            changes.first_key_sym = KeyCode(lo);
            changes.num_key_syms = std::uint8_t(hi - lo + 1);
            x11::ErrorTrap trap(d);
            ok = XkbChangeMap(d, xkb, &changes) && trap.Sync() == 0;
        }
        XkbFreeKeyboard(xkb, 0, True);
        return ok;
    }

    void SendStep()
    {
        Display* d = Dpy();
        Job& job = m_jobs.front();
        while (d && m_pos < m_batchEnd) {
            char32_t c = job.text[m_pos++];
            bool sent = true;
            if (c == U'\n') {
                if (job.options.shiftReturn)
                    m_ok &= SendKeyDown(keys::vk::Shift);
                m_ok &= SendKeyPress(keys::vk::Return);
                if (job.options.shiftReturn)
                    m_ok &= SendKeyUp(keys::vk::Shift);
            } else if (c == U'\t') {
                m_ok &= SendKeyPress(keys::vk::Tab);
            } else if (auto nk = m_native.find(c); nk != m_native.end()) {
                if (nk->second.shift)
                    m_ok &= SendKeyDown(keys::vk::Shift);
                XTestFakeKeyEvent(d, nk->second.kc, True, CurrentTime);
                XTestFakeKeyEvent(d, nk->second.kc, False, CurrentTime);
                if (nk->second.shift)
                    m_ok &= SendKeyUp(keys::vk::Shift);
                XFlush(d);
            } else if (auto it = m_batch.find(c); it != m_batch.end()) {
                XTestFakeKeyEvent(d, it->second, True, CurrentTime);
                XTestFakeKeyEvent(d, it->second, False, CurrentTime);
                XFlush(d);
                m_bound[it->second].lastSent = Clock::now();
            } else {
                sent = false; // "\r" and other control characters
            }
            if (sent && job.options.delayMs > 0 && m_pos < m_batchEnd) {
                Schedule(job.options.delayMs, &Typer::SendStep);
                return;
            }
        }
        // Keys sent while another program replaced the keymap arrive as
        // something else or not at all: that text is not delivered.
        if (d && !m_batch.empty()) {
            XSync(d, False);
            const std::map<KeyCode, Binding> held = CurrentBindings(d);
            for (const auto& [c, kc] : m_batch)
                if (!held.count(kc))
                    m_ok = false;
        }
        if (d && !m_native.empty()) {
            const Keymap keymap(d);
            for (const auto& [c, nk] : m_native)
                if (!keymap.xkb || keymap.Translate(nk.kc, nk.shift) != KeysymOfChar(c))
                    m_ok = false;
        }
        const int pause = m_pos < job.text.size() ? job.options.delayMs : 0;
        Schedule(pause, &Typer::StartBatch);
    }

    void FinishJob()
    {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        bool ok = m_ok;
        if (!m_jobs.empty())
            StartJob();
        else if (!m_bound.empty())
            ScheduleRestore();
        if (job.done)
            job.done(ok);
    }

    std::deque<Job> m_jobs;
    std::vector<KeyCode> m_spare;
    std::map<KeyCode, Binding> m_bound;  // borrowed keycodes
    std::map<char32_t, KeyCode> m_batch; // this batch's borrowed characters
    std::map<char32_t, NativeKey> m_native; // and those on their own keys
    std::size_t m_pos = 0;
    std::size_t m_batchEnd = 0;
    bool m_ok = true;
    guint m_restoreTimer = 0;
    guint m_step = 0; // the next step's timeout
    void (Typer::*m_next)() = nullptr;
};

Typer& TheTyper()
{
    static Typer* typer = [] {
        // Keycodes still borrowed when the program ends go back then.
        std::atexit([] {
            if (Dpy())
                TheTyper().Restore();
        });
        return new Typer; // outlives static destruction
    }();
    return *typer;
}

} // namespace

bool SendKeyDown(int key)
{
    return SendKey(key, true);
}

bool SendKeyUp(int key)
{
    return SendKey(key, false);
}

bool SendKeyPress(int key)
{
    return SendKey(key, true) && SendKey(key, false);
}

bool SendMouseButton(MouseButton button, bool down)
{
    Display* d = Dpy();
    if (!d)
        return false;
    static const unsigned kButtons[] = {1, 3, 2, 8, 9};
    XTestFakeButtonEvent(d, kButtons[int(button)], down ? True : False, CurrentTime);
    XFlush(d);
    return true;
}

bool MovePointer(int x, int y)
{
    Display* d = Dpy();
    if (!d)
        return false;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    return true;
}

bool SendPasteKeystroke(bool withCtrlV)
{
    int modifier = withCtrlV ? keys::vk::Control : keys::vk::Shift;
    int key = withCtrlV ? 'V' : keys::vk::Insert;
    if (!SendKeyDown(modifier))
        return false;
    bool ok = SendKeyPress(key);
    return SendKeyUp(modifier) && ok;
}

bool TypeText(std::string_view utf8, const TypeOptions& options, std::function<void(bool)> done)
{
    return TheTyper().Enqueue(DecodeUtf8(utf8), options, std::move(done));
}

bool IsTyping()
{
    return TheTyper().Busy();
}

void StopTyping()
{
    TheTyper().Stop();
}

bool IsKeyDown(int key)
{
    Display* d = Dpy();
    if (!d || key <= 0)
        return false;
    char keymap[32];
    XQueryKeymap(d, keymap);
    for (int kc = 8; kc < 256; ++kc) {
        if ((keymap[kc / 8] & (1 << (kc % 8))) &&
            keys::VirtualKeyOfKeysym(std::uint32_t(XkbKeycodeToKeysym(d, KeyCode(kc), 0, 0))) == key)
            return true;
    }
    return false;
}

int VirtualKeyOfKeycode(int keycode)
{
    Display* d = Dpy();
    if (!d || keycode < 8 || keycode > 255)
        return 0;
    return keys::VirtualKeyOfKeysym(std::uint32_t(XkbKeycodeToKeysym(d, KeyCode(keycode), 0, 0)));
}

unsigned ModifiersDown()
{
    Display* d = Dpy();
    if (!d)
        return 0;
    char keymap[32];
    XQueryKeymap(d, keymap);
    unsigned mods = 0;
    for (int kc = 8; kc < 256; ++kc) {
        if (!(keymap[kc / 8] & (1 << (kc % 8))))
            continue;
        switch (XkbKeycodeToKeysym(d, KeyCode(kc), 0, 0)) {
        case XK_Control_L:
        case XK_Control_R:
            mods |= keys::ModCtrl;
            break;
        case XK_Shift_L:
        case XK_Shift_R:
            mods |= keys::ModShift;
            break;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:
            mods |= keys::ModAlt;
            break;
        case XK_Super_L:
        case XK_Super_R:
            mods |= keys::ModWin;
            break;
        default:
            break;
        }
    }
    return mods;
}

unsigned MouseButtonsDown()
{
    Display* d = Dpy();
    if (!d)
        return 0;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return 0;
    unsigned bits = 0;
    if (mask & Button1Mask)
        bits |= 1u << int(MouseButton::Left);
    if (mask & Button3Mask)
        bits |= 1u << int(MouseButton::Right);
    if (mask & Button2Mask)
        bits |= 1u << int(MouseButton::Middle);
    return bits;
}

unsigned LockKeysOn()
{
    Display* d = Dpy();
    if (!d)
        return 0;
    unsigned bits = 0;
    auto on = [d](const char* name) {
        Bool state = False;
        Atom atom = XInternAtom(d, name, True);
        return atom != None && XkbGetNamedIndicator(d, atom, nullptr, &state, nullptr, nullptr) && state;
    };
    if (on("Caps Lock"))
        bits |= CapsLockOn;
    if (on("Num Lock"))
        bits |= NumLockOn;
    return bits;
}

} // namespace platform::input
