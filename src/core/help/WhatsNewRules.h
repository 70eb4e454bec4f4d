#pragma once

// The what's-new dialog's decisions: which settings it offers, what
// Continue writes, the question before images would be deleted, and the
// addresses and hints it shows.

#include <wx/string.h>

#include <optional>
#include <vector>

namespace help {

// The keyboard-layout toggle is offered only with two or more layouts
// (XKB groups).
bool OffersLayoutSearch(size_t layoutCount);

struct RetentionChange
{
    bool ask = false;   // confirm first (retention newly on or shortened)
    bool write = false; // the tab group's "/ImageRetentionDays" changes
    int days = 0;       // the value to write; 0 switches retention off
};

// `current` as GetImageRetentionDays reads it (0 off).
RetentionChange RetentionOnContinue(bool hasTab, bool toggleOn, int spinDays, int current);

// The spin control's first value: the current retention, else 30.
int InitialRetentionDays(int current);

// "Image retention" question: with a known count (0 asks nothing: none),
// else the text without a count.
std::optional<wxString> RetentionQuestion(int days, std::optional<int> expiredImages);

// The site's page of this version's changes; "rus/" first for Russian.
wxString ChangesLink(const wxString& site, const wxString& baseLanguage);

// "Change later: File › Options › ..." with the menu texts' mnemonics
// removed.
wxString ChangeLaterHint(const std::vector<wxString>& steps);

} // namespace help
