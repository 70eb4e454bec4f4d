#pragma once

// Small stateless helpers the windows of every part of the program share
// that need no display: file names, text files, numbers and dates for the
// lists, autostart, the regional variant of the web links.

#include <wx/datetime.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// The image type an image is saved as under `fileName`, by its extension in
// any case: jpg/jpeg, gif, bmp, png, pcx, tif/tiff, xpm; anything else PNG.
wxBitmapType SaveImageByExtension(const wxString& fileName);

// Replaces each of the nine characters *?\/:"<>| (those Windows forbids in
// file names, so exported files also travel there) by `replacement`; with
// `stripTrailingDots` every dot at the end is removed afterwards.
wxString ReplaceForbiddenFileNameChars(const wxString& text, const wxString& replacement,
                                       bool stripTrailingDots);

// Writes `text` as UTF-8 with CR LF line ends: each "\n" is written as
// "\r\n", as the exported files have always looked. With
// `removeCarriageReturns` every "\r" is dropped first, so "\r\n" in the text
// gives one CR; without it, two. True when the whole text was written.
bool WriteTextFile(const wxString& path, const wxString& text, bool removeCarriageReturns);

// Lower-cases in place by the process locale's mapping.
void MakeLowerCase(wxString& text);

// The catalog's translation of a UTF-8 text, or the text itself.
wxString TranslateUtf8(const char* utf8);

// 1200000 with "," gives "1,200,000".
wxString FormatWithThousandsSeparator(std::uint64_t value, const wxString& separator);

// The time column of the clip lists. `stored` is local time as the history
// keeps it. Today: "%H:%M"; yesterday (calendar days, so a DST change does
// not matter): "yesterday" translated, three blanks, "%H:%M"; otherwise
// the date in `shortDateFormat`, three blanks, "%H:%M". Empty stays empty;
// text that is no date comes back unchanged.
wxString FormatClipDateTime(const wxString& stored, const wxDateTime& now,
                            const wxString& shortDateFormat);
// The same for the current time and the user's short date format.
wxString FormatClipDateTime(const wxString& stored);
// The locale's short date format; "%d.%m.%Y" when it gives none.
wxString UserShortDateFormat();

// "/updates/CCheckForUpdates" from the configuration.
bool ReadCheckForUpdatesOption(bool defaultValue);

// Start with the session: an XDG autostart entry named `valueName` whose
// command line is `command` (program path first). Paths compare exactly:
// on Linux a path in another case names another program.
bool IsAutorunEnabled(const wxString& valueName, const std::vector<wxString>& command);
bool SetAutorun(bool enable, const wxString& valueName, const std::vector<wxString>& command);

// Whether the web links take their regional variant: the interface language
// (canonical name) has the base code ru, uk, be or uz, or one of the
// keyboard layouts' English names names one of those languages.
bool IsCyrillicRegion(const wxString& languageCanonicalName,
                      const std::vector<std::string>& layoutNames);
// The same for the language in force and the user's installed layouts.
bool IsCyrillicRegion();
