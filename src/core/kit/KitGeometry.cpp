/*
 * Cuts a text to a pixel width by searching for the longest prefix that still fits together with
 * the ellipsis.
 */
#include "core/kit/KitGeometry.h"

EllipsizedText EllipsizeEnd(const wxString& text, int maxWidth, const TextWidthFn& width)
{
    if (maxWidth <= 0)
        return {wxString(), !text.empty()};
    if (width(text) <= maxWidth)
        return {text, false};
    const wxString ellipsis(wxUniChar(0x2026));
    // Binary search on the kept prefix: widths grow with the prefix.
    size_t lo = 0, hi = text.length();
    while (lo < hi) {
        // Rounded up so that lo = mid makes progress: with lo = 3 and hi = 4, rounding down would
        // give 3 again and never end.
        const size_t mid = (lo + hi + 1) / 2;
        if (width(text.Left(mid) + ellipsis) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo == 0 && width(ellipsis) > maxWidth)
        return {wxString(), true};
    return {text.Left(lo) + ellipsis, true};
}
