#pragma once

// The date picker's month grid and its keys, without a window: 7 columns
// by 8 rows (title, weekday names, six weeks), which cell a day sits in,
// what a click or key does, and how the date moves.

#include "core/kit/KitGeometry.h"

#include <wx/datetime.h>

// The column of day 1: (its weekday - the first weekday + 7) mod 7, weekdays
// 0 Sunday to 6 Saturday.
int FirstCellOffset(int weekdayOfFirst, int firstWeekday);

struct CalendarCell
{
    int column = 0, row = 0;
    friend bool operator==(const CalendarCell&, const CalendarCell&) = default;
};
// Rows 2 to 7 hold the weeks.
CalendarCell DayCell(int day, int offset);

struct CalendarHit
{
    enum Kind { None, PreviousMonth, NextMonth, Day } kind = None;
    int day = 0;
    friend bool operator==(const CalendarHit&, const CalendarHit&) = default;
};
// A click at (x, y) on a grid of client size (w, h).
CalendarHit HitTestCalendar(int x, int y, int w, int h, int offset, int daysInMonth);

struct CalendarKeyResult
{
    enum Kind { Unhandled, Moved, Accept, Cancel } kind = Unhandled;
    wxDateTime date;
};
// Return, Space and keypad Enter accept; Escape cancels; Left/Right move a
// day, Up/Down a week, Page Up/Down a month (keeping the day, or the last
// day of a shorter month).
CalendarKeyResult CalendarKey(const wxDateTime& date, int keyCode);
wxDateTime AddCalendarMonths(const wxDateTime& date, int months);
