#pragma once

// The date filter's presets and texts, with "today" passed in.

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>

namespace datefilter {

enum Preset
{
    AnyDate = 0,
    Today = 1,
    Yesterday = 2,
    Last7Days = 3,
    LastMonth = 4,
};

struct Range
{
    wxDateTime from; // invalid: no bound
    wxDateTime to;
    int preset = AnyDate;
};

// The bounds of a preset for `today` (any time of that day; the bounds are
// dates at midnight). "Last month" starts on the same day of the previous
// month, or on that month's last day when it is shorter.
Range ForPreset(int preset, const wxDateTime& today);

// Equal dates pass; an end before the start does not.
bool IsValidRange(const wxDateTime& from, const wxDateTime& to);

using ShortDateFn = std::function<wxString(const wxDateTime&)>;
// The date button's text, without the menu marker.
wxString ButtonText(const Range& range, const ShortDateFn& shortDate);
// Text + "  \u25BE", the mark of a button that opens a menu.
wxString WithMenuMark(const wxString& text);

} // namespace datefilter
