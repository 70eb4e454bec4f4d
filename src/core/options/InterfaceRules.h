#pragma once

// What the Interface page decides without a window: the list positions of
// the toolbar style, scale and row height, the theme entry to select, and
// when a theme choice needs a new start.

#include "core/theme/UiTheme.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace options {

// Toolbar list index 0..5 -> stored style 0, 5, 6, 7, 1, 2.
int64_t ToolbarStyleOfIndex(int index);
// The index holding a style; 0 for a style not in the table.
int ToolbarIndexOfStyle(int64_t style);

// Scale list: 75% to 150% in steps of 5 (16 entries).
inline constexpr int kScaleEntries = 16;
// The shown percent of a scale: 5 x round(20 x scale), within 75..150.
int ScalePercent(double scale);
int ScaleIndexOfPercent(int percent);
inline int ScalePercentOfIndex(int index) { return 75 + 5 * index; }

// Row height list: 100% to 200% in steps of 10; the stored value is 10 + index.
inline constexpr int kRowHeightEntries = 11;
int RowHeightIndex(int height);

// The theme list: "System", "Light", "Dark", then the user themes. The user
// theme whose id equals `customId` exactly; with an empty id the built-in
// index clamped to 0..2; an id no theme has gives 0 ("System").
int ThemeEntryToSelect(const std::vector<UserUiTheme>& themes, int builtin, const wxString& customId);
// The user theme's id behind an entry; empty for a built-in entry or none.
wxString CustomIdOfEntry(const std::vector<UserUiTheme>& themes, int entry);

// Equal dark flags and every role's colour (channels and validity) equal.
bool UiThemesEqual(const UiTheme& a, const UiTheme& b);
// Another number of themes, or at some position a different id, name,
// colours or original colours.
bool UserThemesDiffer(const std::vector<UserUiTheme>& a, const std::vector<UserUiTheme>& b);

// Whether the theme choice saved at OK needs a new start.
struct ThemeChoice
{
    int entry = 0;            // selected entry of the theme list
    wxString customId;        // its user theme's id, empty for built-in
    int initialBuiltin = 0;   // remembered when the page was filled
    wxString initialCustomId; // likewise
    bool themesEdited = false;
    bool applyNow = false;
};
// `stored` are the user themes as stored before OK writes, `edited` the
// page's list.
bool ThemeChoiceNeedsRestart(const ThemeChoice& choice, const std::vector<UserUiTheme>& stored,
                             const std::vector<UserUiTheme>& edited);

} // namespace options
