// The occurrence rules: which days an entry's dates stand for, by sdb's own date arithmetic.
//
// - A complete date is that day; a complete range every day from its start to its end (a range
//   written backwards is listed on its two days, as sdb shows it in any window holding either).
// - A day alone recurs every month: in each month the 1st plus day - 1, so day 31 of a 30-day
//   month is the 1st of the next month (encodeDate's roll-over). A month and day recurs every
//   year; 2/29 in a common year is 1 March.
// - A range between recurring dates recurs with its start: each occurrence of the start runs to
//   the first occurrence of the end on or after it (resolveDate), so 25-5 runs from the 25th to
//   the 5th of the next month. A range with one complete end is one span: a recurring end is
//   taken on or after the complete start, a recurring start as its last occurrence on or before
//   the complete end. A complete start with an end date of 0 (a "-" with no date) is a range
//   with an open end: every day from its start on (its span ends at OpenEnd). A recurring start
//   with an end date of 0 is its one day.
// - A marked entry of slots 1-5 whose end has passed is overdue; for a range written backwards
//   the end is its earlier day (so, as in sdb, it is overdue on the days between).
// - A weekday without a date is every such weekday. With a date or range, the weekday picks the
//   days of that weekday among the entry's days; a complete date or short complete range
//   without such a day is listed on its days as if it had no weekday, so no entry is lost.
#include "sdbcal/occurrences.h"

#include <algorithm>
#include <cstdlib>

#include "data/dates.h"

namespace {

// A complete start and a "-" with no date after it: every day from the start on.
bool openEnded(const ScheduleRecord& record) {
  return record.endDate == 0 && record.startDate >= FirstCompleteDay;
}

// The end date as it counts: an end equal to the start, and 0 after a recurring start, mean a
// one-day entry.
bool hasRange(const ScheduleRecord& record) {
  return record.endDate != record.startDate && (record.endDate != 0 || openEnded(record));
}

// Calls f with every occurrence of a recurring written date in from..to, in order.
template <typename F>
void forEachRecurrence(DayNumber written, DayNumber from, DayNumber to, F f) {
  if (from > to) return;
  if (dateKind(written) == DateKind::Monthly) {
    // The first month whose occurrence can reach from; the occurrences rise month by month.
    int month = monthIndexOf(std::max<DayNumber>(FirstCompleteDay, from - written + 1)) - 1;
    for (;; ++month) {
      DayNumber day = monthlyOccurrence(written, month);
      if (day > to) return;
      if (day >= from) f(day);
    }
  }
  int year = decodeDate(from).year - 1;
  for (;; ++year) {
    DayNumber day = yearlyOccurrence(written, year);
    if (day > to) return;
    if (day >= from) f(day);
  }
}

// The last occurrence of a recurring written date on or before day.
DayNumber lastRecurrenceUntil(DayNumber written, DayNumber day) {
  if (dateKind(written) == DateKind::Monthly) {
    int month = monthIndexOf(std::max<DayNumber>(FirstCompleteDay, day - written + 1)) + 1;
    while (monthlyOccurrence(written, month) > day) --month;
    return monthlyOccurrence(written, month);
  }
  int year = decodeDate(day).year + 1;
  while (yearlyOccurrence(written, year) > day) --year;
  return yearlyOccurrence(written, year);
}

// How far before its start's occurrence a recurring range can end: the longest span.
DayNumber longestSpan(const ScheduleRecord& record) {
  if (dateKind(record.endDate) == DateKind::Yearly) return 400;
  return 70 + std::abs(record.endDate);
}

// The one or two spans of an entry that does not recur (its dates end), whatever window.
struct FiniteSpans {
  Span spans[2];
  int count;
  const Span* begin() const { return spans; }
  const Span* end() const { return spans + count; }
};

FiniteSpans finiteSpans(const ScheduleRecord& record) {
  DayNumber start = record.startDate;
  DayNumber end = record.endDate;
  if (!hasRange(record)) return {{Span{start, start}, Span{}}, 1};
  if (openEnded(record)) return {{Span{start, OpenEnd}, Span{}}, 1};
  bool completeStart = dateKind(start) == DateKind::Complete;
  bool completeEnd = dateKind(end) == DateKind::Complete;
  if (completeStart && completeEnd) {
    if (start <= end) return {{Span{start, end}, Span{}}, 1};
    return {{Span{end, end}, Span{start, start}}, 2};
  }
  if (completeStart) return {{Span{start, resolveDate(end, start)}, Span{}}, 1};
  return {{Span{lastRecurrenceUntil(start, end), end}, Span{}}, 1};
}

// True when the entry has a date and its days recur without end.
bool recursForever(const ScheduleRecord& record) {
  if (record.startDate == 0) return false;
  bool recurringStart = dateKind(record.startDate) != DateKind::Complete;
  if (!hasRange(record)) return recurringStart;
  return recurringStart && dateKind(record.endDate) != DateKind::Complete;
}

// Calls f with each span of a dated entry that ends on or after first and starts on or
// before last, in order of their start.
template <typename F>
void forEachSpan(const ScheduleRecord& record, DayNumber first, DayNumber last, F f) {
  if (record.startDate == 0) return;
  if (!recursForever(record)) {
    for (const Span& span : finiteSpans(record)) {
      if (span.end >= first && span.start <= last) f(span);
    }
    return;
  }
  if (!hasRange(record)) {
    forEachRecurrence(record.startDate, first, last, [&](DayNumber day) { f(Span{day, day}); });
    return;
  }
  forEachRecurrence(record.startDate, first - longestSpan(record), last, [&](DayNumber day) {
    DayNumber end = resolveDate(record.endDate, day);
    if (end >= first) f(Span{day, end});
  });
}

}  // namespace

