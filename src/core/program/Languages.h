#pragma once

// The interface language: which catalogs lie beside the program, which one
// the user gets, and installing it with the process locale. Catalogs are
// gettext .mo files in Languages/<code>/ (domain "messages" for our texts,
// "lib" for the toolkit's). The texts in the code are English, which needs
// no catalog.

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

inline constexpr const char* kLanguageKey = "/Options/Localization/LanguageStr";

// The program folder's "Languages/".
wxString GetLanguagesFolder();

// "pt_BR" gives "pt"; "de" gives "de".
wxString GetBaseLanguageCode(const wxString& name);

// The sub-folders of `folder` (hidden ones left out, in listing order) whose
// names the toolkit's language database knows: their English descriptions
// and language ids. A missing folder gives two empty lists.
void GetAvailableLanguages(const wxString& folder, wxArrayString& names, std::vector<int>& ids);

// The languages a user can choose (the first-start question, the Interface
// page): English, the texts in the code, first whether or not it has a
// folder, then the other available ones.
void GetLanguageChoices(const wxString& folder, wxArrayString& names, std::vector<int>& ids);

// The available language for a wanted one: the same id; else (with
// `tryRegion`) the wanted language's name with region; else the one whose
// canonical name is the wanted base code, else the only one with that base
// code; English when none or several fit.
int MatchLanguage(int wanted, const std::vector<int>& ids, bool tryRegion = false);

// The user's first known desktop language (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) matched against `ids`.
int GetUserUILanguage(const std::vector<int>& ids);

// Position of `id` in `ids`, else of English, else -1.
int FindLanguageIndex(const std::vector<int>& ids, int id);

// Asks the user to pick one of `names` (preselecting `preselect`, -1 for
// none); returns the index, -1 on Cancel, or kLanguageNotAnswered when the
// question was ended without an answer (the program is quitting).
inline constexpr int kLanguageNotAnswered = -2;
using LanguageQuestion = std::function<int(const wxArrayString& names, int preselect)>;

// The language in force from the configuration. When none is stored and
// `ask` is set, asks (only when a language besides English is installed)
// with the language choices and stores the answer's canonical name, English
// on Cancel, so the question comes once; nothing when it was not answered,
// so it comes again.
int ChooseLanguage(bool ask, const wxString& folder, const LanguageQuestion& question);

// System locale names for `language` to try, most wanted first: the
// region of `desktopLocale` (the C library's locale from the environment,
// e.g. "en_GB.UTF-8") when it speaks the same language, the language's own
// region, for English also en_US, and the C/POSIX locale itself, which is
// English. Each with the UTF-8 codeset first, then bare.
std::vector<wxString> SystemLocaleCandidates(int language, const wxString& desktopLocale);

// Replaces `locale` with one for `language` and loads its catalogs from the
// lookup folders. Falls back to English when the "messages" catalog is
// missing; false (and no locale) when even English has none, in which case
// the built-in texts show.
bool InstallLanguage(std::unique_ptr<wxLocale>& locale, int language);

// Adds `folder` to the catalog lookup folders once per process.
void AddLanguagesLookupFolder(const wxString& folder);
