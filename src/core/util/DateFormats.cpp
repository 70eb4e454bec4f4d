#include "core/util/DateFormats.h"

#include <wx/intl.h>

// Each is translated as a whole: the order, the dots and the commas are the
// language's.
namespace dates {

wxString LongDateFormat()
{
    return _("%A, %d %B %Y");
}

wxString LongDateTimeFormat()
{
    return _("%A, %d %B %Y %X");
}

wxString DateTimeFormat()
{
    return _("%c");
}

} // namespace dates
