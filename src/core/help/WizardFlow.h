#pragma once

// The first-run wizard's decisions: its pages in order, when Next may be
// pressed, the theme choice of the welcome page and whether moving on must
// restart the program, the quick-copy option, and the sample clips.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <array>
#include <optional>

class wxConfigBase;

namespace help {

enum class WizardPage
{
    Welcome,
    HotKey1,
    HowItWorks,
    Practice1,
    HotKey2,
    Practice2,
    Finish,
};

inline constexpr int kWizardPageCount = 7;

// In the order the pages are chained; none past either end.
std::optional<WizardPage> NextPage(WizardPage page);
std::optional<WizardPage> PreviousPage(WizardPage page);

// Next is pressable everywhere but on the first practice page, where the
// "I understand" box must be ticked.
bool NextEnabled(WizardPage page, bool understood);

// The welcome page's theme box.
struct ThemeChoice
{
    wxArrayString entries;  // "System", "Light", "Dark" (+ the user theme's name)
    int selection = 0;
    int remembered = 0;     // "/Options/Theme" as read; -1 with a user theme entry
};

// `userTheme`: the name of the chosen user theme when one is active.
ThemeChoice MakeThemeChoice(long storedTheme, const std::optional<wxString>& userTheme);

// The "/Options/Theme" value to write (and restart for) when the user moves
// forward with `selection`; none when nothing changes.
std::optional<int> ThemeToApply(const ThemeChoice& choice, int selection);

// The active user theme's name: "/Options/CustomTheme" names one of the
// stored user themes.
std::optional<wxString> ActiveUserThemeName(const wxConfigBase& config);

// Writes the theme for the restart: the user theme is given up, the theme
// stored, and the wizard asked for again.
void WriteThemeForRestart(wxConfigBase& config, int theme);

// The user has closed the wizard (finished or cancelled): the start no
// longer shows it.
void MarkWizardSeen(wxConfigBase& config);

// The quick-copy toggle is stored only when moving forward with a change.
bool StoreQuickCopy(bool forward, bool toggle, bool live);

// The practice clips, in the order they are copied; the wizard copies each
// in the language of the window.
const std::array<const char*, 6>& SampleClips();

// The first clip goes 10 ms after the press; each next one as soon as the
// running program has captured the one before (a clip written while the
// last one is still to be read would replace it), or after this long when
// no capture answers (the history closed or locked).
inline constexpr int kFirstSampleDelayMs = 10;
inline constexpr int kSampleCaptureWaitMs = 2000;

// The help-centre page behind the finish page's link.
wxString HelpCentreLink(const wxString& helpLink);

} // namespace help
