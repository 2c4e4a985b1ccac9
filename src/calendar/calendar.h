// The two-month calendar panel at the top left of the screen.
#pragma once
#include "calendar/state.h"
#include "data/records.h"
#include "data/types.h"

// Shows the two months from day's month on, unless that month is shown first already.
void showCalendar(DayNumber day);
// Gives the calendar globals their first values (nothing drawn yet).
void resetCalendarState();

// The steps of showCalendar, k being the month 1 (left) or 2 (right).
void prepareMonth(int k, DayNumber day);
// Sets cell of month k to the first two bytes of text in attribute.
void setDayCell(int k, int cell, ScreenAttribute attribute, const CountedString& text);
// Colours the days of slot 0's entries and marks today in both months.
void markCalendar();
// Colours the days of month k that record covers when it belongs to file slot 0.
void markRecordDays(int k, const ScheduleRecord* record);
// Combines the base-date attribute into today's cell when month k holds it.
void markBaseDate(int k);
// Draws the titles, weekday headers and week rows of both months from the cursor on.
void drawCalendar();

// Where a complete day stands in the calendar shown now: the screen column of the first of
// its two digits and its row. False when the day lies in neither month.
bool calendarDayPosition(DayNumber day, int& column, int& row);
