// The date-range editor, the weekday selector, and the table's date and weekday cell editors.
#pragma once
#include <cstdint>

#include "data/records.h"

// The calendar bracket of a date range: "[" left of the start day, "]" right of the end day.
enum class BracketKind { Start, End };

// Edits two dates together (date i shown at (xi, yi) from its character fromi), date active
// (1 or 2) current, partial dates completed from reference; ends on TAB, Return, ^U or ESC.
void dateRangeEditor(int x1, int y1, int from1, DayNumber& date1, int x2, int y2, int from2, DayNumber& date2,
                     DayNumber reference, int active);
// Shows (show) or erases the bracket of date in the calendar; an end day outside both months has none.
void markCalendarDay(DayNumber date, BracketKind which, bool show);
// Completes d by its first missing part from reference (day, then month, then year); a complete date becomes
// no date.
DayNumber extendDate(DayNumber d, DayNumber reference);
// Drops the largest part d has (year, then month, then day); no date becomes reference.
DayNumber reduceDate(DayNumber d, DayNumber reference);
// Picks a weekday 0..6 or none (7) at (x, y) in width columns, fallback's name shown for none;
// returns the one picked, or weekday when the selector ends with ESC.
int16_t weekdaySelector(int x, int y, int16_t weekday, int16_t fallback, int width);

// Cell editors called by the table's editCell: which = 1 start date (column 0), 2 end date (column 1).
void dateCellEditor(ScheduleRecord* record, int which);
// The table's weekday cell editor for record.
void weekdayCellEditor(ScheduleRecord* record);

// End the open date or weekday cell's edit as a key that ends its editor would (a number being
// typed is taken as typed); the table's cell edit calls them when the session is abandoned.
void commitOpenDateCell();
void commitOpenWeekdayCell();
