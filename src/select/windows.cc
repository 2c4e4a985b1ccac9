// The date window and weekday window tests of a record.
#include "select/windows.h"

#include "data/run_state.h"

// Tests a record against a day window, its open ends first replaced by fixed bounds, and a weekday
// window, which counts only while both ends of the global dateWindow are set.
ResolvedWindow resolveWindow(DayNumber from, DayNumber to) {
  if (from == 0) from = FirstCompleteDay;
  if (to == 0) to = OpenWindowEnd;
  return ResolvedWindow{resolveCached(from, baseDate), resolveCached(to, baseDate)};
}

bool inDateWindow(const ScheduleRecord* record, DayNumber from, DayNumber to, bool includeOverdue) {
  return inResolvedWindow(record, resolveWindow(from, to), includeOverdue);
}

bool inWeekdayWindow(const ScheduleRecord* record, int16_t from, int16_t to) {
  if (!weekdayWindowApplies(dateWindow.from, dateWindow.to)) return true;
  // From 5 to 1 wraps: to becomes 8 and weekday 0 becomes 7, so the record passes.
  return weekdayInWindow(record->weekday, from, to);
}
