/*
 * Decides the first-run wizard's page order, its theme choice and what it stores. MakeThemeChoice
 * builds the list and remembers the stored theme; ThemeToApply later compares the user's selection
 * with it and returns a theme only if something changes. WriteThemeForRestart and MarkWizardSeen
 * write opposite values to the same "/Stat/Wizard" entry.
 */
#include "core/help/WizardFlow.h"

#include "core/theme/UiTheme.h"

#include <wx/config.h>
#include <wx/intl.h>

namespace help {

std::optional<WizardPage> NextPage(WizardPage page)
{
    // Relies on the page values running without gaps up to kWizardPageCount - 1, as PreviousPage
    // does with Welcome as the lowest.
    const int next = int(page) + 1;
    if (next >= kWizardPageCount)
        return std::nullopt;
    return WizardPage(next);
}

std::optional<WizardPage> PreviousPage(WizardPage page)
{
    if (page == WizardPage::Welcome)
        return std::nullopt;
    return WizardPage(int(page) - 1);
}

bool NextEnabled(WizardPage page, bool understood)
{
    return page != WizardPage::Practice1 || understood;
}

ThemeChoice MakeThemeChoice(long storedTheme, const std::optional<wxString>& userTheme)
{
    ThemeChoice c;
    c.entries.Add(_("System"));
    c.entries.Add(_("Light"));
    c.entries.Add(_("Dark"));
    if (userTheme) {
        c.entries.Add(*userTheme);
        c.selection = 3;
        // No built-in theme equals -1, so picking one while a user theme is active always counts
        // as a change.
        c.remembered = -1;
        return c;
    }
    // An unknown stored value such as 7 shows as System, yet 7 is what is remembered, so
    // confirming System still returns 0 to be applied.
    c.selection = storedTheme == 1 ? 1 : storedTheme == 2 ? 2 : 0;
    c.remembered = int(storedTheme);
    return c;
}

std::optional<int> ThemeToApply(const ThemeChoice& choice, int selection)
{
    // The fourth entry exists only for an active user theme; leaving it selected keeps that theme.
    if (choice.entries.size() == 4 && selection == 3)
        return std::nullopt;
    const int theme = selection == 1 ? 1 : selection == 2 ? 2 : 0;
    if (theme == choice.remembered)
        return std::nullopt;
    return theme;
}

std::optional<wxString> ActiveUserThemeName(const wxConfigBase& config)
{
    const wxString id = config.Read("/Options/CustomTheme", wxString());
    if (id.empty())
        return std::nullopt;
    // An id that matches no loaded theme gives no name, so the choice falls back to the three
    // built-in entries.
    for (const UserUiTheme& theme : LoadUserThemes())
        if (theme.id == id)
            return theme.name;
    return std::nullopt;
}

void WriteThemeForRestart(wxConfigBase& config, int theme)
{
    // The custom entry must go, or ActiveUserThemeName could still find that theme after the
    // restart. The flush then stores all three changes before the program ends.
    config.DeleteEntry("/Options/CustomTheme", true);
    config.Write("/Options/Theme", long(theme));
    config.Write("/Stat/Wizard", 0L);
    config.Flush();
}

void MarkWizardSeen(wxConfigBase& config)
{
    config.Write("/Stat/Wizard", 1L);
    config.Flush();
}

bool StoreQuickCopy(bool forward, bool toggle, bool live)
{
    // Going back stores nothing, and neither does a toggle that already matches the live setting.
    return forward && toggle != live;
}

const std::array<const char*, 6>& SampleClips()
{
    // Marked for the catalog; the wizard copies them in its language.
    static const std::array<const char*, 6> clips = {
        wxTRANSLATE("Example of clip #1"),
        wxTRANSLATE("Second clip"),
        wxTRANSLATE("This is a very...\nvery\nvery...\n...long clip spanning several lines."),
        wxTRANSLATE("One more sample text for practice"),
        wxTRANSLATE("You've seen how easy it is to paste text from the clipboard history!"),
        wxTRANSLATE("Last copied clip"),
    };
    return clips;
}

wxString HelpCentreLink(const wxString& helpLink)
{
    // Starts with "&", so `helpLink` must already contain a query.
    return helpLink + "&s=wizard";
}

} // namespace help