DateKind dateKind(DayNumber written) {
  if (written == 0) return DateKind::None;
  if (written >= FirstCompleteDay) return DateKind::Complete;
  if (written >= FirstYearlyDay) return DateKind::Yearly;
  return DateKind::Monthly;
}

DayNumber monthlyOccurrence(DayNumber written, int monthIndex) {
  DateParts first{static_cast<int16_t>(monthIndex / 12), static_cast<int16_t>(monthIndex % 12 + 1), 1};
  return encodeDate(first) + written - 1;
}

DayNumber yearlyOccurrence(DayNumber written, int year) {
  DateParts parts = decodeDate(written);
  parts.year = static_cast<int16_t>(year);
  return encodeDate(parts);
}

int monthIndexOf(DayNumber day) {
  DateParts parts = decodeDate(day);
  return parts.year * 12 + parts.month - 1;
}

std::vector<Span> entrySpans(const ScheduleRecord& record, DayNumber first, DayNumber last) {
  std::vector<Span> spans;
  forEachSpan(record, first, last, [&](Span span) { spans.push_back(span); });
  return spans;
}

OccurrenceKind entryKind(const ScheduleRecord& record) {
  DateKind start = dateKind(record.startDate);
  if (start == DateKind::None) return record.weekday < 7 ? OccurrenceKind::Weekly : OccurrenceKind::Note;
  if (!hasRange(record)) {
    if (start == DateKind::Complete) return OccurrenceKind::Date;
    return start == DateKind::Monthly ? OccurrenceKind::Monthly : OccurrenceKind::Yearly;
  }
  if (!recursForever(record)) return OccurrenceKind::Range;
  return start == DateKind::Monthly ? OccurrenceKind::MonthlyRange : OccurrenceKind::YearlyRange;
}

DayNumber entryLastDay(const ScheduleRecord& record) {
  if (record.startDate == 0 || recursForever(record) || openEnded(record)) return 0;
  DayNumber last = 0;
  for (const Span& span : finiteSpans(record)) last = std::max(last, span.end);
  return last;
}

bool weekdayFilters(const ScheduleRecord& record) {
  if (record.weekday >= 7 || record.startDate == 0) return false;
  if (recursForever(record)) return true;
  for (const Span& span : finiteSpans(record)) {
    if (span.end - span.start >= 6) return true;
    for (DayNumber day = span.start; day <= span.end; ++day) {
      if (day % 7 == record.weekday) return true;
    }
  }
  return false;
}

void entryOccurrences(const ScheduleRecord& record, DayNumber first, DayNumber last,
                      std::vector<Occurrence>& out) {
  OccurrenceKind kind = entryKind(record);
  if (kind == OccurrenceKind::Note) {
    out.push_back(Occurrence{0, 0, 0, kind});
    return;
  }
  if (kind == OccurrenceKind::Weekly) {
    DayNumber day = first + ((record.weekday - first % 7) % 7 + 7) % 7;
    for (; day <= last; day += 7) out.push_back(Occurrence{day, day, day, kind});
    return;
  }
  DayNumber lastDay = entryLastDay(record);
  // sdb shows a marked entry as overdue once the end it is written with has passed: for a
  // range written backwards that is its earlier day, while its start is still to come.
  const FiniteSpans spans = finiteSpans(record);
  const bool backwards = lastDay != 0 && spans.count == 2;
  const DayNumber end = backwards ? spans.spans[0].end : lastDay;
  if (lastDay != 0 && end < first && record.marked && record.slot >= 1) {
    out.push_back(Occurrence{end, spans.spans[0].start, end, OccurrenceKind::Overdue});
  }
  if (lastDay != 0 && lastDay < first) return;
  bool filter = weekdayFilters(record);
  DayNumber listed = first - 1;  // the last day listed: overlapping spans list a day once
  forEachSpan(record, first, last, [&](Span span) {
    DayNumber from = std::max({span.start, first, listed + 1});
    DayNumber to = std::min(span.end, last);
    for (DayNumber day = from; day <= to; ++day) {
      if (filter && day % 7 != record.weekday) continue;
      out.push_back(Occurrence{day, span.start, span.end, kind});
    }
    listed = std::max(listed, to);
  });
}
