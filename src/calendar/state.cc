// Global state of the two-month calendar.
#include "calendar/state.h"

#include "calendar/calendar.h"

// Holds the months, cell positions, texts and attributes that the calendar panel is prepared in
// and drawn from, and returns them to the state before the first drawing.
DayNumber calendarFirstDay = 0;
DayNumber calendarLastDay = 0;
CountedString monthTitle[CalendarMonths + 1];
DayNumber monthFirstDay[CalendarMonths + 1];
DayNumber monthLastDay[CalendarMonths + 1];
int16_t firstDayCell[CalendarMonths + 1];
int16_t lastDayCell[CalendarMonths + 1];
CountedString dayCellText[CalendarMonths + 1][CalendarCells + 1];
ScreenAttribute dayCellAttribute[CalendarMonths + 1][CalendarCells + 1];

void resetCalendarState() {
  dropLoadMarks();
  // Zero equals no month start of a complete day, so the next showCalendar prepares and draws
  // again instead of returning early.
  calendarFirstDay = 0;
  calendarLastDay = 0;
  for (int k = 0; k <= CalendarMonths; ++k) {
    monthTitle[k].clear();
    monthFirstDay[k] = 0;
    monthLastDay[k] = 0;
    firstDayCell[k] = 0;
    lastDayCell[k] = 0;
    for (int c = 0; c <= CalendarCells; ++c) {
      dayCellText[k][c].clear();
      dayCellAttribute[k][c] = 0;
    }
  }
}
