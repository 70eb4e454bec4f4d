/*
 * Works out where a window's top-left corner goes from monitor rectangles, the mouse and the caret
 * estimate, without touching the desktop. PositionForShow picks the case: a given position or the
 * mouse with atMouse, then the active monitor, else nothing. Monitors are compared by their whole
 * geometry, while the window is fitted or centred in the chosen monitor's work area.
 * NearestMonitor settles the cases where a point or frame lies on no monitor.
 */
#include "core/shell/WindowPlacement.h"

#include <algorithm>
#include <climits>

namespace shell {

namespace {

using platform::MonitorInfo;
using platform::ScreenPoint;
using platform::ScreenRect;

// Zero inside the rectangle. The right and bottom edges are exclusive: with x 0 and width 1920, a
// point at x 1920 has dx 1.
long long DistanceSquared(const ScreenRect& r, ScreenPoint p)
{
    const long long dx = p.x < r.x ? r.x - p.x : p.x >= r.x + r.width ? p.x - (r.x + r.width - 1) : 0;
    const long long dy = p.y < r.y ? r.y - p.y : p.y >= r.y + r.height ? p.y - (r.y + r.height - 1) : 0;
    return dx * dx + dy * dy;
}

long long Overlap(const ScreenRect& a, const ScreenRect& b)
{
    const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Both sides are tested because two negative gaps would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

std::optional<MonitorInfo> NearestMonitor(const std::vector<MonitorInfo>& monitors, ScreenPoint point)
{
    const MonitorInfo* best = nullptr;
    long long bestDistance = LLONG_MAX;
    for (const MonitorInfo& m : monitors) {
        const long long d = DistanceSquared(m.geometry, point);
        // Strictly less, so on equal distance the earlier monitor in the list wins.
        if (d < bestDistance) {
            best = &m;
            bestDistance = d;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

ScreenPoint CaretPosition(const platform::CaretEstimate& caret, bool centre,
                          const std::vector<MonitorInfo>& monitors)
{
    ScreenPoint fallback;
    if (!monitors.empty()) {
        const ScreenRect& primary = monitors.front().geometry;
        fallback = {primary.x + primary.width / 2, primary.y + primary.height / 2};
    }
    if (caret.source == platform::CaretEstimate::Source::Unknown)
        return fallback;
    const ScreenPoint at{caret.rect.x + 20, caret.rect.y + 20};
    if (!centre)
        return at;
    const auto monitor = NearestMonitor(monitors, at);
    if (!monitor)
        return fallback;
    const ScreenRect& g = monitor->geometry;
    return {g.x + g.width / 2 - 200, g.y + g.height / 2 - 100};
}

ScreenPoint PositionAtMouse(ScreenPoint mouse, int width, int height, const ScreenRect& workArea)
{
    // The top edge lies two thirds of the height above the pointer: mouse y 900 and height 300
    // give 700.
    ScreenPoint p{mouse.x - width / 2, mouse.y - (2 * height) / 3};
    const int right = workArea.x + workArea.width, bottom = workArea.y + workArea.height;
    if (p.x < workArea.x)
        p.x = workArea.x + 5;
    // Runs after the left check, so the right edge wins when the window is wider than the work
    // area.
    if (p.x + width > right)
        p.x = right - width - 5;
    if (p.y < workArea.y)
        p.y = workArea.y + 5;
    if (p.y + height > bottom)
        p.y = bottom - height - 5;
    return p;
}

std::optional<ScreenPoint> PositionForShow(const ShowRequest& r)
{
    if (r.atMouse) {
        // A given position is returned as it is, without being fitted to a work area.
        if (r.position)
            return r.position;
        const auto monitor = NearestMonitor(r.monitors, r.mouse);
        return monitor ? PositionAtMouse(r.mouse, r.width, r.height, monitor->workArea) : r.mouse;
    }
    if (!r.showAtActiveMonitor)
        return std::nullopt;
    const ScreenPoint at = r.position ? *r.position : CaretPosition(r.caret, false, r.monitors);
    const ScreenRect frame{at.x, at.y, r.width, r.height};
    const MonitorInfo* best = nullptr;
    long long bestOverlap = 0;
    for (const MonitorInfo& m : r.monitors) {
        const long long o = Overlap(m.geometry, frame);
        if (o > bestOverlap) {
            best = &m;
            bestOverlap = o;
        }
    }
    // With no shared area at all, the monitor nearest to the frame's corner is taken.
    const auto nearest = best ? std::optional(*best) : NearestMonitor(r.monitors, at);
    if (!nearest)
        return at;
    const ScreenRect& wa = nearest->workArea;
    // A work area 1920 wide at x 0 and a window 600 wide give x 660.
    return ScreenPoint{wa.x + (wa.width - r.width) / 2, wa.y + (wa.height - r.height) / 2};
}

} // namespace shell
