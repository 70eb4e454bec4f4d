#pragma once

// The closed field of the kit's combo box and the width of its open list,
// decided without a window. Lengths go through `dip`.

#include "core/kit/KitGeometry.h"

// Best size: 160 wide, max(12 + character height, 32) high.
KitRect ComboBestSize(int charHeight, const DipFn& dip);

// The text runs from x = 10 to the chevron area (the rightmost 36).
KitRect ComboTextArea(int w, int h, int charHeight, const DipFn& dip);

// The chevron, centred in the rightmost 36 (halves truncated).
KitPoint ComboChevronOrigin(int w, int h, int chevronWidth, int chevronHeight, const DipFn& dip);

// The open list: the widest item + a scroll bar (negative counts as 0) + 20.
int ComboDropWidth(int widestItem, int scrollBarWidth, const DipFn& dip);

// The field's height: the native list accepts item heights up to 255.
int ComboFieldHeight(int requested);

// The plate fill: the hover shade only while hovered, enabled and closed.
bool ComboShowsHover(bool hovered, bool enabled, bool open);
// The accent underline only while active (focused or open) and enabled.
bool ComboShowsAccent(bool focused, bool open, bool enabled);
