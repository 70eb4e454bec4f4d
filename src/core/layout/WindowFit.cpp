/*
 * Fits a frame into a work area and searches for a width at which contents become low enough.
 * PlaceFrame takes its limits from RoomIn and asks FrameFitsArea whether the frame may stay put;
 * WidthForHeight uses neither and knows heights only through its callback.
 */
#include "core/layout/WindowFit.h"

#include <algorithm>

LayoutRect RoomIn(const LayoutRect& area, int margin)
{
    const int w = std::max(area.width - 2 * margin, 1), h = std::max(area.height - 2 * margin, 1);
    // Centring matters once the one-pixel minimum applies: an area 10 wide with margin 8 gives
    // width 1 at offset 4.
    return {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h};
}

LayoutRect PlaceFrame(const LayoutRect& now, LayoutSize needed, const LayoutRect& area, int margin)
{
    const LayoutRect room = RoomIn(area, margin);
    const int w = std::min(std::max(now.width, needed.width), room.width);
    const int h = std::min(std::max(now.height, needed.height), room.height);
    // Half of the growth goes to each side: x 50 and width 100 grown to 140 gives x 30.
    LayoutRect r{now.x - (w - now.width) / 2, now.y - (h - now.height) / 2, w, h};
    if (r == now && FrameFitsArea(now, area, margin))
        return now;
    r.x = std::max(std::min(r.x, room.x + room.width - w), room.x);
    r.y = std::max(std::min(r.y, room.y + room.height - h), room.y);
    return r;
}

int WidthForHeight(int least, int most, int height, const std::function<int(int)>& heightAt)
{
    if (most <= least)
        return least;
    if (heightAt(least) <= height)
        return least;
    if (heightAt(most) > height)
        return most;
    // heightAt(lo) > height >= heightAt(hi); the answer lies in (lo, hi].
    int lo = least, hi = most;
    // Stops within 4 pixels to save measurements, so hi may be up to 3 above the least fitting
    // width, but it has itself been measured to fit. A range of 1000 takes at most eight halvings.
    while (hi - lo > 4) {
        const int mid = lo + (hi - lo) / 2;
        (heightAt(mid) <= height ? hi : lo) = mid;
    }
    return hi;
}

bool FrameFitsArea(const LayoutRect& frame, const LayoutRect& area, int margin)
{
    return frame.x >= area.x + margin && frame.y >= area.y + margin &&
           frame.x + frame.width <= area.x + area.width - margin &&
           frame.y + frame.height <= area.y + area.height - margin;
}
