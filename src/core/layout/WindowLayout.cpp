/*
 * Brings a stored window rectangle back onto one of the given work areas. ClampLayout drops empty
 * areas, picks the one with the largest Overlap or, failing that, the smallest Distance, then cuts
 * the size and limits the position to it.
 */
#include "core/layout/WindowLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Sums are formed in 64 bits because a stored position near the int limit plus a width would
// overflow int. Touching edges count as 0.
std::int64_t Overlap(const LayoutRect& a, const LayoutRect& b)
{
    const std::int64_t w = std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width) -
                           std::max<std::int64_t>(a.x, b.x);
    const std::int64_t h = std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height) -
                           std::max<std::int64_t>(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the nearest points of two rectangles.
std::int64_t Distance(const LayoutRect& a, const LayoutRect& b)
{
    auto gap = [](std::int64_t lo1, std::int64_t hi1, std::int64_t lo2, std::int64_t hi2) {
        if (hi1 < lo2)
            return lo2 - hi1;
        if (hi2 < lo1)
            return lo1 - hi2;
        return std::int64_t(0);
    };
    const std::int64_t dx = gap(a.x, std::int64_t(a.x) + a.width, b.x, std::int64_t(b.x) + b.width);
    const std::int64_t dy = gap(a.y, std::int64_t(a.y) + a.height, b.y, std::int64_t(b.y) + b.height);
    return dx * dx + dy * dy;
}

} // namespace

LayoutRect ClampLayout(LayoutRect r, const std::vector<LayoutRect>& workAreas)
{
    std::vector<LayoutRect> areas;
    for (const LayoutRect& a : workAreas)
        if (a.width > 0 && a.height > 0)
            areas.push_back(a);
    if (areas.empty())
        return r;
    // Sizes of 0 or less make no window; the area's size is the upper bound.
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);

    const LayoutRect* best = nullptr;
    std::int64_t bestOverlap = 0;
    for (const LayoutRect& a : areas) {
        const std::int64_t o = Overlap(r, a);
        // The strict comparison lets the earlier area win a tie, so the primary one is preferred
        // when it comes first.
        if (o > bestOverlap) {
            bestOverlap = o;
            best = &a;
        }
    }
    if (!best) {
        std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
        for (const LayoutRect& a : areas) {
            const std::int64_t d = Distance(r, a);
            if (d < bestDistance) {
                bestDistance = d;
                best = &a;
            }
        }
    }
    const LayoutRect& a = *best;
    // The size must be cut before the position, as the left limit below depends on the final
    // width.
    r.width = std::min(r.width, a.width);
    r.height = std::min(r.height, a.height);
    // On an area from 0 to 1920 a window 800 wide may have x from -600 to 1820. The right limit is
    // applied last and wins where the two cross on a narrow area.
    const std::int64_t x = std::min<std::int64_t>(std::max<std::int64_t>(r.x, std::int64_t(a.x) + 200 - r.width),
                                                  std::int64_t(a.x) + a.width - 100);
    const std::int64_t y = std::min<std::int64_t>(std::max<std::int64_t>(r.y, a.y), std::int64_t(a.y) + a.height - 100);
    r.x = int(x);
    r.y = int(y);
    return r;
}
