#pragma once

// Recognises tap gestures (a sided Shift, Ctrl or Alt tapped two or three
// times, optionally while another of them is held) from single key events.
// Times are a millisecond tick; differences are taken modulo 2^32, so an
// earlier time counts as a very long interval. No allocation per event.

#include "core/hotkeys/HotkeyModel.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>

class TapDetector
{
public:
    static constexpr std::uint32_t kTapMs = 500;

    // Answers whether a key (sided virtual key) is really down now. Asked
    // only when other keys seem down at the press of a sided modifier, so
    // that keys whose release was lost do not block taps for good.
    using KeyProbe = std::function<bool(int key)>;
    void SetKeyProbe(KeyProbe probe) { m_probe = std::move(probe); }

    // One press or release of `key` (virtual key, modifiers sided) at time
    // `t`; the gesture when this event completes a double or triple tap.
    std::optional<WindowsHotKey> OnKey(int key, bool pressed, std::uint32_t t);

    void Clear();          // everything, keys down included
    void ClearCandidate(); // the gesture in progress

    std::uint16_t Candidate() const { return m_candidate; }
    std::uint16_t HeldKey() const { return m_held; }
    int TapCount() const { return m_taps; }
    std::uint32_t CandidateDownTime() const { return m_downTime; }
    std::uint32_t LastReleaseTime() const { return m_releaseTime; }
    bool IsKeyDown(int key) const { return key > 0 && key < 256 && m_down.test(std::size_t(key)); }

private:
    void DropStuckKeys(int pressedKey);

    std::bitset<256> m_down;
    std::uint16_t m_candidate = 0;
    std::uint16_t m_held = 0;
    int m_taps = 0;
    std::uint32_t m_downTime = 0;
    std::uint32_t m_releaseTime = 0;
    KeyProbe m_probe;
};
