/*
 * Counts starts and calendar days in the configuration and builds web links that carry both
 * numbers. UpdateStatisticsAndLinks runs the whole chain: counters first, links from them, then
 * the globals and the flush. Day counts come from local dates turned into serial numbers, not from
 * a difference in seconds.
 */
#include "core/program/StartStatistics.h"

#include "core/util/Version.h"

#include <wx/config.h>

wxString g_linkHome;
wxString g_linkContact;
wxString g_linkHelp;
wxString g_linkMacroHelp;
wxString g_linkUpdateFeed;

namespace {

std::tm LocalTime(std::time_t t)
{
    // localtime_r fills the caller's own buffer, so no static result is shared between threads.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
int64_t DayNumber(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t LocalDayNumber(std::time_t t)
{
    const std::tm tm = LocalTime(t);
    return DayNumber(int64_t(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday);
}

} // namespace

int64_t LocalMidnight(std::time_t t)
{
    std::tm tm = LocalTime(t);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // -1 lets mktime work out whether daylight saving holds at midnight; on the day of a change
    // the flag of `t` may be wrong for it.
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

int64_t CalendarDaysBetween(std::time_t from, std::time_t to)
{
    // 23:59 to 00:01 the next day is 1, although two minutes passed.
    return LocalDayNumber(to) - LocalDayNumber(from);
}

StartStatistics UpdateStartStatistics(wxConfigBase& config, std::time_t now)
{
    StartStatistics stats;
    stats.runs = config.ReadLongLong("/Stat/Runs", 0) + 1;
    config.Write("/Stat/Runs", static_cast<wxLongLong_t>(stats.runs));

    const int64_t firstRun = config.ReadLongLong("/Stat/FirstRun", 0);
    // A missing key reads as 0, which marks the first start.
    if (firstRun == 0) {
        const int64_t today = LocalMidnight(now);
        config.Write("/Stat/FirstRun", static_cast<wxLongLong_t>(today < 0 ? -1 : today));
        stats.days = 1;
    } else {
        // The first day counts as day 1, so a start on the following day gives 2.
        stats.days = CalendarDaysBetween(std::time_t(firstRun), now) + 1;
    }
    config.Write("/Stat/Days", static_cast<wxLongLong_t>(stats.days));
    return stats;
}

WebLinks BuildWebLinks(const wxString& site, const StartStatistics& stats, const wxString& languageCode,
                       bool cyrillicRegion)
{
    wxString query = "utm_nooverride=1";
    query << "&ver=" << kVersionText << "&days=" << static_cast<wxLongLong_t>(stats.days) << "&runs="
          << static_cast<wxLongLong_t>(stats.runs) << "&lng=" << languageCode << "&ar=x64";
    query.Replace(" ", "_");

    const wxString region = cyrillicRegion ? "/rus" : "";
    auto link = [&](const wxString& path) { return site + path + "?" + query; };
    WebLinks links;
    // Home needs its own choice: `region` is empty outside the Cyrillic region, but the home link
    // must still have the path "/".
    links.home = link(cyrillicRegion ? wxString("/rus") : wxString("/"));
    links.contact = link(region + "/contact");
    links.help = link(region + "/help-center");
    links.macroHelp = links.help;
    links.updateFeed = link("/download/updates.php");
    return links;
}

StartStatistics UpdateStatisticsAndLinks(wxConfigBase& config, std::time_t now, const wxString& languageCode,
                                         bool cyrillicRegion)
{
    const StartStatistics stats = UpdateStartStatistics(config, now);
    const WebLinks links = BuildWebLinks(kProductSite, stats, languageCode, cyrillicRegion);
    g_linkHome = links.home;
    g_linkContact = links.contact;
    g_linkHelp = links.help;
    g_linkMacroHelp = links.macroHelp;
    g_linkUpdateFeed = links.updateFeed;
    // Makes the counters permanent now, so they do not depend on how the program ends.
    config.Flush();
    return stats;
}
