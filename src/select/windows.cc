// The date window and weekday window tests of a record.
#include "select/windows.h"

#include "data/dates.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"

namespace {

// The day that stands for a record's end: a complete end is itself; a recurring end is its
// occurrence on or after the window's end when that still lies in the window, else its first
// occurrence on or after the window's start. An open window end has no occurrence on or after
// it, so there the occurrence after the start is taken at once.
DayNumber windowEndDay(const ScheduleRecord* record, DayNumber f, DayNumber t) {
  if (record->endKey == record->endDate) return record->endKey;
  if (t != OpenWindowEnd) {
    DayNumber b = resolveCached(record->endDate, t);
    if (b <= t) return b;
  }
  return resolveCached(record->endDate, f);
}

}  // namespace

bool inDateWindow(const ScheduleRecord* record, DayNumber from, DayNumber to, bool includeOverdue) {
  if (from == 0) from = FirstCompleteDay;
  if (to == 0) to = OpenWindowEnd;
  DayNumber f = resolveCached(from, baseDate);
  DayNumber t = resolveCached(to, baseDate);

  DayNumber a;
  DayNumber b;
  if (record->startDate == record->endDate) {
    a = resolveCached(record->startDate, f);
    b = a;
  } else {
    a = record->startKey == record->startDate ? record->startKey : resolveCached(record->startDate, f);
    b = windowEndDay(record, f, t);
  }

  if (f <= a && a <= t) return true;
  if (f <= b && b <= t) return true;
  if (record->startDate == 0) return true;
  // A marked entry of a file other than slot 0 stays selected once its end is past.
  return includeOverdue && record->slot >= 1 && record->marked && b < f;
}

bool inWeekdayWindow(const ScheduleRecord* record, int16_t from, int16_t to) {
  // An open date window switches the weekday window off.
  if (dateWindow.from == 0 || dateWindow.to == 0) return true;
  if (record->weekday >= 7) return true;
  int t = from > to ? to + 7 : to;
  int w = record->weekday < from ? record->weekday + 7 : record->weekday;
  return from <= w && w <= t;
}
