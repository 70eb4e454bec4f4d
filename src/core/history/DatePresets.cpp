/*
 * Turns a preset and a given day into a pair of dates, tests such a pair for order and words it
 * for a button. An invalid date stands for an open end throughout. ButtonText names a known preset
 * without looking at the dates, so a range with dates of its own must carry AnyDate to show them.
 */
#include "core/history/DatePresets.h"

#include <wx/intl.h>

#include <algorithm>

namespace datefilter {

Range ForPreset(int preset, const wxDateTime& today)
{
    Range r;
    r.preset = preset;
    // AnyDate itself also leaves here, being below Today, with both bounds invalid.
    if (!today.IsValid() || preset < Today || preset > LastMonth) {
        r.preset = AnyDate;
        return r;
    }
    const wxDateTime day = today.GetDateOnly();
    switch (preset) {
    case Today:
        r.from = r.to = day;
        break;
    case Yesterday:
        r.from = r.to = day - wxDateSpan::Day();
        break;
    case Last7Days:
        // Today counts as the seventh day: on the 10th the range starts on the 4th.
        r.from = day - wxDateSpan::Days(6);
        r.to = day;
        break;
    case LastMonth: {
        int month = int(day.GetMonth()) - 1;
        int year = day.GetYear();
        // wxDateTime months count from 0, so January gives -1 and becomes December of the year
        // before.
        if (month < 0) {
            month = int(wxDateTime::Dec);
            --year;
        }
        const auto m = wxDateTime::Month(month);
        const wxDateTime::wxDateTime_t last = wxDateTime::GetNumberOfDays(m, year);
        // From 31 March this takes min(31, 28), so 28 February, or 29 in a leap year.
        const wxDateTime::wxDateTime_t d = std::min<wxDateTime::wxDateTime_t>(day.GetDay(), last);
        r.from = wxDateTime(d, m, year);
        r.to = day;
        break;
    }
    }
    return r;
}

bool IsValidRange(const wxDateTime& from, const wxDateTime& to)
{
    return !(from.IsValid() && to.IsValid() && to.GetDateOnly() < from.GetDateOnly());
}

wxString ButtonText(const Range& range, const ShortDateFn& shortDate)
{
    switch (range.preset) {
    case Today:
        return _("Today");
    case Yesterday:
        return _("Yesterday");
    case Last7Days:
        return _("Last 7 days");
    case LastMonth:
        return _("Last month");
    default:
        break;
    }
    const bool hasFrom = range.from.IsValid();
    const bool hasTo = range.to.IsValid();
    if (hasFrom && hasTo)
        return shortDate(range.from) + " - " + shortDate(range.to);
    if (hasFrom)
        return wxString::Format(_("From %s"), shortDate(range.from));
    if (hasTo)
        return wxString::Format(_("Through %s"), shortDate(range.to));
    return _("Any date");
}

wxString WithMenuMark(const wxString& text) { return text + wxString::FromUTF8("  \xE2\x96\xBE"); }

} // namespace datefilter
