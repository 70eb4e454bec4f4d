/*
 * Reduces an icon button's flags to the states that count and derives its colours and geometry
 * from them. A disabled button resolves to no state at all, so IconButtonFill then returns the
 * plain background.
 */
#include "core/kit/IconButtonRules.h"

ButtonState ResolveButtonState(bool enabled, bool pressed, bool hovered, bool focused)
{
    if (!enabled)
        return {};
    return {pressed, hovered, focused};
}

ThemeColour IconButtonFill(const UiTheme& theme, const ThemeColour& background, const ButtonState& state)
{
    // Pressed is passed on as the shade selector, so it wins when the button is also hovered.
    if (state.pressed || state.hovered)
        return theme.StateColour(background, state.pressed);
    return background;
}

KitRect IconButtonBestSize(const DipFn& dip) { return {0, 0, dip(36), dip(32)}; }

KitRect IconButtonFocusRing(const KitRect& plate, const DipFn& dip)
{
    const int t = dip(2);
    return plate.Deflated(t, t);
}

KitPoint IconButtonIconOrigin(const KitRect& plate, int iconWidth, int iconHeight)
{
    return {plate.x + int((plate.width - iconWidth) / 2.0), plate.y + int((plate.height - iconHeight) / 2.0)};
}

int DisabledIconBrightness(const ThemeColour& c)
{
    return int((0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0 * 255.0);
}
