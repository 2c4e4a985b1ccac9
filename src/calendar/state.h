// Global state of the two-month calendar: the months shown, their titles and day cells.
#pragma once
#include <cstdint>

#include "console/screen.h"
#include "data/types.h"

constexpr int CalendarMonths = 2;  // months are numbered 1 (left) and 2 (right)
constexpr int CalendarCells = 42;  // six week rows of seven days, numbered 1..42

extern DayNumber calendarFirstDay;  // first day of the first month; 0 before the first drawing
extern DayNumber calendarLastDay;   // last day of the second month

// Indexed by month 1..2 (entry 0 unused) and cell 1..42 (entry 0 unused).
extern CountedString monthTitle[CalendarMonths + 1];
// The first day of each month shown.
extern DayNumber monthFirstDay[CalendarMonths + 1];
// The last day of each month shown.
extern DayNumber monthLastDay[CalendarMonths + 1];
// The cell of each month's first day (its weekday + 1).
extern int16_t firstDayCell[CalendarMonths + 1];
// The cell of each month's last day.
extern int16_t lastDayCell[CalendarMonths + 1];
// The two bytes each cell shows.
extern CountedString dayCellText[CalendarMonths + 1][CalendarCells + 1];
// The attribute each cell is drawn in.
extern ScreenAttribute dayCellAttribute[CalendarMonths + 1][CalendarCells + 1];
