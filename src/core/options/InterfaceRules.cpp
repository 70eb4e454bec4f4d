/*
 * Converts between stored interface settings and list positions, and compares theme choices, all
 * from the arguments alone. The index functions clamp or fall back, so a bad stored value still
 * selects an existing entry. ThemeChoiceNeedsRestart builds on UiThemesEqual, as does
 * UserThemesDiffer.
 */
#include "core/options/InterfaceRules.h"

#include <algorithm>
#include <cmath>

namespace options {

namespace {
const int64_t kToolbarStyles[] = {0, 5, 6, 7, 1, 2};
}

int64_t ToolbarStyleOfIndex(int index)
{
    return index >= 0 && index < 6 ? kToolbarStyles[index] : 0;
}

int ToolbarIndexOfStyle(int64_t style)
{
    for (int i = 0; i < 6; ++i)
        if (kToolbarStyles[i] == style)
            return i;
    return 0;
}

int ScalePercent(double scale)
{
    // Rounding comes before the multiplication, so the result is a multiple of 5: 1.12 gives 22.4,
    // then 22, then 110.
    return std::clamp(5 * int(std::lround(20 * scale)), 75, 150);
}

int ScaleIndexOfPercent(int percent)
{
    // The division drops the remainder: 112 gives 37 / 5 = 7, the 110% entry.
    return std::clamp((percent - 75) / 5, 0, kScaleEntries - 1);
}

int RowHeightIndex(int height)
{
    return std::clamp(height - 10, 0, kRowHeightEntries - 1);
}

int ThemeEntryToSelect(const std::vector<UserUiTheme>& themes, int builtin, const wxString& customId)
{
    if (customId.empty())
        return std::clamp(builtin, 0, 2);
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == customId)
            return 3 + int(i);
    return 0;
}

wxString CustomIdOfEntry(const std::vector<UserUiTheme>& themes, int entry)
{
    // Testing entry < 3 first keeps a negative difference from being cast to a huge size_t.
    if (entry < 3 || size_t(entry - 3) >= themes.size())
        return {};
    return themes[size_t(entry - 3)].id;
}

bool UiThemesEqual(const UiTheme& a, const UiTheme& b)
{
    if (a.dark != b.dark)
        return false;
    for (const UiThemeRole& role : GetUiThemeRoles())
        if (!(a.*role.member == b.*role.member))
            return false;
    return true;
}

bool UserThemesDiffer(const std::vector<UserUiTheme>& a, const std::vector<UserUiTheme>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || !UiThemesEqual(a[i].colours, b[i].colours) ||
            !UiThemesEqual(a[i].original, b[i].original))
            return true;
    return false;
}

bool ThemeChoiceNeedsRestart(const ThemeChoice& c, const std::vector<UserUiTheme>& stored,
                             const std::vector<UserUiTheme>& edited)
{
    bool coloursChanged = false;
    // Colours matter only while the same user theme stays selected; a switch is caught by the id
    // comparison below. A theme missing from either list counts as changed, and that test must
    // come first because was and now are dereferenced after it.
    if (c.themesEdited && !c.customId.empty() && c.customId == c.initialCustomId) {
        const auto byId = [&c](const UserUiTheme& t) { return t.id == c.customId; };
        const auto was = std::find_if(stored.begin(), stored.end(), byId);
        const auto now = std::find_if(edited.begin(), edited.end(), byId);
        coloursChanged = was == stored.end() || now == edited.end() || !UiThemesEqual(was->colours, now->colours);
    }
    // Entries are compared only for built-in themes: a user theme's entry is 3 plus its position,
    // which says nothing against a built-in index.
    return c.applyNow || c.customId != c.initialCustomId || (c.customId.empty() && c.entry != c.initialBuiltin) ||
           coloursChanged;
}

} // namespace options
