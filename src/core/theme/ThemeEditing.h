#pragma once

// What the theme manager and editor decide without a window: ids and names
// of new user themes, the name check, which colour pairs are too close in
// contrast, and the manager's list positions. GUI-free.

#include "core/theme/UiTheme.h"

#include <wx/string.h>

#include <vector>

// The first "theme1", "theme2", ... that no theme has as its id (exact).
wxString NewThemeId(const std::vector<UserUiTheme>& themes);

// The translated "New theme", else "New theme 2", "New theme 3", ...: the
// first that no theme has as its name, compared without regard to case.
wxString NewThemeName(const std::vector<UserUiTheme>& themes);

enum class ThemeNameProblem { None, Empty, BuiltIn, Duplicate };

// `name` as typed: white space at both ends is dropped first. The built-in
// names are the translated "System", "Light" and "Dark"; another theme (one
// whose id differs from `id`) with the same name in any case is a duplicate.
ThemeNameProblem CheckThemeName(const wxString& name, const wxString& id, const std::vector<UserUiTheme>& themes);
// The message that explains a problem to the user; empty for None.
wxString ThemeNameMessage(ThemeNameProblem problem);

struct ContrastPair
{
    ThemeColour UiTheme::*foreground;
    ThemeColour UiTheme::*background;
    double minimum;       // the ratio below which the pair is too close
    const char* fgKey;    // role keys, for messages and tests
    const char* bgKey;
};

// The pairs the editor checks, in the order it checks them.
const std::vector<ContrastPair>& ThemeContrastPairs();
// The pairs of `theme` whose contrast is below their minimum, in table order.
std::vector<ContrastPair> LowContrastPairs(const UiTheme& theme);
// The warning for the editor: empty when every pair has enough contrast.
wxString ContrastWarning(const UiTheme& theme);

// Names of the manager's three built-in entries, translated.
wxString BuiltinThemeName(int index);

// The manager's list: three built-in entries, then the user themes. The entry
// to select: `builtin` clamped to 0..2, unless a user theme has the id
// `selectedId` (exact), whose entry (the last such) is selected instead.
int ThemeListSelection(const std::vector<UserUiTheme>& themes, int builtin, const wxString& selectedId);
// The user-theme index behind a list entry; -1 for a built-in entry or none.
int UserThemeIndexOf(int listSelection, size_t themeCount);

// Removes themes[index]. When it was the chosen theme, the choice is cleared
// and `selectionChanged` set. False (nothing done) for an index outside the list.
bool RemoveUserTheme(std::vector<UserUiTheme>& themes, int index, wxString& selectedId, bool& selectionChanged);
