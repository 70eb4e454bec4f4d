#pragma once

// The colour theme every window paints with: a dark flag and 23 colour
// roles, the built-in light and dark sets, the role table the editor and the
// configuration use, and the colour arithmetic the controls share. GUI-free;
// the kit converts to toolkit colours.

#include "core/theme/ThemeColour.h"

#include <wx/string.h>

#include <optional>
#include <vector>

class wxConfigBase;

struct UiTheme
{
    bool dark = false;
    ThemeColour WindowBackground;
    ThemeColour SurfaceBackground;
    ThemeColour SecondarySurfaceBackground;
    ThemeColour ControlBackground;
    ThemeColour Border;
    ThemeColour ControlUnderline;
    ThemeColour Text;
    ThemeColour SecondaryText;
    ThemeColour Accent;
    ThemeColour Selection;
    ThemeColour Hover;
    ThemeColour Pressed;
    ThemeColour DisabledText;
    ThemeColour ClipFolder;
    ThemeColour ClipImage;
    ThemeColour ClipRichText;
    ThemeColour ClipStar;
    ThemeColour NavigationSelection;
    ThemeColour NavigationSelectionText;
    ThemeColour ToggleOff;
    ThemeColour ToggleKnob;
    ThemeColour CheckerLight;
    ThemeColour CheckerDark;

    // The built-in dark or light set.
    explicit UiTheme(bool darkSet = false);

    // Black or white, whichever contrasts more with Accent; black on a tie.
    ThemeColour TextOnAccent() const;
    // The hover (pressed = false) or pressed shade of a background colour.
    ThemeColour StateColour(const ThemeColour& base, bool pressed) const;

    friend bool operator==(const UiTheme&, const UiTheme&) = default;
};

struct UiThemeRole
{
    const char* key;  // ASCII; also the configuration key and the member's name
    const char* label; // untranslated: the table outlives a change of language
    const char* group;
    ThemeColour UiTheme::*member;
};

// The 23 roles in the editor's order; built on first call.
const std::vector<UiThemeRole>& GetUiThemeRoles();

// WCAG 2 relative luminance and contrast ratio; alpha is ignored.
double RelativeLuminance(const ThemeColour& c);
double ContrastRatio(const ThemeColour& a, const ThemeColour& b);

// Contrast of at least 4.5 against WindowBackground, SurfaceBackground,
// ControlBackground and Selection.
bool AccentHasContrast(const UiTheme& theme, const ThemeColour& c);

// The system accent fitted to the theme. `candidates` are the colours the
// desktop offers, best first, as far as they could be read: the first one
// with enough contrast wins; when none has, the last one is blended toward
// white (dark theme) or black (light theme) until it has; with no candidate
// the theme's own Accent.
ThemeColour FitAccentColour(const UiTheme& theme, const std::vector<ThemeColour>& candidates);

// The current theme: the built-in light set until the start-up sets it.
const UiTheme& GetUiTheme();
void SetCurrentUiTheme(const UiTheme& theme);

struct UserUiTheme
{
    wxString id;
    wxString name;
    UiTheme colours;
    UiTheme original;
};

// "/Options/CustomTheme"; empty when unset or when there is no configuration.
wxString GetCustomThemeId();

// 0 follow the system, 1 light, 2 dark: from the chosen user theme's dark
// flag when one is chosen and exists, else "/Options/Theme".
int GetConfiguredAppearance();

// The theme for the start: the built-in set for `dark` with Accent replaced
// by `accent`, unless a chosen user theme exists, whose colours are used as
// stored.
UiTheme SelectStartupTheme(bool dark, const ThemeColour& accent);

// User themes under "/UserThemes/<id>/". Loading without a configuration
// gives an empty list; saving replaces the whole group.
std::vector<UserUiTheme> LoadUserThemes();
void SaveUserThemes(const std::vector<UserUiTheme>& themes);

// Interface font scale, 0.75 to 1.5: the override when set, else
// "/Options/InterfaceFontScale" read on every call; 1.0 when out of range.
double GetInterfaceFontScale();
// Sets the override; a value outside 0.75..1.5 clears it.
void SetInterfaceFontScale(double scale);
// Stores the scale as "/Options/InterfaceFontScale" (does not flush).
void WriteInterfaceFontScale(wxConfigBase& config, double scale);

// round(length x scale) with halves away from zero, then x dpiFactor
// rounded to nearest; -1 (the toolkit's "default") stays -1.
int ScaleLength(int length, double scale, double dpiFactor = 1.0);
