// The date window and weekday window tests, on the worked examples and their edge cases.
#include "select/windows.h"

#include "select_fixture.h"

namespace {

struct DateCase {
  const char* name;
  RecordSpec record;
  DayNumber from;  // 0 = open
  DayNumber to;
  bool fromSearch;    // includeOverdue = true
  bool fromCalendar;  // includeOverdue = false
};

class DateWindowTest : public SelectTest {};

// Base 1992/01/22; the start-up window 1992/01/22 to 1992/02/01 unless a case says otherwise.
TEST_F(DateWindowTest, WorkedExamplesAndEdges) {
  const DayNumber from = date(1992, 1, 22);
  const DayNumber to = date(1992, 2, 1);
  const DateCase cases[] = {
      {"complete date inside", {.start = date(1992, 1, 25)}, from, to, true, true},
      {"complete date before, not marked", {.start = date(1992, 1, 10)}, from, to, false, false},
      {"complete date before, marked, slot 1",
       {.start = date(1992, 1, 10), .marked = true},
       from,
       to,
       true,
       false},
      {"complete date before, marked, slot 0",
       {.start = date(1992, 1, 10), .marked = true, .slot = 0},
       from,
       to,
       false,
       false},
      {"marked, long ago, slot 5",
       {.start = date(1980, 3, 3), .marked = true, .slot = 5},
       from,
       to,
       true,
       false},
      {"marked but after the window", {.start = date(1992, 2, 2), .marked = true}, from, to, false, false},
      {"day-only 25", {.start = 25}, from, to, true, true},
      {"day-only 5 falls after the window", {.start = 5}, from, to, false, false},
      {"day-only 5, marked: its occurrence is never past",
       {.start = 5, .marked = true},
       from,
       to,
       false,
       false},
      {"month and day 2/1 is the window end", {.start = yearly(2, 1)}, from, to, true, true},
      {"window start itself", {.start = date(1992, 1, 22)}, from, to, true, true},
      {"day after the window end", {.start = date(1992, 2, 2)}, from, to, false, false},
      {"range ending inside", {.start = date(1992, 1, 15), .end = date(1992, 1, 23)}, from, to, true, true},
      {"range starting inside", {.start = date(1992, 1, 31), .end = date(1992, 3, 1)}, from, to, true, true},
      {"range enclosing the window",
       {.start = date(1992, 1, 1), .end = date(1992, 3, 31)},
       from,
       to,
       false,
       false},
      {"range before the window, marked",
       {.start = date(1992, 1, 1), .end = date(1992, 1, 5), .marked = true},
       from,
       to,
       true,
       false},
      {"no date", {.start = 0}, from, to, true, true},
      {"range day 25 to day 5", {.start = 25, .end = 5}, date(1992, 1, 28), date(1992, 2, 10), true, true},
      {"recurring window start: day 25 means 1992/01/25", {.start = date(1992, 1, 24)}, 25, to, false, false},
      {"recurring window start, entry on it", {.start = date(1992, 1, 25)}, 25, to, true, true},
      {"recurring window end 12/25", {.start = date(1992, 12, 25)}, from, yearly(12, 25), true, true},
      // An open window: every dated, recurring and undated entry.
      {"open window, old complete date", {.start = date(1901, 1, 1)}, 0, 0, true, true},
      {"open window, day-only", {.start = 3}, 0, 0, true, true},
      {"open window, yearly", {.start = yearly(1, 1)}, 0, 0, true, true},
      {"open window, no date", {.start = 0}, 0, 0, true, true},
      {"open start, date after the end", {.start = date(1992, 2, 2)}, 0, to, false, false},
      {"open end, date before the start", {.start = date(1992, 1, 21)}, from, 0, false, false},
      // An open end has no occurrence of a recurring end after it: the one after the start counts.
      {"open end, complete start before, recurring end",
       {.start = date(1991, 12, 1), .end = 5},
       from,
       0,
       true,
       true},
      // A start after the end: only undated entries and, from the search, marked past ones.
      {"inverted window, date between", {.start = date(1992, 1, 25)}, to, from, false, false},
      {"inverted window, no date", {.start = 0}, to, from, true, true},
      {"inverted window, marked date before its start",
       {.start = date(1992, 1, 25), .marked = true},
       to,
       from,
       true,
       false},
      {"inverted window, marked day-only resolves after its start",
       {.start = 5, .marked = true},
       to,
       from,
       false,
       false},
      {"inverted window, marked range with a recurring end on the end bound",
       {.start = date(1992, 1, 1), .end = 22, .marked = true},
       to,
       from,
       true,
       false},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleRecord* record = makeRecord(c.record);
    EXPECT_EQ(inDateWindow(record, c.from, c.to, true), c.fromSearch);
    EXPECT_EQ(inDateWindow(record, c.from, c.to, false), c.fromCalendar);
  }
}

// The window bounds are resolved against baseDate, the record's partial start against F.
TEST_F(DateWindowTest, PartialDatesResolveAgainstTheWindowNotTheirKey) {
  // Loaded with a base in December, the day-only 25's key is 1991/12/25; the test ignores it.
  ScheduleRecord* record = makeRecord({.start = 25});
  record->startKey = date(1991, 12, 25);
  record->endKey = record->startKey;
  EXPECT_TRUE(inDateWindow(record, date(1992, 1, 22), date(1992, 2, 1), false));
  // A range with a recurring start uses the occurrence on or after F, not its key.
  ScheduleRecord* range = makeRecord({.start = 28, .end = date(1992, 5, 1)});
  range->startKey = date(1991, 12, 28);
  EXPECT_TRUE(inDateWindow(range, date(1992, 1, 22), date(1992, 2, 1), false));
}

struct WeekdayCase {
  int16_t weekday;
  int16_t from;
  int16_t to;
  bool expected;
};

class WeekdayWindowTest : public SelectTest {};

TEST_F(WeekdayWindowTest, Examples) {
  const WeekdayCase cases[] = {
      {7, 3, 5, true},
      {7, 6, 0, true},
      {4, 3, 5, true},
      {3, 3, 5, true},
      {5, 3, 5, true},
      {1, 3, 5, false},
      {6, 3, 5, false},
      {2, 3, 5, false},
      {1, 5, 1, true},
      {0, 5, 1, true},
      {6, 5, 1, true},
      {3, 5, 1, false},
      {3, 3, 3, true},
      {4, 3, 3, false},
      // The switch W-10 with from 2 gives to = -1: Tuesday to Saturday.
      {6, 2, -1, true},
      {2, 2, -1, true},
      {1, 2, -1, false},
      {0, 2, -1, false},
  };
  for (const WeekdayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "weekday " << c.weekday << " in " << c.from << ".." << c.to);
    ScheduleRecord* record = makeRecord({.weekday = c.weekday});
    EXPECT_EQ(inWeekdayWindow(record, c.from, c.to), c.expected);
  }
}

