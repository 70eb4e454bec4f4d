#pragma once

// Ctrl+wheel zoom of the interface: one gesture (a run of wheel events in
// one direction without a pause over 200 ms) moves the scale by one 0.05
// step between 0.75 and 1.5, whatever the wheel's resolution.

#include <cstdint>
#include <optional>

struct ZoomStep
{
    bool consumed = false;           // the wheel event goes no further
    std::optional<double> newScale;  // set when the scale changes now
};

class ZoomGesture
{
public:
    // A wheel event that is not a zoom gesture: forgets the gesture.
    void Reset() { *this = ZoomGesture(); }

    // A zoom wheel event: its time stamp (ms), rotation and wheel delta
    // (above 0), and the current interface scale.
    ZoomStep OnWheel(uint32_t timestampMs, int rotation, int delta, double currentScale);

private:
    int m_remainder = 0;
    uint32_t m_lastTime = 0;
    int m_lastDirection = 0;
    bool m_done = false;
};
