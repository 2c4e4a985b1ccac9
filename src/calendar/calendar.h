// The two-month calendar panel at the top left of the screen.
#pragma once
#include <cstdint>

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
// The days marked while the files load, for the first calendar shown after the load: from
// beginLoadMarks(day) on, the loader marks each loaded record's days in a set of marks of its
// own (any thread may) and adds each set as its records come into masterList; the next
// markCalendar takes them instead of walking masterList, when they are for the months it shows
// and masterList is still that of the load. Nothing of it is on the program's heap.
struct CalendarMarks {
  uint64_t cells[CalendarMonths + 1] = {};  // bit c for cell c of month k
};
// Starts the marks for the months showCalendar(day) shows, for a load into an empty masterList.
void beginLoadMarks(DayNumber day);
// Adds the days record colours to marks while marks are made; reads only what stays as it is
// while the files load.
void markLoadedDays(const ScheduleRecord* record, CalendarMarks& marks);
// Adds the marks of the nodes first..last, just appended to masterList, to those of the load.
void addLoadMarks(MasterNode* first, MasterNode* last, const CalendarMarks& marks);
// Forgets the marks made during the load.
void dropLoadMarks();

// Draws the titles, weekday headers and week rows of both months from the cursor on.
void drawCalendar();

// Where a complete day stands in the calendar shown now: the screen column of the first of
// its two digits and its row. False when the day lies in neither month.
bool calendarDayPosition(DayNumber day, int& column, int& row);
