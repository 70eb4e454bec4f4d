/*
 * Decides whether a new retention period needs confirming, and words that question and the
 * database's size and count texts. The functions share no state and do not call one another,
 * except that the last takes a size text such as DatabaseSizeText returns; the caller supplies the
 * counts, days and lock state.
 */
#include "core/options/DatabasePageRules.h"

#include "core/util/SizeText.h"

#include <wx/intl.h>
#include <wx/longlong.h>

namespace dbpage {

std::optional<wxString> ImageRetentionQuestion(int days, std::optional<int> expiredImages, const wxString& extra,
                                               bool locked)
{
    wxString text;
    // A known count takes precedence over the lock state. Zero means nothing would be deleted, so
    // there is no question, and extra is dropped with it.
    if (expiredImages) {
        if (*expiredImages == 0)
            return std::nullopt;
        text = wxString::Format(wxPLURAL("The next cleanup will permanently delete %d image from the history.",
                                         "The next cleanup will permanently delete %d images from the history.",
                                         *expiredImages),
                                *expiredImages);
    } else if (locked) {
        // The days are passed twice: once to choose the plural form, once to fill in the number.
        text = wxString::Format(wxPLURAL("When you unlock this database, Kestrivon will permanently delete unstarred "
                                         "images older than %d day.",
                                         "When you unlock this database, Kestrivon will permanently delete unstarred "
                                         "images older than %d days.",
                                         days),
                                days);
    } else {
        text = wxString::Format(wxPLURAL("The number of expired images is unavailable. The next cleanup will "
                                         "permanently delete unstarred images older than %d day.",
                                         "The number of expired images is unavailable. The next cleanup will "
                                         "permanently delete unstarred images older than %d days.",
                                         days),
                                days);
    }
    if (!extra.empty())
        text << "\n\n" << extra;
    return text;
}

bool RetentionNeedsQuestion(int stored, int days)
{
    // A stored value below 1 is treated as longer than any period: 0 to 7 asks, as does 30 to 7,
    // while 7 to 30 and any change to 0 do not.
    return days > 0 && (stored < 1 || days < stored);
}

wxString DatabaseSizeText(int64_t bytes)
{
    // Must come before the cast, which would turn -1 into a huge unsigned size.
    if (bytes < 0)
        return "0";
    return SizeText(uint64_t(bytes), "Not available");
}

wxString InformationText(int status, const wxString& size, int clips, int starred)
{
    // Only status 0 uses clips and starred; for other values the caller may pass anything there.
    switch (status) {
    case 0:
        return wxString::Format(_("Database size: %s; clips: %i; starred: %i"), size, clips, starred);
    case 1:
        return wxString::Format(_("Database size: %s. Clip counts are available after unlocking the database."),
                                size);
    default:
        return wxString::Format(_("Database size: %s. Clip counts are unavailable."), size);
    }
}

} // namespace dbpage
