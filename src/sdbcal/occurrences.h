// The days on which a schedule entry occurs, by sdb's meaning of its dates, computed for one
// entry and a window of days directly (the work follows the entry's occurrences, not the
// window's length times the number of entries).
#pragma once
#include <vector>

#include "data/records.h"

// How an entry's dates recur.
enum class DateKind { None, Complete, Monthly, Yearly };

// What kind of occurrence a listed day is.
enum class OccurrenceKind {
  Date,          // a complete date
  Range,         // a day of a single (non-recurring) range
  Monthly,       // a day of the month, every month
  Yearly,        // a month and day, every year
  MonthlyRange,  // a day of a range that recurs every month
  YearlyRange,   // a day of a range that recurs every year
  Weekly,        // a weekday without a date
  Note,          // no date and no weekday: listed once, apart
  Overdue,       // marked, slots 1-5, every day before the window: listed once, apart
};

// One listed day of an entry, with the span (the range occurrence) it belongs to.
struct Occurrence {
  DayNumber day;
  DayNumber spanStart;
  DayNumber spanEnd;
  OccurrenceKind kind;
};

// The kind of a written date (0 = none, below 1096 monthly, below 1462 yearly).
DateKind dateKind(DayNumber written);

// The occurrence of a monthly day (as written) in the month monthIndex (year * 12 + month - 1):
// the 1st of that month plus day - 1, so a day past the month's end runs into the next month.
DayNumber monthlyOccurrence(DayNumber written, int monthIndex);

// The occurrence of a yearly month and day (as written) in year.
DayNumber yearlyOccurrence(DayNumber written, int year);

// The month index (year * 12 + month - 1) of a complete day.
int monthIndexOf(DayNumber day);

// The end of the span of a range with an open end ("2027/04/01-"), which runs on without end.
constexpr DayNumber OpenEnd = 2147483647;

// One span of days an entry covers (a complete range, or one occurrence of a recurring one).
struct Span {
  DayNumber start;
  DayNumber end;
};

// The spans of a dated entry that end on or after first and start on or before last, in
// order of their start. Not for entries without a date.
std::vector<Span> entrySpans(const ScheduleRecord& record, DayNumber first, DayNumber last);

// The occurrence kind of an entry's days (Weekly or Note for entries without a date).
OccurrenceKind entryKind(const ScheduleRecord& record);

// The last day of an entry whose days end (a complete date or range, or a range with one
// complete end); 0 for entries that recur without end and ranges with an open end.
DayNumber entryLastDay(const ScheduleRecord& record);

// True when the entry's weekday only filters its days: it has a date and its days hold that
// weekday at least once (a complete date or short range without one is listed unfiltered).
bool weekdayFilters(const ScheduleRecord& record);

// Appends the occurrences of an entry in the window first..last (complete days, first <= last)
// to out, in day order. Notes give one Note occurrence; marked entries of slots 1-5 that end
// before first give one Overdue occurrence (on their end day, first in out).
void entryOccurrences(const ScheduleRecord& record, DayNumber first, DayNumber last,
                      std::vector<Occurrence>& out);
