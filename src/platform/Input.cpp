#include "platform/Input.h"

#include "platform/KeyCodes.h"
#include "platform/X11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glib.h>

#include <deque>
#include <algorithm>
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

// Characters that get a keycode of their own (everything but line breaks,
// tabs and control characters).
bool NeedsBinding(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

// Typing binds the characters of a batch to keycodes the keymap leaves
// empty. Toolkits translate a key with the keymap current when they process
// it, so a batch stays bound until its keys have surely been handled:
// bind, settle, send, linger, then the next batch (or the restore).
constexpr int kSettleMs = 20;
constexpr int kLingerMs = 150;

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

private:
    struct Job
    {
        std::u32string text;
        TypeOptions options;
        std::function<void(bool)> done;
    };

    static std::vector<KeyCode> SpareKeycodes(Display* d)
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
            if (empty)
                spare.push_back(KeyCode(kc));
        }
        XFree(syms);
        return spare;
    }

    void Schedule(int ms, void (Typer::*step)())
    {
        m_next = step;
        auto cb = [](gpointer self) -> gboolean {
            auto* t = static_cast<Typer*>(self);
            (t->*(t->m_next))();
            return G_SOURCE_REMOVE;
        };
        g_timeout_add(guint(ms), cb, this);
    }

    void StartJob()
    {
        m_pos = 0;
        m_ok = true;
        m_spare = SpareKeycodes(Dpy());
        if (m_spare.empty())
            m_ok = false;
        StartBatch();
    }

    void StartBatch()
    {
        Display* d = Dpy();
        Job& job = m_jobs.front();
        m_bound.clear();
        if (!d || !m_ok || m_pos >= job.text.size()) {
            if (d && !m_dirty.empty())
                SetKeys(d, {}); // the last batch has lingered: give the keys back
            FinishJob();
            return;
        }
        m_batchEnd = m_pos;
        while (m_batchEnd < job.text.size()) {
            char32_t c = job.text[m_batchEnd];
            if (NeedsBinding(c) && !m_bound.count(c)) {
                if (m_bound.size() == m_spare.size())
                    break;
                m_bound[c] = m_spare[m_bound.size()];
            }
            ++m_batchEnd;
        }
        if (m_bound.empty()) {
            SendStep();
            return;
        }
        if (!SetKeys(d, m_bound))
            m_ok = false;
        Schedule(kSettleMs, &Typer::SendStep);
    }

    // Binds the batch's characters and empties the keycodes of the previous
    // batch in one request, so that other clients (window managers reload
    // their whole keymap) see one change per batch rather than one per key.
    bool SetKeys(Display* d, const std::map<char32_t, KeyCode>& bind)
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
        std::set<KeyCode> now;
        for (const auto& [c, kc] : bind) {
            change(kc, KeysymOfChar(c));
            now.insert(kc);
        }
        for (KeyCode kc : m_dirty) {
            if (!now.count(kc))
                change(kc, NoSymbol);
        }
        if (ok) {
            changes.changed |= XkbKeySymsMask;
            changes.first_key_sym = KeyCode(lo);
            changes.num_key_syms = std::uint8_t(hi - lo + 1);
            x11::ErrorTrap trap(d);
            ok = XkbChangeMap(d, xkb, &changes) && trap.Sync() == 0;
        }
        XkbFreeKeyboard(xkb, 0, True);
        m_dirty = std::move(now);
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
            } else if (auto it = m_bound.find(c); it != m_bound.end()) {
                XTestFakeKeyEvent(d, it->second, True, CurrentTime);
                XTestFakeKeyEvent(d, it->second, False, CurrentTime);
                XFlush(d);
            } else {
                sent = false; // "\r" and other control characters
            }
            if (sent && job.options.delayMs > 0 && m_pos < m_batchEnd) {
                Schedule(job.options.delayMs, &Typer::SendStep);
                return;
            }
        }
        if (m_bound.empty())
            StartBatch();
        else
            Schedule(std::max(kLingerMs, job.options.delayMs), &Typer::StartBatch);
    }

    void FinishJob()
    {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        bool ok = m_ok;
        if (!m_jobs.empty())
            StartJob();
        if (job.done)
            job.done(ok);
    }

    std::deque<Job> m_jobs;
    std::vector<KeyCode> m_spare;
    std::map<char32_t, KeyCode> m_bound; // this batch's characters
    std::set<KeyCode> m_dirty;           // keycodes bound right now
    std::size_t m_pos = 0;
    std::size_t m_batchEnd = 0;
    bool m_ok = true;
    void (Typer::*m_next)() = nullptr;
};

Typer& TheTyper()
{
    static Typer* typer = new Typer; // outlives static destruction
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
