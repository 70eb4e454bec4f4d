/*
 * Converts between days of a month and grid cells, and turns key codes into a moved date or a
 * decision. DayCell and HitTestCalendar undo each other, so both need the same offset, the one
 * FirstCellOffset gives. No state is kept between calls.
 */
#include "core/kit/CalendarModel.h"

#include <wx/defs.h>

// Adding 7 keeps the remainder from going negative: a month starting on Sunday (0) in a week
// starting on Monday (1) gives 6, not -1.
int FirstCellOffset(int weekdayOfFirst, int firstWeekday) { return (weekdayOfFirst - firstWeekday + 7) % 7; }

CalendarCell DayCell(int day, int offset)
{
    // Day 15 at offset 3 has index 17, hence column 3 and row 4.
    const int index = offset + day - 1;
    return {index % 7, index / 7 + 2};
}

CalendarHit HitTestCalendar(int x, int y, int w, int h, int offset, int daysInMonth)
{
    const int cw = w / 7, ch = h / 8;
    if (cw == 0 || ch == 0 || x < 0 || y < 0)
        return {};
    if (y < ch) {
        if (x < cw)
            return {CalendarHit::PreviousMonth, 0};
        if (x >= w - cw)
            return {CalendarHit::NextMonth, 0};
        return {};
    }
    const int column = x / cw, row = y / ch;
    // Whole-pixel cells can leave a strip at the right: at width 200 a cell is 28 wide, so x = 196
    // gives column 7, which is no cell.
    if (column > 6 || row < 2 || row > 7)
        return {};
    // The inverse of DayCell: row 4, column 3 at offset 3 gives 14 + 3 - 3 + 1 = 15. Blank cells
    // before and after the month fall outside 1 to daysInMonth.
    const int day = (row - 2) * 7 + column - offset + 1;
    if (day < 1 || day > daysInMonth)
        return {};
    return {CalendarHit::Day, day};
}

wxDateTime AddCalendarMonths(const wxDateTime& date, int months)
{
    // wx keeps the day and falls back to the month's last day.
    return date + wxDateSpan::Months(months);
}

CalendarKeyResult CalendarKey(const wxDateTime& date, int keyCode)
{
    switch (keyCode) {
    case WXK_RETURN:
    case WXK_SPACE:
    case WXK_NUMPAD_ENTER:
        return {CalendarKeyResult::Accept, date};
    case WXK_ESCAPE:
        return {CalendarKeyResult::Cancel, date};
    case WXK_LEFT:
        return {CalendarKeyResult::Moved, date - wxDateSpan::Day()};
    case WXK_RIGHT:
        return {CalendarKeyResult::Moved, date + wxDateSpan::Day()};
    case WXK_UP:
        return {CalendarKeyResult::Moved, date - wxDateSpan::Week()};
    case WXK_DOWN:
        return {CalendarKeyResult::Moved, date + wxDateSpan::Week()};
    case WXK_PAGEUP:
        return {CalendarKeyResult::Moved, AddCalendarMonths(date, -1)};
    case WXK_PAGEDOWN:
        return {CalendarKeyResult::Moved, AddCalendarMonths(date, 1)};
    default:
        return {CalendarKeyResult::Unhandled, date};
    }
}
