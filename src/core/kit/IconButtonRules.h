#pragma once

// What an icon button paints, decided without a window: which states hold,
// the plate colour, where the focus ring and the icon go.

#include "core/kit/KitGeometry.h"
#include "core/theme/UiTheme.h"

struct ButtonState
{
    bool pressed = false, hovered = false, focused = false;
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

// A disabled button has none of the states.
ButtonState ResolveButtonState(bool enabled, bool pressed, bool hovered, bool focused);

// The plate: the state shade of the background while pressed or hovered.
ThemeColour IconButtonFill(const UiTheme& theme, const ThemeColour& background, const ButtonState& state);

// Best size: 36 x 32 DIP (the interface scale does not enter).
KitRect IconButtonBestSize(const DipFn& dip);
// The focus ring: the plate inset by 2 DIP.
KitRect IconButtonFocusRing(const KitRect& plate, const DipFn& dip);
// The icon's top-left corner, centred (halves truncated).
KitPoint IconButtonIconOrigin(const KitRect& plate, int iconWidth, int iconHeight);

// The brightness a disabled picture is made with: the background's
// luminance (0.299 R + 0.587 G + 0.114 B) on a 0..255 scale, truncated.
int DisabledIconBrightness(const ThemeColour& background);
