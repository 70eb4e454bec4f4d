#pragma once

// Raw keyboard and mouse input from every device, whichever window has the
// focus (XInput 2 raw events on a private connection): modifier taps for
// tap gestures, held mouse buttons and screen corners for mouse activation.
// Events arrive on the GUI thread, in the order they happened, also while a
// global hotkey holds the keyboard. Watching never takes input away from
// other programs. GUI thread only.
//
// A press seen here has already reached the window under the pointer: a
// program that opens its context menu on the press (most X11 toolkits do)
// opens it before any hold timer can run, and XTest cannot release a
// button that a physical mouse holds.

#include "platform/Input.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct RawKeyEvent
{
    int key = 0;          // virtual key, modifiers sided (160 to 165); 0 if none
    int keycode = 0;      // the X keycode
    bool pressed = false; // false: released
    std::uint32_t timeMs = 0; // server time, wraps like any millisecond tick
};

struct RawButtonEvent
{
    input::MouseButton button = input::MouseButton::Left;
    bool pressed = false;
    int x = 0, y = 0;     // pointer position on the screen
    std::uint32_t timeMs = 0;
};

class RawInput
{
public:
    struct Handlers
    {
        // Each press and release once: auto-repeat and releases of keys that
        // are not down (some senders repeat them) are left out.
        std::function<void(const RawKeyEvent&)> key;
        // Left, right, middle, X1 and X2, each press and release once;
        // wheel "buttons" are left out.
        std::function<void(const RawButtonEvent&)> button;
        // The pointer position whenever it has changed, checked every 40 ms
        // (synthetic motion, as remote desktops send it, has no raw events).
        std::function<void(int x, int y)> motion;
        // A keyboard or mouse went away (unplugged or switched off): keys
        // it held will send no release. Keys and buttons down are read
        // anew before the call.
        std::function<void()> devicesRemoved;
    };

    RawInput();
    ~RawInput();
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    // Starts (or changes) watching: only the kinds with a handler are
    // watched, so an empty motion handler costs nothing. False when there
    // is no display or no XInput 2.1.
    bool Start(Handlers handlers);
    void Stop();
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace platform
