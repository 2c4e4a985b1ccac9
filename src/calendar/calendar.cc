// Placeholder: replaced by the real implementation.
#include "calendar/calendar.h"
DayNumber calendarFirstDay = 0;
DayNumber calendarLastDay = 0;
void showCalendar(DayNumber) {}
void resetCalendarState() {}
