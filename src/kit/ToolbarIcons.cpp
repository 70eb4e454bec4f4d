/*
 * Finds toolbar and menu pictures by name and draws them in the current theme's text colour. Get
 * walks the table, takes the icon number that suits the wanted size and has FluentIcons produce
 * it. The functions at the end work on toolbar style numbers and do not use the table.
 */
#include "kit/ToolbarIcons.h"

#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"

#include <wx/debug.h>

namespace ToolbarIcons {

const std::vector<Row>& Table()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. A number may repeat within a row or between rows: "typein" has 47 for the small size
    // and 48 for both larger ones, and "browser" shares 63 with "community".
    static const std::vector<Row> rows = {
        {"paste_clipboard", 35, 36, 37, true}, {"copy_clipboard", 38, 39, 40, true},
        {"typein", 47, 48, 48, true},          {"up", 32, 33, 34, true},
        {"down", 29, 30, 31, true},            {"delete", 41, 42, 43, true},
        {"rename", 44, 45, 46, true},          {"new", 26, 27, 28, true},
        {"power-off_red", 55, 55, 55, true},   {"actions", 52, 53, 54, true},
        {"options", 56, 57, 58, true},         {"lock", 49, 50, 51, true},
        {"folder", 21, 21, 21, true},          {"help", 68, 68, 68, true},
        {"information", 65, 65, 65, true},     {"updates", 59, 59, 59, true},
        {"home", 64, 64, 64, true},            {"mail", 67, 67, 67, true},
        {"community", 63, 63, 63, true},       {"tutorial", 60, 60, 60, false},
        {"share", 69, 69, 69, false},          {"save", 70, 70, 70, true},
        {"hide", 71, 71, 71, true},            {"starred", 24, 24, 24, true},
        {"unstarred", 23, 23, 23, true},       {"plain_paste", 72, 72, 72, false},
        {"plain_copy", 73, 73, 73, false},     {"multiple_paste", 74, 74, 74, false},
        {"link", 75, 75, 75, false},           {"browser", 63, 63, 63, false},
        {"labels", 76, 76, 76, false},         {"remove_label", 77, 77, 77, false},
        {"backup", 80, 80, 80, false},         {"restore", 81, 81, 81, false},
        {"copy_database", 78, 78, 78, false},  {"database", 79, 79, 79, false},
        {"cleanup", 82, 82, 82, false},        {"empty_database", 41, 41, 41, false},
        {"clear_filter", 2, 2, 2, false},      {"locate", 3, 3, 3, false},
        {"advanced", 52, 52, 52, false},       {"quick_options", 56, 56, 56, false},
        {"create_snippet", 26, 26, 26, false}, {"close", 1, 1, 1, false},
        {"test", 84, 84, 84, false},           {"date_time", 83, 83, 83, false},
        {"save_text", 18, 18, 18, false},
    };
    return rows;
}

wxBitmapBundle Get(const wxString& name, int size, bool disabled)
{
    for (const Row& row : Table()) {
        if (name != row.name)
            continue;
        // The limits pick the drawing, while `size` sets the extent. For "paste_clipboard", size
        // 20 takes icon 36 at 20 by 20, and size 40 takes icon 37 at 40 by 40. The colour is
        // looked up at the call, so pictures are fetched again after a theme change.
        const int id = size <= 16 ? row.icon16 : size <= 24 ? row.icon24 : row.icon32;
        const UiTheme& theme = GetUiTheme();
        return FluentIcons::Get(id, ToWx(disabled ? theme.DisabledText : theme.Text), wxSize(size, size));
    }
    // Where asserts are disabled, an unknown name just gives the empty bundle.
    wxFAIL_MSG("Unknown toolbar icon");
    return wxBitmapBundle();
}

} // namespace ToolbarIcons

// Every style not listed gives 32, including 0 and numbers that IsValidToolbarStyle refuses. The
// result is thus no sign that a style exists or shows pictures.
int ToolbarIconSize(int style)
{
    switch (style) {
    case 1:
    case 5:
        return 16;
    case 6:
        return 24;
    default:
        return 32;
    }
}

bool IsFluentToolbarStyle(int style) { return style == 5 || style == 6 || style == 7; }

// Accepts 0 to 2 and 5 to 7; the gap at 3 and 4 is refused like any number outside the range.
bool IsValidToolbarStyle(int style) { return style == 0 || style == 1 || style == 2 || IsFluentToolbarStyle(style); }
