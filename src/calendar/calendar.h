// The two-month calendar panel at the top left of the screen.
#pragma once
#include "calendar/state.h"
#include "data/records.h"
#include "data/types.h"

extern DayNumber calendarFirstDay;
extern DayNumber calendarLastDay;

void showCalendar(DayNumber day);
void resetCalendarState();

// The steps of showCalendar, k being the month 1 (left) or 2 (right).
void prepareMonth(int k, DayNumber day);
void setDayCell(int k, int cell, ScreenAttribute attribute, const CountedString& text);
void markCalendar();
void markRecordDays(int k, const ScheduleRecord* record);
void markBaseDate(int k);
void drawCalendar();

// Where a complete day stands in the calendar shown now: the screen column of the first of
// its two digits and its row. False when the day lies in neither month.
bool calendarDayPosition(DayNumber day, int& column, int& row);
