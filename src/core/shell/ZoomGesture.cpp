/*
 * Turns wheel events into at most one scale step per gesture, carrying the time, direction,
 * leftover rotation and a done flag from one OnWheel call to the next.
 */
#include "core/shell/ZoomGesture.h"

#include <algorithm>

ZoomStep ZoomGesture::OnWheel(uint32_t timestampMs, int rotation, int delta, double currentScale)
{
    if (delta <= 0) {
        Reset();
        return {};
    }
    const int direction = (rotation > 0) - (rotation < 0);
    // Unsigned, so a stamp from before the last one also starts a gesture.
    if (uint32_t(timestampMs - m_lastTime) > 200 || direction != m_lastDirection) {
        m_remainder = 0;
        m_done = false;
    }
    m_lastTime = timestampMs;
    m_lastDirection = direction;

    ZoomStep step;
    step.consumed = true;
    if (m_done || rotation == 0)
        return step;
    m_remainder += rotation;
    // With delta 120, three events of 40 give no step, no step, then one.
    const int steps = m_remainder / delta;
    m_remainder %= delta;
    if (steps == 0)
        return step;

    // Works in twentieths: 1.0 is 20, one step up is 21, or 1.05. Several steps at once still move
    // by one.
    const int n = std::clamp(int(currentScale * 20 + 0.5) + (steps > 0 ? 1 : -1), 15, 30);
    const double scale = n / 20.0;
    if (scale == currentScale)
        return step;
    step.newScale = scale;
    m_done = true;
    return step;
}
