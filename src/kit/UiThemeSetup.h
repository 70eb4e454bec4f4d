#pragma once

// The colour theme and interface scale on the toolkit's side: toolkit
// colours of the theme, the choice of the theme at start-up, the system
// accent, fonts and scaled lengths. GUI thread only.

#include "core/theme/UiTheme.h"

#include <wx/colour.h>
#include <wx/font.h>

class wxWindow;

inline wxColour ToWx(const ThemeColour& c) { return wxColour(c.r, c.g, c.b, c.a); }
inline ThemeColour FromWx(const wxColour& c) { return ThemeColour(c.Red(), c.Green(), c.Blue(), c.Alpha()); }

// The desktop's GTK theme is a high-contrast one (its name starts with
// "HighContrast"): menus then keep the desktop's colours.
bool IsHighContrast();

// The desktop's accent (the GTK theme's selected background) fitted to the
// theme so that it keeps a contrast of 4.5 on the theme's backgrounds.
ThemeColour GetSystemAccentColour(const UiTheme& theme);

// The built-in set with the system accent.
UiTheme MakeSystemUiTheme(bool dark);

// Whether the desktop asks for a dark appearance: the GTK dark preference,
// a dark theme variant, or dark window colours.
bool IsSystemAppearanceDark();

// Requests the configured appearance from GTK (the dark variant for 2),
// makes the current theme and applies it to menus and frames. Called once
// after the configuration is loaded and before the first window.
void ApplyUiThemeAtStartup();

// The default GUI font at the interface scale; a copy of `font` (or of the
// default GUI font when it is not valid) at that scale.
wxFont GetInterfaceFont();
wxFont ScaleInterfaceFont(const wxFont& font);

// Every top-level window the program opens takes the interface font as it
// appears (called with the window of each creation event); other windows,
// null, and a program without a configuration are left alone.
void ApplyInterfaceFontToNewWindow(wxWindow* window);

// The window's DIP conversion of round(length x interface scale); -1 stays
// -1. On GTK the DIP conversion is the identity.
int FromDIPScaled(const wxWindow* window, int length);
