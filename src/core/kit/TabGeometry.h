#pragma once

// Geometry of the notebook's flat tabs, decided without a window. Lengths go
// through `dip`, the DIP conversion of the window being drawn (the interface
// scale reaches tabs only through their font).

#include "core/kit/KitGeometry.h"

#include <vector>

// Caption width plus 32, capped at 240 or, on narrow strips, at the strip's
// client width less 80, but never capped below 64.
int TabWidth(int captionWidth, int stripClientWidth, const DipFn& dip);

// The widths of all tabs of a strip, in order: each as TabWidth gives it;
// when they add up to more than the strip's client width less 2, the widest
// are narrowed to one common width, never below 64 (nor below their own
// width), until they fit: a long caption is cut with an ellipsis rather than
// the strip's end cutting off the tab after it.
std::vector<int> TabWidths(const std::vector<int>& captionWidths, int stripClientWidth, const DipFn& dip);

// max(24 + character height, 44).
int TabStripHeight(int charHeight, const DipFn& dip);

// The painted plate of a tab: its rectangle less 3 left and right, 6 at the
// top and bottom.
KitRect TabPlate(const KitRect& tab, const DipFn& dip);
// Where the caption goes: the plate less 12 left and right.
KitRect TabCaptionArea(const KitRect& plate, const DipFn& dip);
// The selected tab's accent pill: 40 % of the plate's width, 2 high,
// centred, its bottom one pixel above the plate's bottom.
KitRect TabPill(const KitRect& plate, const DipFn& dip);

// The tabs do not all fit: their widths add up to more than the strip's
// client width less 2.
bool TabsOverflow(const std::vector<int>& tabWidths, int stripClientWidth, const DipFn& dip);

// The window-list button: 28 square, vertically centred in `area`, at its
// left edge or its right end; empty unless the tabs overflow.
KitRect WindowListButtonRect(const KitRect& area, bool leftSide, bool overflow, const DipFn& dip);

// The three points of the button's downward chevron around (cx, cy).
struct ChevronPoints
{
    KitPoint left, bottom, right;
};
ChevronPoints DownChevron(const KitRect& button, const DipFn& dip);
