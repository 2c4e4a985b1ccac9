// Whether a record falls into a window of days and into a window of weekdays.
#pragma once
#include <cstdint>

#include "data/dates.h"
#include "data/records.h"
#include "data/resolve_cache.h"

// The day that stands for an open window end.
constexpr DayNumber OpenWindowEnd = 2147483647;

// True when record falls into the days from..to (0 = open); with includeOverdue a marked entry of slots 1 to
// 5 whose end is past stays in.
bool inDateWindow(const ScheduleRecord* record, DayNumber from, DayNumber to, bool includeOverdue);
// True when the weekday window applies to a search with the date window from..to: an open end
// (0) at either side switches it off.
inline bool weekdayWindowApplies(DayNumber from, DayNumber to) { return from != 0 && to != 0; }
// True when record's weekday lies in from..to (wrapping past Saturday), it has none, or the date window is
// open.
bool inWeekdayWindow(const ScheduleRecord* record, int16_t from, int16_t to);
// True when weekday lies in from..to (wrapping past Saturday) or is none (7 and above).
inline bool weekdayInWindow(int16_t weekday, int16_t from, int16_t to) {
  if (weekday >= 7) return true;
  int t = from > to ? to + 7 : to;
  int w = weekday < from ? weekday + 7 : weekday;
  return from <= w && w <= t;
}

// A window of days with its ends made complete: the first and the last day it holds.
struct ResolvedWindow {
  DayNumber first;  // from resolved against baseDate (an open from: the first complete day)
  DayNumber last;   // to resolved against baseDate (an open to: OpenWindowEnd)
};

// The window from..to (0 = open) with its ends resolved against baseDate, for testing many records.
ResolvedWindow resolveWindow(DayNumber from, DayNumber to);

// The day that stands for a record's end in the window f..t: a complete end is itself; a
// recurring end is its occurrence on or after the window's end when that still lies in the
// window, else its first occurrence on or after the window's start. An open window end has no
// occurrence on or after it, so there the occurrence after the start is taken at once.
inline DayNumber windowEndDay(const ScheduleRecord* record, DayNumber f, DayNumber t) {
  if (record->endKey == record->endDate) return record->endKey;
  if (t != OpenWindowEnd) {
    DayNumber b = resolveCached(record->endDate, t);
    if (b <= t) return b;
  }
  return resolveCached(record->endDate, f);
}

// inDateWindow for a window whose ends are resolved already.
inline bool inResolvedWindow(const ScheduleRecord* record, const ResolvedWindow& window,
                             bool includeOverdue) {
  const DayNumber f = window.first;
  const DayNumber t = window.last;
  DayNumber a;
  DayNumber b;
  if (record->startDate == record->endDate) {
    a = resolveCached(record->startDate, f);
    b = a;
  } else {
    a = record->startKey == record->startDate ? record->startKey : resolveCached(record->startDate, f);
    b = windowEndDay(record, f, t);
  }
  // The tests are joined without branches where they cost only a compare: the outcomes vary
  // from record to record.
  const bool startIn = (f <= a) & (a <= t);
  const bool endIn = (f <= b) & (b <= t);
  if (startIn | endIn | (record->startDate == 0)) return true;
  // A marked entry of a file other than slot 0 stays selected once its end is past.
  return includeOverdue && b < f && record->marked && record->slot >= 1;
}
