#pragma once

// The date forms the windows show, in the language of the window: the
// translation gives each language its own form (German puts a dot after
// the day, "Donnerstag, 17. Dezember 2026"), where the C library's long
// and combined forms ("%c") follow the locale's conventions alone. Each is
// a format for wxDateTime::Format and strftime.

#include <wx/string.h>

namespace dates {

// The weekday, the day, the month's name and the year.
wxString LongDateFormat();
// The same with the time.
wxString LongDateTimeFormat();
// The date and the time in one line, in place of "%c".
wxString DateTimeFormat();

} // namespace dates
