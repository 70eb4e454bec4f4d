/*
 * Turns the search inputs into a FilterHelper holding SQL conditions and their bound values.
 * BuildHistoryFilter starts from the view, adds the search text, and goes on to the other fields
 * only when the advanced row counts. Placeholders are positional, so values must be added in the
 * order in which their question marks appear.
 */
#include "core/history/HistoryFilter.h"

#include "core/clips/ClipData.h"
#include "core/history/SearchPatterns.h"

LikePatternSource LiveLikePatterns()
{
    return [](const wxString& text, int layout, bool other) {
        return BuildLikePatterns(text, layout, other);
    };
}

// Zero-padded year, month and day sort as text in date order, which the comparisons on created
// rely on.
wxString FormatSqlDate(const wxDateTime& date)
{
    return date.Format(wxS("%Y-%m-%d"));
}

wxString HistoryFormatCondition(int formatIndex, std::vector<int>* values)
{
    // Indexed by formatIndex: 5 gives ClipTypeImage. Slots 0 and 1 are never read, since 0 adds no
    // condition and 1 is the three-type case.
    static const int kSingle[kHistoryFormatCount] = {
        -1, -1, ClipTypeText, ClipTypeRtf, ClipTypeHtml, ClipTypeImage, ClipTypeFiles, ClipTypeUnknown,
    };
    // Cleared first, so a reused vector holds no old values when the condition comes back empty. A
    // null pointer is accepted when only the condition is wanted.
    if (values)
        values->clear();
    if (formatIndex == 1) {
        if (values)
            *values = {ClipTypeText, ClipTypeHtml, ClipTypeRtf};
        return wxS("type IN(?, ?, ?)");
    }
    if (formatIndex < 2 || formatIndex >= kHistoryFormatCount)
        return wxString();
    if (values)
        values->push_back(kSingle[formatIndex]);
    return wxS("type = ?");
}

bool IsHistoryFilterEmpty(const HistoryFilterInput& in)
{
    if (!in.searchText.empty())
        return false;
    if (!in.advanced)
        return true;
    return in.appText.empty() && in.titleOrUrlText.empty() && in.formatIndex == 0 &&
           !in.dateFrom.IsValid() && !in.dateTo.IsValid();
}

FilterHelperPtr BuildHistoryFilter(const HistoryFilterInput& in, const LikePatternSource& patternSource)
{
    auto filter = std::make_shared<FilterHelper>();
    filter->InitForView(in.viewMode, in.viewLabel);

    // An empty patternSource counts as no patterns; calling an empty std::function would throw.
    const wxArrayString patterns = in.searchText.empty() || !patternSource
                                       ? wxArrayString()
                                       : patternSource(in.searchText, in.searchLayout, in.otherLayouts);
    if (!patterns.empty()) {
        // The first pattern has no ESCAPE clause, while the later ones use '!' as their escape
        // character. Each pattern fills two placeholders, so three patterns need six values, added
        // in pairs below.
        wxString cond = wxS("(description LIKE ? OR title LIKE ?");
        for (size_t i = 1; i < patterns.size(); ++i)
            cond += wxS(" OR description LIKE ? ESCAPE '!' OR title LIKE ? ESCAPE '!'");
        cond += wxS(")");
        filter->AddCondition(cond, true);
        for (const wxString& p : patterns) {
            filter->AddTextParam(p);
            filter->AddTextParam(p);
        }
    }
    if (!in.advanced)
        return filter;

    if (!in.appText.empty()) {
        filter->AddCondition(wxS("appname LIKE ? ESCAPE '!'"), true);
        filter->AddTextParam(wxS("%") + EscapeLikeText(in.appText) + wxS("%"));
    }
    // Typed % and _ act as wildcards here, whereas the application name above is escaped and
    // matched literally.
    if (!in.titleOrUrlText.empty()) {
        filter->AddCondition(wxS("(apptitle LIKE ? OR url LIKE ?)"), true);
        const wxString p = wxS("%") + in.titleOrUrlText + wxS("%");
        filter->AddTextParam(p);
        filter->AddTextParam(p);
    }
    if (in.dateFrom.IsValid()) {
        filter->AddCondition(wxS("created >= ?"), true);
        filter->AddTextParam(FormatSqlDate(in.dateFrom) + wxS(" 00:00:00"));
    }
    // The bound is midnight after the chosen day, so a dateTo of the 31st binds the 1st of the
    // next month and keeps clips from the whole 31st.
    if (in.dateTo.IsValid()) {
        filter->AddCondition(wxS("created < ?"), true);
        filter->AddTextParam(FormatSqlDate(in.dateTo + wxDateSpan::Day()) + wxS(" 00:00:00"));
    }
    std::vector<int> values;
    const wxString formatCond = HistoryFormatCondition(in.formatIndex, &values);
    if (!formatCond.empty()) {
        filter->AddCondition(formatCond, true);
        for (int v : values)
            filter->AddIntParam(v);
    }
    return filter;
}
