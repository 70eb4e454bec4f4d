#pragma once

// Where a window opens on the work area of its monitor, decided from plain
// rectangles: its frame (decorations included) kept a margin inside the
// area, as large as its contents ask where there is room, and wider where
// that makes it shorter (wrapped texts take fewer lines). GUI-free.

#include "core/layout/WindowLayout.h"

#include <functional>

// The least gap between a window's frame and each edge of the work area (a
// frame touching an edge hides its border and reads as cut).
inline constexpr int kWindowMargin = 8;
// What windows are placed with: a frame's size is the toolkit's estimate
// until the window is on the screen, and may come out a pixel or two larger.
inline constexpr int kPlacementMargin = kWindowMargin + 4;

struct LayoutSize
{
    int width = 0, height = 0;
    friend bool operator==(const LayoutSize&, const LayoutSize&) = default;
};

// The room a frame may take: the area less `margin` on every side (never
// less than one pixel).
LayoutRect RoomIn(const LayoutRect& area, int margin = kWindowMargin);

// The frame `now` grown to `needed` about its centre, each side limited to
// the room, shrunk to the room where it is larger, then moved into the
// room. A frame that already fits and needs no more keeps its place.
LayoutRect PlaceFrame(const LayoutRect& now, LayoutSize needed, const LayoutRect& area, int margin = kWindowMargin);

// The least width in [least, most] whose height `heightAt` reports at most
// `height` (a taller result at a larger width is taken as not fitting);
// `most` when none does. `heightAt` is asked about a dozen times (it may
// wrap and measure a window's texts), its heights falling as widths grow.
int WidthForHeight(int least, int most, int height, const std::function<int(int width)>& heightAt);

// Whether a frame lies inside the area and at least `margin` from each of
// its edges.
bool FrameFitsArea(const LayoutRect& frame, const LayoutRect& area, int margin = kWindowMargin);
