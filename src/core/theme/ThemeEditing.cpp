/*
 * Holds the rules for naming, checking, listing and removing user themes, working on a vector that
 * the caller owns. List positions 0 to 2 stand for the built-in themes and user themes follow from
 * 3; ThemeListSelection and UserThemeIndexOf convert between the two numberings and must agree on
 * that offset. The contrast functions build on one table: LowContrastPairs filters it, and
 * ContrastWarning turns a non-empty result into a message.
 */
#include "core/theme/ThemeEditing.h"

#include "core/util/AsciiCase.h"

#include <wx/intl.h>

#include <algorithm>

namespace {

bool NameTaken(const std::vector<UserUiTheme>& themes, const wxString& name)
{
    return std::any_of(themes.begin(), themes.end(),
                       [&](const UserUiTheme& t) { return t.name.CmpNoCase(name) == 0; });
}

} // namespace

wxString NewThemeId(const std::vector<UserUiTheme>& themes)
{
    // Starts from 1 on each call, so a gap is filled: with theme1 and theme3 present the result is
    // theme2.
    for (unsigned long n = 1;; ++n) {
        const wxString id = wxString::Format("theme%lu", n);
        // Ids name configuration groups, which ignore ASCII case: "Theme1"
        // and "theme1" would be one group and one of the themes lost.
        if (std::none_of(themes.begin(), themes.end(),
                         [&](const UserUiTheme& t) { return SameIgnoringAsciiCase(t.id, id); }))
            return id;
    }
}

wxString NewThemeName(const std::vector<UserUiTheme>& themes)
{
    wxString name = _("New theme");
    // The plain name is tried first, so the first numbered candidate carries 2.
    for (unsigned n = 2; NameTaken(themes, name); ++n)
        name = wxString::Format(_("New theme %u"), n);
    return name;
}

wxString BuiltinThemeName(int index)
{
    switch (index) {
    case 0: return _("System");
    case 1: return _("Light");
    default: return _("Dark");
    }
}

ThemeNameProblem CheckThemeName(const wxString& typed, const wxString& id, const std::vector<UserUiTheme>& themes)
{
    wxString name = typed;
    name.Trim(true).Trim(false);
    if (name.empty())
        return ThemeNameProblem::Empty;
    // Compared in the current translation, so which names are reserved depends on the interface
    // language. This runs before the duplicate check, so a built-in name is reported as BuiltIn
    // even if a user theme has it as well.
    for (int i = 0; i < 3; ++i)
        if (name.CmpNoCase(BuiltinThemeName(i)) == 0)
            return ThemeNameProblem::BuiltIn;
    // The theme being edited is skipped by its id, so it can keep its own name or change only its
    // case.
    for (const UserUiTheme& t : themes)
        if (t.id != id && t.name.CmpNoCase(name) == 0)
            return ThemeNameProblem::Duplicate;
    return ThemeNameProblem::None;
}

wxString ThemeNameMessage(ThemeNameProblem problem)
{
    switch (problem) {
    case ThemeNameProblem::Empty: return _("Enter a name for the theme.");
    case ThemeNameProblem::BuiltIn: return _("Choose a name different from the built-in themes.");
    case ThemeNameProblem::Duplicate: return _("A theme with this name already exists.");
    case ThemeNameProblem::None: break;
    }
    return wxString();
}

const std::vector<ContrastPair>& ThemeContrastPairs()
{
    // Built once and kept until the program ends, so the returned reference stays valid. Member
    // pointers let the same table be applied to any UiTheme.
    static const std::vector<ContrastPair> pairs = {
        {&UiTheme::Text, &UiTheme::ControlBackground, 4.5, "Text", "ControlBackground"},
        {&UiTheme::Text, &UiTheme::SurfaceBackground, 4.5, "Text", "SurfaceBackground"},
        {&UiTheme::Text, &UiTheme::WindowBackground, 4.5, "Text", "WindowBackground"},
        {&UiTheme::Text, &UiTheme::Selection, 4.5, "Text", "Selection"},
        {&UiTheme::NavigationSelectionText, &UiTheme::NavigationSelection, 4.5, "NavigationSelectionText",
         "NavigationSelection"},
        {&UiTheme::Accent, &UiTheme::ControlBackground, 3.0, "Accent", "ControlBackground"},
    };
    return pairs;
}

std::vector<ContrastPair> LowContrastPairs(const UiTheme& theme)
{
    std::vector<ContrastPair> low;
    // A ratio exactly at the minimum passes; only a smaller one is listed.
    for (const ContrastPair& p : ThemeContrastPairs())
        if (ContrastRatio(theme.*p.foreground, theme.*p.background) < p.minimum)
            low.push_back(p);
    return low;
}

wxString ContrastWarning(const UiTheme& theme)
{
    return LowContrastPairs(theme).empty() ? wxString() : _("Text and background may be hard to distinguish.");
}

int ThemeListSelection(const std::vector<UserUiTheme>& themes, int builtin, const wxString& selectedId)
{
    int selection = std::clamp(builtin, 0, 2);
    // Runs to the end without stopping, so the last match wins. The theme at index 0 becomes
    // position 3.
    for (size_t i = 0; i < themes.size(); ++i)
        if (SameIgnoringAsciiCase(themes[i].id, selectedId))
            selection = int(i) + 3;
    return selection;
}

int UserThemeIndexOf(int listSelection, size_t themeCount)
{
    const int index = listSelection - 3;
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // With two themes, position 4 gives 1, while 2 and 5 give -1.
    return index >= 0 && size_t(index) < themeCount ? index : -1;
}

bool RemoveUserTheme(std::vector<UserUiTheme>& themes, int index, wxString& selectedId, bool& selectionChanged)
{
    if (index < 0 || size_t(index) >= themes.size())
        return false;
    // Must come before the erase, which destroys the id being compared. The flag is only ever set
    // to true here, so the caller has to initialise it.
    if (SameIgnoringAsciiCase(themes[index].id, selectedId)) {
        selectedId.clear();
        selectionChanged = true;
    }
    themes.erase(themes.begin() + index);
    return true;
}
