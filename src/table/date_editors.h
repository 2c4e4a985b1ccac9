// The date-range editor, the weekday selector, and the table's date and weekday cell editors.
#pragma once
#include <cstdint>

#include "data/records.h"

enum class BracketKind { Start, End };

void dateRangeEditor(int x1, int y1, int from1, DayNumber& date1, int x2, int y2, int from2,
                     DayNumber& date2, DayNumber reference, int active);
void markCalendarDay(DayNumber date, BracketKind which, bool show);
DayNumber extendDate(DayNumber d, DayNumber reference);
DayNumber reduceDate(DayNumber d, DayNumber reference);
int16_t weekdaySelector(int x, int y, int16_t weekday, int16_t fallback, int width);

// Cell editors called by the table's editCell: which = 1 start date (column 0), 2 end date (column 1).
void dateCellEditor(ScheduleRecord* record, int which);
void weekdayCellEditor(ScheduleRecord* record);
