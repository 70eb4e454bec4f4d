#pragma once

// The toggle switch without a window: its size with a wrapped label, the
// track and knob, and which colour each takes in which state. Lengths go
// through `s`, the control's scaled DIP conversion (interface scale too).

#include "core/kit/KitGeometry.h"
#include "core/theme/UiTheme.h"

#include <vector>

// Words wrapped to `width` at blanks; a word wider than the width keeps a
// line of its own. Line feeds end lines.
std::vector<wxString> WrapWords(const wxString& text, int width, const TextWidthFn& measure);

// The label's wrapped height at a control width: the label gets
// max(w - 72, 80); the control max(20 + text height, 48).
int ToggleWrappedHeight(const wxString& label, int controlWidth, int lineHeight, const TextWidthFn& measure,
                        const DipFn& s);
// Best width: 72 + the label's width, at most 360.
int ToggleBestWidth(int labelWidth, const DipFn& s);

struct ToggleParts
{
    KitRect track, knob, label, focus;
};
ToggleParts LayoutToggle(int w, int h, bool checked, bool pressed, const DipFn& s);

struct ToggleColour
{
    ThemeColour colour;
    int lightness = 100; // the toolkit's change-lightness percentage
};
struct ToggleColours
{
    ToggleColour track;
    ThemeColour knob;
};
ToggleColours ToggleColoursFor(const UiTheme& theme, bool enabled, bool checked, bool pressed, bool hovered);
