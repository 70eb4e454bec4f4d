#pragma once

// Internal to src/platform: a private X connection whose events are
// dispatched on the GUI thread by the GLib main loop. Global hotkeys and raw
// input each use their own, because a connection that holds a grab is not
// sent the raw events of the grabbed keys, and because GDK must not see
// events it did not ask for.

#include <X11/Xlib.h>

#include <functional>
#include <memory>

namespace platform::x11 {

class InputConnection
{
public:
    using EventHandler = std::function<void(XEvent&)>;

    // Opens the display the GUI runs on (DISPLAY when GDK has none).
    InputConnection();
    ~InputConnection();
    InputConnection(const InputConnection&) = delete;
    InputConnection& operator=(const InputConnection&) = delete;

    Display* Get() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }

    // Starts delivering every event of the connection to `handler` from the
    // main loop. Events that Xlib already read into its queue (during an
    // XSync, say) are delivered too.
    void Watch(EventHandler handler);

    // Hands every event Xlib has (queued or on the socket) to the handler.
    // The handler may destroy this object.
    void DispatchPending();

    struct Source; // the GLib source; public for its callbacks only

private:
    Display* m_display = nullptr;
    Source* m_source = nullptr;
    EventHandler m_handler;
    // Lets a handler destroy the connection while it is being dispatched.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::x11
