/*
 * Implements the input, window and link services, forwarding the plain calls to the platform's X11
 * and desktop functions and building the focus test, the focus watch and the bounded event loop
 * here. The watch listens on a connection of its own, while the focus test asks on the main
 * display. The parts combine: WatchFocus tells that something may have changed, and
 * HasKeyboardFocus, asked as the condition of RunEventsUntil, gives the answer.
 */
#include "platform/DesktopServices.h"

#include "platform/Desktop.h"
#include "platform/InputConnection.h"
#include "platform/WindowControl.h"
#include "platform/X11.h"

#include <X11/Xatom.h>
#include <glib.h>

namespace platform {
namespace {

class X11Input final : public InputService
{
public:
    bool SendKeyPress(int key) override { return input::SendKeyPress(key); }
    bool SendKeyUp(int key) override { return input::SendKeyUp(key); }
    bool SendPasteKeystroke(bool withCtrlV) override { return input::SendPasteKeystroke(withCtrlV); }
    bool TypeText(std::string_view utf8, const input::TypeOptions& options,
                  std::function<void(bool)> done) override
    {
        return input::TypeText(utf8, options, std::move(done));
    }
    unsigned ModifiersDown() override { return input::ModifiersDown(); }
};

// Its own connection, so selecting events on the root and on another
// program's window leaves GDK's event masks alone.
class X11FocusWatch final : public FocusWatch
{
public:
    X11FocusWatch(WindowId target, std::function<void()> changed) : m_changed(std::move(changed))
    {
        Display* d = m_connection.Get();
        if (!d)
            return;
        m_activeAtom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        // The target may already be gone, and X reports a bad window only later, so the trap spans
        // both selections.
        x11::ErrorTrap trap(d);
        XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask | FocusChangeMask);
        // FocusIn on the top level also reports the focus entering one of
        // its children (detail NotifyVirtual).
        if (target)
            XSelectInput(d, Window(target), FocusChangeMask | StructureNotifyMask);
        // Brings in late errors while the trap still stands. The result is not used: with a dead
        // target, the selection on the root still holds.
        trap.Sync();
        m_connection.Watch([this](XEvent& ev) {
            // StructureNotifyMask also brings moves and resizes, and the root carries many other
            // properties, so those events are dropped here.
            const bool relevant = ev.type == FocusIn || ev.type == FocusOut || ev.type == DestroyNotify ||
                                  ev.type == UnmapNotify ||
                                  (ev.type == PropertyNotify && ev.xproperty.atom == m_activeAtom);
            if (relevant && m_changed)
                m_changed();
        });
    }
    bool Ok() const { return bool(m_connection); }

private:
    x11::InputConnection m_connection;
    std::function<void()> m_changed;
    Atom m_activeAtom = None;
};

class X11Windows final : public WindowService
{
public:
    WindowId ForegroundWindow() override { return platform::ForegroundWindow(); }
    WindowId TopLevelWindow(WindowId window) override { return platform::TopLevelWindow(window); }
    bool IsWindow(WindowId window) override { return platform::IsWindow(window); }
    bool ActivateWindow(WindowId window) override { return platform::ActivateWindow(window); }

    bool HasKeyboardFocus(WindowId target) override
    {
        Display* d = x11::MainDisplay();
        if (!d)
            return false;
        Window focus = None;
        int revert = 0;
        {
            x11::ErrorTrap trap(d);
            XGetInputFocus(d, &focus, &revert);
            if (trap.Sync())
                return false;
        }
        // None and PointerRoot are special values, not windows, and the root is no program's
        // window, so there is no top level to compare.
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
            return false;
        // The focus may sit in a child, so its top level is what gets compared. With the focus in
        // a child of window 7 and 7 active, targets 0 and 7 give true and target 9 gives false.
        const WindowId focusTop = platform::TopLevelWindow(focus);
        const WindowId active = platform::ForegroundWindow();
        if (target)
            return active == target && focusTop == target;
        return active != 0 && focusTop == active;
    }

    std::unique_ptr<FocusWatch> WatchFocus(WindowId target, std::function<void()> changed) override
    {
        auto watch = std::make_unique<X11FocusWatch>(target, std::move(changed));
        if (!watch->Ok())
            return nullptr;
        return watch;
    }

    bool RunEventsUntil(const std::function<bool()>& done, int maxMs) override
    {
        if (done())
            return true;
        bool timedOut = false;
        // Wakes the blocking iteration below even when nothing else happens. A negative limit
        // counts as 0, so the timer is due at once.
        const guint timeout = g_timeout_add(
            guint(maxMs < 0 ? 0 : maxMs),
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut);
        bool ok = false;
        // `done` is asked before the flag, so a condition met in the same iteration in which the
        // time ran out still counts.
        while (!(ok = done()) && !timedOut)
            g_main_context_iteration(nullptr, TRUE);
        // A timer that fired has removed itself; one still pending must go, because it points at a
        // local variable of this call.
        if (!timedOut)
            g_source_remove(timeout);
        return ok;
    }
};

class XdgLinks : public LinkOpener
{
public:
    bool OpenLink(std::string_view url) override { return desktop::OpenWithDesktop(url); }
    bool OpenLink(std::string_view url, std::function<void()> failedLater) override
    {
        return desktop::OpenWithDesktop(url, std::move(failedLater));
    }
};

} // namespace

LinkOpener& DesktopLinks()
{
    static XdgLinks instance;
    return instance;
}

InputService& DesktopInput()
{
    static X11Input instance;
    return instance;
}

WindowService& DesktopWindows()
{
    static X11Windows instance;
    return instance;
}

} // namespace platform
