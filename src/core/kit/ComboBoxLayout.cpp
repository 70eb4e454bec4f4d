/*
 * Computes sizes and positions for a combo box's field and list width, and decides when its hover
 * and accent show, from the arguments alone.
 */
#include "core/kit/ComboBoxLayout.h"

#include <algorithm>

KitRect ComboBestSize(int charHeight, const DipFn& dip)
{
    return {0, 0, dip(160), std::max(dip(12) + charHeight, dip(32))};
}

KitRect ComboTextArea(int w, int h, int charHeight, const DipFn& dip)
{
    return {dip(10), (h - charHeight) / 2, std::max(w - dip(36) - dip(10), 0), charHeight};
}

KitPoint ComboChevronOrigin(int w, int h, int chevronWidth, int chevronHeight, const DipFn& dip)
{
    // The sum is truncated once, at the end: with 36 pixels for the area, a chevron 9 wide and w =
    // 100, 13.5 + 64 = 77.5 becomes 77.
    return {int((dip(36) - chevronWidth) / 2.0 + w - dip(36)), int((h - chevronHeight) / 2.0)};
}

int ComboDropWidth(int widestItem, int scrollBarWidth, const DipFn& dip)
{
    return widestItem + std::max(scrollBarWidth, 0) + dip(20);
}

int ComboFieldHeight(int requested) { return std::min(requested, 255); }

bool ComboShowsHover(bool hovered, bool enabled, bool open) { return hovered && enabled && !open; }

bool ComboShowsAccent(bool focused, bool open, bool enabled) { return (focused || open) && enabled; }
