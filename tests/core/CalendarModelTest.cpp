// The date picker's grid, clicks and keys: month ends, leap years, the
// first weekday of the locale and cells of other months.

#include "core/kit/CalendarModel.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

namespace {

// The time of 10:30 matters: comparing whole dates also checks that a key press keeps the time of
// day.
wxDateTime D(int d, wxDateTime::Month m, int y) { return wxDateTime(wxDateTime::wxDateTime_t(d), m, y, 10, 30); }

// A month step keeps the day where it exists and otherwise takes the month's last: 31 January
// gives 28 February in 2026 and 29 in leap year 2024. Accept, Cancel and Unhandled return the date
// unchanged.
TEST(CalendarModel, KeysMoveTheDate)
{
    struct Case
    {
        wxDateTime from;
        int key;
        CalendarKeyResult::Kind kind;
        wxDateTime to;
    } cases[] = {
        {D(31, wxDateTime::Jan, 2026), WXK_PAGEDOWN, CalendarKeyResult::Moved, D(28, wxDateTime::Feb, 2026)},
        {D(31, wxDateTime::Jan, 2024), WXK_PAGEDOWN, CalendarKeyResult::Moved, D(29, wxDateTime::Feb, 2024)},
        {D(31, wxDateTime::Mar, 2026), WXK_PAGEUP, CalendarKeyResult::Moved, D(28, wxDateTime::Feb, 2026)},
        {D(15, wxDateTime::Jan, 2026), WXK_PAGEUP, CalendarKeyResult::Moved, D(15, wxDateTime::Dec, 2025)},
        {D(31, wxDateTime::Jan, 2026), WXK_RIGHT, CalendarKeyResult::Moved, D(1, wxDateTime::Feb, 2026)},
        {D(1, wxDateTime::Jan, 2026), WXK_LEFT, CalendarKeyResult::Moved, D(31, wxDateTime::Dec, 2025)},
        {D(28, wxDateTime::Feb, 2026), WXK_DOWN, CalendarKeyResult::Moved, D(7, wxDateTime::Mar, 2026)},
        {D(3, wxDateTime::Mar, 2026), WXK_UP, CalendarKeyResult::Moved, D(24, wxDateTime::Feb, 2026)},
        {D(3, wxDateTime::Mar, 2026), WXK_RETURN, CalendarKeyResult::Accept, D(3, wxDateTime::Mar, 2026)},
        {D(3, wxDateTime::Mar, 2026), WXK_SPACE, CalendarKeyResult::Accept, D(3, wxDateTime::Mar, 2026)},
        {D(3, wxDateTime::Mar, 2026), WXK_NUMPAD_ENTER, CalendarKeyResult::Accept, D(3, wxDateTime::Mar, 2026)},
        {D(3, wxDateTime::Mar, 2026), WXK_ESCAPE, CalendarKeyResult::Cancel, D(3, wxDateTime::Mar, 2026)},
        {D(3, wxDateTime::Mar, 2026), 'a', CalendarKeyResult::Unhandled, D(3, wxDateTime::Mar, 2026)},
    };
    for (const auto& c : cases) {
        const auto got = CalendarKey(c.from, c.key);
        EXPECT_EQ(got.kind, c.kind) << c.from.FormatISOCombined() << " key " << c.key;
        EXPECT_EQ(got.date, c.to) << c.from.FormatISOCombined() << " key " << c.key << " gave "
                                  << got.date.FormatISOCombined();
    }
}

// Arguments are the weekday, with Sunday as 0, and the first weekday of the grid. Sunday in a
// Monday-first grid gives (0 - 1 + 7) % 7 = 6.
TEST(CalendarModel, OffsetsAndCells)
{
    // 1 February 2026 is a Sunday (0).
    EXPECT_EQ(FirstCellOffset(0, 1), 6); // Monday first: the last column
    EXPECT_EQ(FirstCellOffset(0, 0), 0); // Sunday first: the first column
    EXPECT_EQ(FirstCellOffset(3, 1), 2);
    // Cells are column, then row, and days begin in row 2, below the title and weekday names. Day
    // 28 at offset 6 has index 33, so column 33 % 7 = 5 and row 2 + 33 / 7 = 6.
    EXPECT_EQ(DayCell(1, 6), (CalendarCell{6, 2}));
    EXPECT_EQ(DayCell(2, 6), (CalendarCell{0, 3}));
    EXPECT_EQ(DayCell(28, 6), (CalendarCell{5, 6}));
    EXPECT_EQ(DayCell(31, 6), (CalendarCell{1, 7})); // a month over six rows
}

TEST(CalendarModel, Clicks)
{
    // Seven columns and eight rows of 38 pixels. A click in column 5, row 6 is day (6 - 2) * 7 + 5
    // - 6 + 1 = 28; one column further would be 29, past the month's end, so it hits nothing.
    const int w = 7 * 38, h = 8 * 38; // offset 6, 28 days
    struct Case
    {
        int x, y;
        CalendarHit hit;
    } cases[] = {
        {5, 5, {CalendarHit::PreviousMonth, 0}},
        {w - 5, 5, {CalendarHit::NextMonth, 0}},
        {w / 2, 5, {}},                            // the title
        {5, 38 + 5, {}},                           // weekday names
        {5, 2 * 38 + 5, {}},                       // before day 1
        {6 * 38 + 5, 2 * 38 + 5, {CalendarHit::Day, 1}},
        {5, 3 * 38 + 5, {CalendarHit::Day, 2}},
        {5 * 38 + 5, 6 * 38 + 5, {CalendarHit::Day, 28}},
        {6 * 38 + 5, 6 * 38 + 5, {}},              // after the last day
        {w + 40, 3 * 38, {}},                      // beyond column 6
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestCalendar(c.x, c.y, w, h, 6, 28), c.hit) << c.x << "," << c.y;
    // In whole pixels 6 / 7 and 7 / 8 are both 0, and dividing a position by such a cell size
    // would be a division by zero.
    EXPECT_EQ(HitTestCalendar(1, 1, 6, 7, 0, 31), CalendarHit{}); // no cell width or height
}

} // namespace
