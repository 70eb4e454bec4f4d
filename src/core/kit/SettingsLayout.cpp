/*
 * Works out scroll positions that reveal a child, and builds titles that carry their scope's name.
 */
#include "core/kit/SettingsLayout.h"

#include <wx/intl.h>

#include <algorithm>
#include <cmath>

int ScrollUnitsToShow(int pos, int size, int client, int viewStart, int unit)
{
    if (unit < 1)
        return viewStart;
    // Rounding down moves far enough to show the child's start: pos = -25 at 10 pixels a unit
    // scrolls back 3 units, not 2.
    if (pos < 0)
        return std::max(viewStart + int(std::floor(double(pos) / unit)), 0);
    const int end = pos + std::min(size, client);
    if (end > client)
        return viewStart + int(std::ceil(double(end - client) / unit));
    return viewStart;
}

wxString ScopedTitle(int scope, const wxString& text)
{
    const wxString name = scope == 2 ? _("Snippets") : _("Clipboard history");
    return text.empty() ? name : text + " (" + name + ")";
}
