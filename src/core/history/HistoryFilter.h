#pragma once

// The SQL filter of the history list: the view, the search text (as typed
// and re-typed in the other keyboard layouts) and, with advanced search on,
// the application, window title or URL, clip format and date range. User
// text only ever travels as bound parameters.

#include "core/history/FilterHelper.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>
#include <vector>

// What the search row and the advanced row hold when a filter is built.
struct HistoryFilterInput
{
    int viewMode = FilterHelper::ViewAll;
    wxString viewLabel;             // view mode 3 only
    wxString searchText;
    int searchLayout = -1;          // XKB group the text was typed in, -1 unknown
    bool otherLayouts = false;      // "SearchOtherKeyboardLayouts"
    bool advanced = false;          // "AdvancedSearch": the advanced row counts
    wxString appText;
    wxString titleOrUrlText;
    int formatIndex = 0;            // 0-7, see kHistoryFormatCount
    wxDateTime dateFrom;            // invalid: no lower bound
    wxDateTime dateTo;              // invalid: no upper bound; the whole day counts
};

constexpr int kHistoryFormatCount = 8;

// The LIKE patterns of a search text: (text, layout, other layouts).
using LikePatternSource = std::function<wxArrayString(const wxString&, int, bool)>;

// The live keymap of the desktop (BuildLikePatterns over the XKB groups).
LikePatternSource LiveLikePatterns();

FilterHelperPtr BuildHistoryFilter(const HistoryFilterInput& input, const LikePatternSource& patterns);

// No box contributes a condition; the view never counts.
bool IsHistoryFilterEmpty(const HistoryFilterInput& input);

// Local date "%Y-%m-%d".
wxString FormatSqlDate(const wxDateTime& date);

// The format button's condition for index 1-7 (empty for 0 and out of
// range) and the ClipType values it binds, in order.
wxString HistoryFormatCondition(int formatIndex, std::vector<int>* values);
