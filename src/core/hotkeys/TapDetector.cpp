/*
 * Turns a stream of key presses and releases into double and triple taps of one sided modifier. A
 * press picks the candidate key and the modifier held with it; its release within kTapMs counts as
 * a tap. The set of keys believed down outlives the gesture in progress, because ClearCandidate
 * leaves it alone and Clear alone empties it.
 */
#include "core/hotkeys/TapDetector.h"

#include "platform/KeyCodes.h"

namespace vk = platform::keys::vk;
using platform::keys::IsSidedModifier;

void TapDetector::Clear()
{
    m_down.reset();
    ClearCandidate();
    m_releaseTime = 0;
}

void TapDetector::ClearCandidate()
{
    m_candidate = 0;
    m_held = 0;
    m_taps = 0;
    m_downTime = 0;
}

void TapDetector::DropStuckKeys(int pressedKey)
{
    if (!m_probe)
        return;
    for (std::size_t k = 1; k < m_down.size(); ++k) {
        if (int(k) != pressedKey && m_down.test(k) && !m_probe(int(k)))
            m_down.reset(k);
    }
}

std::optional<WindowsHotKey> TapDetector::OnKey(int key, bool pressed, std::uint32_t t)
{
    if (key < 1 || key > 254)
        return std::nullopt;
    std::size_t bit = std::size_t(key);
    if (m_down.test(bit) == pressed)
        return std::nullopt; // auto-repeat, or a release we never saw pressed
    // Recorded before the modifier test, so ordinary keys count too when a later modifier press
    // asks what else is down.
    m_down.set(bit, pressed);

    if (!IsSidedModifier(key)) {
        ClearCandidate();
        return std::nullopt;
    }

    if (pressed) {
        std::size_t n = m_down.count();
        if (n >= 2) {
            DropStuckKeys(key);
            n = m_down.count();
        }
        std::uint16_t held = 0;
        if (n == 2) {
            static const int kOrder[] = {vk::LControl, vk::RControl, vk::LShift,
                                         vk::RShift,   vk::LMenu,    vk::RMenu};
            for (int other : kOrder) {
                if (other != key && m_down.test(std::size_t(other))) {
                    held = std::uint16_t(other);
                    break;
                }
            }
            if (!held) {
                ClearCandidate();
                return std::nullopt;
            }
        } else if (n >= 3) {
            ClearCandidate();
            return std::nullopt;
        }
        // The count survives only for the same key with the same held modifier, pressed within 500
        // ms of the last release. The unsigned subtraction holds across a tick wrap: a release at
        // 4294967196 and a press at 100 are 200 ms apart.
        if (key != m_candidate || held != m_held || std::uint32_t(t - m_releaseTime) > kTapMs)
            m_taps = 0;
        m_candidate = std::uint16_t(key);
        m_held = held;
        m_downTime = t;
        return std::nullopt;
    }

    if (m_candidate && key == m_held) {
        ClearCandidate();
        return std::nullopt;
    }
    // This also covers the cleared state, since key is at least 1 and the candidate is then 0.
    if (key != m_candidate)
        return std::nullopt;
    if (std::uint32_t(t - m_downTime) > kTapMs) {
        ClearCandidate(); // a long press is no tap
        return std::nullopt;
    }
    m_releaseTime = t;
    if (m_taps >= 4)
        return std::nullopt;
    ++m_taps;
    // A triple tap reports twice, with tapCount 2 at the second release and 3 at the third. The
    // fourth reports nothing and leaves the count at 4, where further quick taps stop above.
    if (m_taps != 2 && m_taps != 3)
        return std::nullopt;
    WindowsHotKey gesture;
    gesture.key = m_candidate;
    gesture.tapCount = m_taps;
    gesture.heldKey = m_held;
    return gesture;
}
