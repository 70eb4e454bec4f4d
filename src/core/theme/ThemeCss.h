#pragma once

// The style sheet that gives GTK's menus, menu bars and window backgrounds
// the theme's colours and the menu metrics at the interface scale. GUI-free
// text building; the platform layer installs it.

#include "core/theme/UiTheme.h"

#include <string>

// max(1, round(n x scale)): a menu length at the interface scale.
int MenuMetric(int n, double scale);

// `fontPoints` is the interface font's size (0: leave GTK's). In high
// contrast the menus keep the desktop theme's colours and only the sizes
// apply.
std::string BuildThemeCss(const UiTheme& theme, double scale, double fontPoints, bool highContrast);

// Disabled check boxes and radio buttons in the theme's disabled text colour
// and a dimmed mark, over any colour set on the widget itself; empty in high
// contrast.
std::string BuildWidgetStateCss(const UiTheme& theme, bool highContrast);
