/*
 * Turns button events and pointer positions into two one-shot deadlines, one for a held button and
 * one for a screen corner. Events arm or clear them, Poll reports one that has passed, and
 * NextWait says how long the caller may sleep. Poll needs the same wrapping tick that stamped the
 * events.
 */
#include "core/hotkeys/MouseActivation.h"

#include <algorithm>
#include <cstdlib>

using platform::input::MouseButton;

std::optional<MouseButton> ButtonOfMouseMode(int mode)
{
    switch (mode) {
    case 1: return MouseButton::Middle;
    case 2: return MouseButton::Right;
    case 3: return MouseButton::Left;
    case 4: return MouseButton::X1;
    case 5: return MouseButton::X2;
    default: return std::nullopt;
    }
}

int CornerAt(int x, int y, int width, int height, const std::array<bool, 4>& enabled)
{
    bool left = std::abs(x) <= 4, right = std::abs(width - x) <= 4;
    bool top = std::abs(y) <= 4, bottom = std::abs(height - y) <= 4;
    // In a 1920 x 1080 area the point (1917, 2) is 3 from the right and 2 from the top, so near[1]
    // is set and the result is 2 if that corner is enabled.
    const bool near[4] = {left && top, right && top, left && bottom, right && bottom};
    for (int i = 0; i < 4; ++i) {
        if (enabled[std::size_t(i)] && near[i])
            return i + 1;
    }
    return 0;
}

void MouseActivation::SetOptions(const MouseActivationOptions& options)
{
    m_options = options;
    m_holdDeadline.reset();
    m_cornerDeadline.reset();
}

void MouseActivation::OnButton(MouseButton button, bool pressed, int x, int y, std::uint32_t now)
{
    auto wanted = ButtonOfMouseMode(m_options.MouseMode);
    if (!wanted || *wanted != button)
        return;
    if (pressed) {
        m_holdX = x;
        m_holdY = y;
        m_holdDeadline = now + std::uint32_t(std::max(0, m_options.MouseDelay));
    } else {
        m_holdDeadline.reset();
    }
}

void MouseActivation::OnMotion(int x, int y, int width, int height, std::uint32_t now)
{
    if (!m_options.AnyCorner())
        return;
    // Each motion inside the corner pushes the deadline back, so it passes only once the pointer
    // rests.
    if (CornerAt(x, y, width, height, m_options.MouseCorner))
        m_cornerDeadline = now + std::uint32_t(std::max(0, m_options.MouseCornerDelay));
    else
        m_cornerDeadline.reset();
}

namespace {
// A deadline counts as reached for half the tick's range after it; ticks
// wrap like any millisecond counter.
bool Reached(std::uint32_t deadline, std::uint32_t now)
{
    // The signed difference survives the wrap: deadline 0x10 and now 0xFFFFFFF0 give -32, not yet
    // reached.
    return std::int32_t(now - deadline) >= 0;
}
} // namespace

MouseActivation::Fired MouseActivation::Poll(std::uint32_t now)
{
    if (m_holdDeadline && Reached(*m_holdDeadline, now)) {
        m_holdDeadline.reset();
        return Fired::Hold;
    }
    if (m_cornerDeadline && Reached(*m_cornerDeadline, now)) {
        m_cornerDeadline.reset();
        return Fired::Corner;
    }
    return Fired::None;
}

std::optional<std::uint32_t> MouseActivation::NextWait(std::uint32_t now) const
{
    std::optional<std::uint32_t> wait;
    for (const auto& deadline : {m_holdDeadline, m_cornerDeadline}) {
        if (!deadline)
            continue;
        // An overdue deadline must give 0, as the unsigned subtraction would wrap to a huge wait.
        std::uint32_t w = Reached(*deadline, now) ? 0 : *deadline - now;
        if (!wait || w < *wait)
            wait = w;
    }
    return wait;
}
