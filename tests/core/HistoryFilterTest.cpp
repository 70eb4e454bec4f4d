/*
 * Checks how the search row's input becomes an SQL condition with placeholders, plus the lists of
 * parameter values and types bound to them. The tests fill a HistoryFilterInput, pass it to
 * BuildHistoryFilter with a source of LIKE patterns for the us,ru keymap, and compare the
 * condition with both lists. Values must stand in the order of their placeholders, because nothing
 * else links them. The last test covers the separate question of whether an input filters anything
 * at all.
 */
#include "core/history/HistoryFilter.h"
#include "support/UsRuKeymap.h"

#include <gtest/gtest.h>

namespace {

// Patterns as typed, and re-typed in the other layout of us,ru.
LikePatternSource UsRuPatterns()
{
    return [](const wxString& text, int layout, bool other) {
        return BuildLikePatterns(text, testkeymap::UsRu(), layout, other);
    };
}

// One digit per parameter, which works while the kinds stay below ten. In the cases below 0 goes
// with text and dates, 1 with numbers.
std::string Kinds(const FilterHelper& f)
{
    std::string s;
    for (int k : f.paramTypes)
        s += char('0' + k);
    return s;
}

// The bar follows each value, also the last, so one empty value gives a lone bar while no values
// give an empty string.
std::string Values(const FilterHelper& f)
{
    std::string s;
    for (const wxString& v : f.paramValues)
        s += v.utf8_string() + "|";
    return s;
}

// The search text fills two placeholders, so its pattern appears twice. The underscore in the
// application text is a LIKE wildcard and gets the escape character in front to match literally.
// Each piece carries its own outer spaces, hence the double ones around AND.
TEST(HistoryFilter, StarredSearchAndApplicationAsInTheWorkedExample)
{
    HistoryFilterInput in;
    in.viewMode = FilterHelper::ViewStarred;
    in.searchText = "abc";
    in.advanced = true;
    in.appText = "chr_me";
    const FilterHelperPtr f = BuildHistoryFilter(in, UsRuPatterns());
    EXPECT_EQ(f->condition, wxString(" starred = 1  AND (description LIKE ? OR title LIKE ?)  AND appname LIKE ? ESCAPE '!' "));
    EXPECT_EQ(Kinds(*f), "000");
    EXPECT_EQ(Values(*f), "%abc%|%abc%|%chr!_me%|");
}

TEST(HistoryFilter, EachCriterionAddsItsConditionAndParametersInPlaceholderOrder)
{
    // The time of 15:30 is there to show that the time of day is dropped. The end date turns into
    // the following midnight with a less-than test, so the whole last day counts: 14 to 14 March
    // runs from 2026-03-14 up to, but not including, 2026-03-15.
    const wxDateTime d(14, wxDateTime::Mar, 2026, 15, 30);
    struct Case
    {
        const char* name;
        HistoryFilterInput in;
        const char* condition;
        const char* kinds;
        const char* values;
    };
    // Turns the advanced row on before the case fills in its fields, since they would be ignored
    // otherwise.
    auto input = [](auto&& fill) {
        HistoryFilterInput in;
        in.advanced = true;
        fill(in);
        return in;
    };
    // The format index is a position in the choice, not the stored type: index 3 gives type 2,
    // index 4 type 3 and index 6 type 4. Index 1 covers three types at once, and an index past the
    // list gives type 0.
    const Case cases[] = {
        {"nothing", input([](auto&) {}), "", "", ""},
        {"unstarred view", input([](auto& i) { i.viewMode = FilterHelper::ViewUnstarred; }), " starred = 0 ", "", ""},
        {"one label", input([](auto& i) { i.viewMode = FilterHelper::ViewStarredWithLabel; i.viewLabel = "a_b"; }),
         " starred = 1  AND tags LIKE ? ESCAPE '!' ", "0", "%,a!_b,%|"},
        {"wildcards typed in the search stay wildcards", input([](auto& i) { i.searchText = "100%"; }),
         " (description LIKE ? OR title LIKE ?) ", "00", "%100%%|%100%%|"},
        {"application text is literal", input([](auto& i) { i.appText = "50%!"; }),
         " appname LIKE ? ESCAPE '!' ", "0", "%50!%!!%|"},
        {"title or URL keeps wildcards", input([](auto& i) { i.titleOrUrlText = "http://%.edu"; }),
         " (apptitle LIKE ? OR url LIKE ?) ", "00", "%http://%.edu%|%http://%.edu%|"},
        {"one day", input([&](auto& i) { i.dateFrom = d; i.dateTo = d; }),
         " created >= ?  AND created < ? ", "00", "2026-03-14 00:00:00|2026-03-15 00:00:00|"},
        {"start only", input([&](auto& i) { i.dateFrom = d; }), " created >= ? ", "0", "2026-03-14 00:00:00|"},
        {"end of a month", input([](auto& i) { i.dateTo = wxDateTime(31, wxDateTime::Dec, 2026); }),
         " created < ? ", "0", "2027-01-01 00:00:00|"},
        {"any text format", input([](auto& i) { i.formatIndex = 1; }), " type IN(?, ?, ?) ", "111", "1|3|2|"},
        {"plain text", input([](auto& i) { i.formatIndex = 2; }), " type = ? ", "1", "1|"},
        {"RTF", input([](auto& i) { i.formatIndex = 3; }), " type = ? ", "1", "2|"},
        {"HTML", input([](auto& i) { i.formatIndex = 4; }), " type = ? ", "1", "3|"},
        {"image", input([](auto& i) { i.formatIndex = 5; }), " type = ? ", "1", "5|"},
        {"files", input([](auto& i) { i.formatIndex = 6; }), " type = ? ", "1", "4|"},
        {"unknown", input([](auto& i) { i.formatIndex = 7; }), " type = ? ", "1", "0|"},
        {"all together, in the order of the row",
         input([&](auto& i) {
             // Seven parameters result: two for the search, one for the application, two for title
             // or URL and one for the date, all of kind 0, then the format as kind 1.
             i.searchText = "x";
             i.appText = "a";
             i.titleOrUrlText = "t";
             i.dateFrom = d;
             i.formatIndex = 2;
         }),
         " (description LIKE ? OR title LIKE ?)  AND appname LIKE ? ESCAPE '!'  AND (apptitle LIKE ? OR url LIKE ?) "
         " AND created >= ?  AND type = ? ",
         "0000001", "%x%|%x%|%a%|%t%|%t%|2026-03-14 00:00:00|1|"},
        {"advanced row hidden adds nothing",
         [&] {
             // Built without the helper above, so the advanced flag keeps its default and the
             // filled fields add nothing.
             HistoryFilterInput i;
             i.appText = "a";
             i.formatIndex = 3;
             i.dateFrom = d;
             return i;
         }(),
         "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilterHelperPtr f = BuildHistoryFilter(c.in, UsRuPatterns());
        EXPECT_EQ(f->condition.utf8_string(), c.condition);
        EXPECT_EQ(Kinds(*f), c.kinds);
        EXPECT_EQ(Values(*f), c.values);
    }
}

// The text as typed comes first and keeps its wildcards. The same keys read in the other layout,
// qwe as йцу, follow with an ESCAPE clause. Both pairs go to description and title, which makes
// four values in that order.
TEST(HistoryFilter, OtherLayoutPatternsAreOredInWithTheirEscape)
{
    HistoryFilterInput in;
    in.searchText = "qwe";
    in.searchLayout = 0;
    in.otherLayouts = true;
    const FilterHelperPtr f = BuildHistoryFilter(in, UsRuPatterns());
    EXPECT_EQ(f->condition, wxString(" (description LIKE ? OR title LIKE ? OR description LIKE ? ESCAPE '!' OR "
                                     "title LIKE ? ESCAPE '!') "));
    EXPECT_EQ(Values(*f), "%qwe%|%qwe%|%йцу%|%йцу%|");

    in.otherLayouts = false;
    EXPECT_EQ(Values(*BuildHistoryFilter(in, UsRuPatterns())), "%qwe%|%qwe%|");
}

// The steps build on one input, so their order matters: each changes a single field and asks
// again.
TEST(HistoryFilter, EmptinessIgnoresTheViewAndTheHiddenAdvancedRow)
{
    HistoryFilterInput in;
    in.viewMode = FilterHelper::ViewStarred;
    in.appText = "app";
    in.formatIndex = 2;
    EXPECT_TRUE(IsHistoryFilterEmpty(in));
    in.advanced = true;
    EXPECT_FALSE(IsHistoryFilterEmpty(in));
    // The format alone still keeps the filter from being empty.
    in.appText.clear();
    EXPECT_FALSE(IsHistoryFilterEmpty(in));
    in.formatIndex = 0;
    EXPECT_TRUE(IsHistoryFilterEmpty(in));
    in.dateTo = wxDateTime::Today();
    EXPECT_FALSE(IsHistoryFilterEmpty(in));
    // A default wxDateTime is invalid and stands for no date.
    in.dateTo = wxDateTime();
    // The search text is not trimmed: a single space already counts as a filter.
    in.searchText = " ";
    EXPECT_FALSE(IsHistoryFilterEmpty(in));
}

} // namespace
