#pragma once

// Start statistics in "/Stat": the number of starts and the number of
// calendar days since the first one, and the web links that carry them.

#include <wx/string.h>

#include <cstdint>
#include <ctime>

class wxConfigBase;

// Seconds since 1970 of local midnight on the local date of `t`.
int64_t LocalMidnight(std::time_t t);
// Local calendar days from the date of `from` to the date of `to` (negative
// when `to` is earlier). Counted on dates, so a daylight-saving change in
// between does not shorten or lengthen a day.
int64_t CalendarDaysBetween(std::time_t from, std::time_t to);

struct StartStatistics
{
    int64_t runs = 0; // "/Stat/Runs" after this start
    int64_t days = 0; // "/Stat/Days": 1 on the first start's day
};

// Raises "/Stat/Runs", sets "/Stat/FirstRun" at the first start and writes
// "/Stat/Days", in the process's local time zone. A first start stored in
// the future (clock set back) gives 1 or less and is left as it is.
StartStatistics UpdateStartStatistics(wxConfigBase& config, std::time_t now);

inline constexpr const char* kProductSite = "https://example.org";

struct WebLinks
{
    wxString home;
    wxString contact;
    wxString help;
    wxString macroHelp;
    wxString updateFeed;
};

// The query carries the version, days, runs, the base language code and the
// architecture; blanks become "_". The Cyrillic region's pages live under
// "/rus"; the update feed has no regional path.
WebLinks BuildWebLinks(const wxString& site, const StartStatistics& stats, const wxString& languageCode,
                       bool cyrillicRegion);

// Read by the menus, the about box, the macro menu and the update client.
extern wxString g_linkHome;
extern wxString g_linkContact;
extern wxString g_linkHelp;
extern wxString g_linkMacroHelp;
extern wxString g_linkUpdateFeed;

// Statistics, then the global links, then a flush of the configuration.
// `languageCode` is the base code of the interface language.
StartStatistics UpdateStatisticsAndLinks(wxConfigBase& config, std::time_t now, const wxString& languageCode,
                                         bool cyrillicRegion);
