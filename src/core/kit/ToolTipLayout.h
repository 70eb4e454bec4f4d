#pragma once

// Themed tooltips without a window: how a text wraps into lines, how big the
// popup gets and where it goes, and when it shows (a target under the
// pointer for one second, nothing while suppressed).

#include "core/kit/KitGeometry.h"

#include <chrono>
#include <optional>
#include <vector>

struct ToolTipLines
{
    std::vector<wxString> lines;
    int maxWidth = 0; // the widest line
};

// Line feeds end lines (a trailing one leaves an empty last line); a line
// wider than wrapWidth breaks at its last blank, or before its last
// character when it has no blank past the first.
ToolTipLines WrapToolTipText(const wxString& text, int wrapWidth, const TextWidthFn& width);

struct ToolTipLayout
{
    std::vector<wxString> lines;
    int lineHeight = 0;
    KitRect rect; // on the screen
};

// Wraps, cuts to the lines that fit the work area (the last kept line ends
// in U+2026), sizes and places the tooltip 20 DIP below the pointer, or
// above it near the bottom, inside the work area less a 4 DIP margin.
// `charHeight` is the font's character height in pixels.
ToolTipLayout LayoutToolTip(const wxString& text, KitPoint pointer, KitRect workArea, int charHeight,
                            const TextWidthFn& width, const DipFn& dip);

// What lies under the pointer: a window (opaque), a tool id or tab index
// (-3 for a plain window) and the text to show.
struct ToolTipTarget
{
    const void* window = nullptr;
    int id = -3;
    wxString text;
    friend bool operator==(const ToolTipTarget&, const ToolTipTarget&) = default;
};

class ToolTipTracker
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDelay{1000};

    // Takes the hit of a pointer move or poll tick. True when the target
    // changed: the caller hides a shown tooltip and runs its poll timer
    // exactly while HasTarget().
    bool Update(const ToolTipTarget& hit, Clock::time_point now);
    // A click, key, wheel, menu, drop-down or deactivation: no tooltip
    // until the target changes.
    void Suppress() { m_suppressed = true; }
    // The window is going away: forgotten, and suppressed when it was the
    // target. True when it was the target.
    bool Forget(const void* window);

    bool HasTarget() const { return m_current.window != nullptr; }
    bool IsSuppressed() const { return m_suppressed; }
    const ToolTipTarget& Current() const { return m_current; }
    // The tooltip is due: a target, not suppressed, not already shown, and
    // the pointer has rested on it for the delay.
    bool IsDue(Clock::time_point now, bool shown) const;

private:
    ToolTipTarget m_current;
    bool m_suppressed = false;
    Clock::time_point m_restStart{};
};
