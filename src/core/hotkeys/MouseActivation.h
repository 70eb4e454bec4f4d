#pragma once

// Calling the main window up with the mouse: a button held still for a
// while, or the pointer resting in an enabled screen corner. Fed with raw
// button events and pointer positions; the two one-shot timers are
// deadlines on an injected millisecond tick, polled by the owner.

#include "platform/Input.h"

#include <array>
#include <cstdint>
#include <optional>

struct MouseActivationOptions
{
    // 0 off, 1 middle, 2 right, 3 left, 4 first extra, 5 second extra button.
    int MouseMode = 0;
    int MouseDelay = 1000;      // ms the button must be held
    int MouseCornerDelay = 300; // ms the pointer must rest in a corner
    int MouseMoveDelta = 15;    // pixels the pointer may move while held
    bool MouseSendKeyUp = true;
    // Top left, top right, bottom left, bottom right.
    std::array<bool, 4> MouseCorner{};

    bool AnyCorner() const { return MouseCorner[0] || MouseCorner[1] || MouseCorner[2] || MouseCorner[3]; }
};

// The button a mouse mode holds; empty for mode 0 and unknown modes.
std::optional<platform::input::MouseButton> ButtonOfMouseMode(int mode);

// The first enabled corner (1 to 4) the point is within 4 pixels of, in
// the rectangle from (0, 0) to width x height; 0 for none.
int CornerAt(int x, int y, int width, int height, const std::array<bool, 4>& enabled);

class MouseActivation
{
public:
    enum class Fired { None, Hold, Corner };

    void SetOptions(const MouseActivationOptions& options);
    const MouseActivationOptions& Options() const { return m_options; }

    void OnButton(platform::input::MouseButton button, bool pressed, int x, int y, std::uint32_t now);
    // `width` and `height`: the virtual screen.
    void OnMotion(int x, int y, int width, int height, std::uint32_t now);

    // A timer that has run out, once; the hold timer first.
    Fired Poll(std::uint32_t now);
    // Ms until the next deadline; empty when no timer runs.
    std::optional<std::uint32_t> NextWait(std::uint32_t now) const;

    // Where the held button went down.
    int HoldStartX() const { return m_holdX; }
    int HoldStartY() const { return m_holdY; }

private:
    MouseActivationOptions m_options;
    std::optional<std::uint32_t> m_holdDeadline;
    std::optional<std::uint32_t> m_cornerDeadline;
    int m_holdX = 0, m_holdY = 0;
};