TEST_F(WeekdayWindowTest, OpenDateWindowSwitchesItOff) {
  ScheduleRecord* monday = makeRecord({.weekday = 1});
  dateWindow = DateWindow{baseDate, 0};
  EXPECT_TRUE(inWeekdayWindow(monday, 3, 5));
  dateWindow = DateWindow{0, baseDate + 10};
  EXPECT_TRUE(inWeekdayWindow(monday, 3, 5));
  dateWindow = DateWindow{baseDate, baseDate + 10};
  EXPECT_FALSE(inWeekdayWindow(monday, 3, 5));
}

// A weekly entry passes every date window and is decided by the weekday window alone.
TEST_F(WeekdayWindowTest, WeeklyEntryIsDecidedByWeekdayAlone) {
  ScheduleRecord* friday = makeRecord({.start = 0, .weekday = 5});
  ScheduleRecord* monday = makeRecord({.start = 0, .weekday = 1});
  const DateWindow windows[] = {{date(1992, 1, 22), date(1992, 2, 1)},
                                {date(1992, 2, 1), date(1992, 1, 22)},
                                {date(1999, 1, 1), date(1999, 1, 1)}};
  for (const DateWindow& w : windows) {
    dateWindow = w;
    EXPECT_TRUE(inDateWindow(friday, w.from, w.to, false));
    EXPECT_TRUE(inDateWindow(monday, w.from, w.to, false));
    EXPECT_TRUE(inWeekdayWindow(friday, 3, 5));
    EXPECT_FALSE(inWeekdayWindow(monday, 3, 5));
  }
}

}  // namespace
