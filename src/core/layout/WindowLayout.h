#pragma once

// Where a window whose layout was saved comes back: the stored position and
// size clamped to the monitors that exist now. GUI-free.

#include <vector>

struct LayoutRect
{
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// Clamps a stored layout to the work areas of the monitors (primary first).
// The window is kept on the area it overlaps most; one that overlaps none
// (its monitor is gone) is moved onto the nearest area. On that area: the
// size is cut to the area's, at least 200 pixels of the window stay on it at
// the left and 100 at the right and bottom, and the top never leaves it.
// x = -1 asks the toolkit for its default position and is kept as long as the
// area allows it (an area starting at 0 and a window at least 201 wide).
// With no work areas the layout is returned unchanged.
LayoutRect ClampLayout(LayoutRect stored, const std::vector<LayoutRect>& workAreas);
