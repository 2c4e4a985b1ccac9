// The two-month calendar panel at the top left of the screen.
#pragma once
#include "data/types.h"

extern DayNumber calendarFirstDay;
extern DayNumber calendarLastDay;

void showCalendar(DayNumber day);
void resetCalendarState();
