/*
 * Holds the what's-new dialog's decisions as functions of plain values, with no window or settings
 * access. RetentionOnContinue says whether to ask and whether to write; RetentionQuestion supplies
 * the wording, or nothing when no image would be lost. ChangeLaterHint joins menu texts cleaned by
 * WithoutMenuCodes.
 */
#include "core/help/WhatsNewRules.h"

#include "core/util/Version.h"

#include <wx/intl.h>
#include <wx/translation.h>

namespace help {

bool OffersLayoutSearch(size_t layoutCount)
{
    return layoutCount > 1;
}

RetentionChange RetentionOnContinue(bool hasTab, bool toggleOn, int spinDays, int current)
{
    RetentionChange change;
    change.days = toggleOn ? spinDays : 0;
    if (!hasTab)
        return change;
    // Asks when images could expire sooner: from 0 to 30 or from 30 to 10 days. Going from 30 to
    // 60, or switching off, writes without asking; an unchanged value does neither.
    change.ask = change.days > 0 && (current == 0 || change.days < current);
    change.write = change.days != current;
    return change;
}

int InitialRetentionDays(int current)
{
    return current >= 1 ? current : 30;
}

std::optional<wxString> RetentionQuestion(int days, std::optional<int> expiredImages)
{
    // A missing count differs from a count of 0: the first still warns, in terms of days, while
    // the second needs no question.
    if (expiredImages) {
        if (*expiredImages == 0)
            return std::nullopt;
        return wxString::Format(wxPLURAL("The next cleanup will permanently delete %d image from the history.",
                                         "The next cleanup will permanently delete %d images from the history.",
                                         *expiredImages),
                                *expiredImages);
    }
    return wxString::Format(wxPLURAL("The number of expired images is unavailable. The next cleanup will "
                                     "permanently delete unstarred images older than %d day.",
                                     "The number of expired images is unavailable. The next cleanup will "
                                     "permanently delete unstarred images older than %d days.",
                                     days),
                            days);
}

wxString ChangesLink(const wxString& site, const wxString& baseLanguage)
{
    // FromCDouble writes a decimal point whatever the locale; a decimal comma would break the
    // address.
    return site + "/" + (baseLanguage == "ru" ? "rus/" : "") + "version/" + wxString::FromCDouble(kVersionNumber);
}

namespace {

// A menu text as the menu shows it: no accelerator, no mnemonic marks.
wxString WithoutMenuCodes(const wxString& label)
{
    wxString text = label.BeforeFirst('\t');
    wxString out;
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '&') {
            // A doubled mark stands for a real ampersand: "Cut && Paste" gives "Cut & Paste",
            // "&File" gives "File". Stepping over the second mark keeps it from being taken as a
            // mnemonic for the next letter.
            if (i + 1 < text.length() && text[i + 1] == '&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

wxString ChangeLaterHint(const std::vector<wxString>& steps)
{
    wxString path;
    for (const wxString& step : steps) {
        if (!path.empty())
            path += wxString::FromUTF8(" \u203A ");
        path += WithoutMenuCodes(step);
    }
    return wxString::Format(_("Change later: %s"), path);
}

} // namespace help
