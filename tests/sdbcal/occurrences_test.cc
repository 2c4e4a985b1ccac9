// The occurrence rules on one-line schedules: each kind of date, month ends, leap days, the
// roll-over of days past a month's end, ranges, weekdays, notes and overdue entries.
#include "sdbcal/occurrences.h"

#include "sdbcal/agenda.h"
#include "sdbcal_fixture.h"
#include "support/test_names.h"

namespace {

struct RuleCase {
  const char* line;
  const char* from;  // y/m/d
  const char* to;
  std::vector<std::string> days;  // the listed days, yyyy/mm/dd
  const char* kind;
};

DayNumber parse(const char* text) {
  DayNumber result = 0;
  EXPECT_TRUE(parseDateOption(text, day(2026, 12, 20), result)) << text;
  return result;
}

class OccurrenceRules : public SdbcalTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OccurrenceRules, ListsTheDaysSdbMeans) {
  const RuleCase& c = GetParam();
  Schedule schedule = load({c.line});
  ASSERT_EQ(schedule.entries.size(), 1u);
  std::vector<Occurrence> found;
  entryOccurrences(*schedule.entries[0].record, parse(c.from), parse(c.to), found);
  std::vector<std::string> days;
  for (const Occurrence& o : found) {
    days.push_back(o.kind == OccurrenceKind::Note ? "note" : slashDate(o.day));
    EXPECT_STREQ(occurrenceKindName(o.kind), c.kind) << c.line;
  }
  EXPECT_EQ(days, c.days) << c.line;
}

const RuleCase ruleCases[] = {
    {"2027/01/05 x", "2027/1/1", "2027/1/10", {"2027/01/05"}, "date"},
    {"2027/01/05 x", "2027/1/6", "2027/1/10", {}, "date"},
    {"2027/01/30-2027/02/02 x", "2027/1/31", "2027/2/5", {"2027/01/31", "2027/02/01", "2027/02/02"}, "range"},
    // Written backwards: its two days, as sdb shows it in a window that holds either.
    {"2027/01/10-2027/01/05 x", "2027/1/1", "2027/1/31", {"2027/01/05", "2027/01/10"}, "range"},
    // A complete start with a recurring end: the end's first occurrence on or after the start.
    {"2026/12/30-2 x",
     "2026/12/1",
     "2027/1/31",
     {"2026/12/30", "2026/12/31", "2027/01/01", "2027/01/02"},
     "range"},
    // A recurring start with a complete end: its last occurrence on or before the end.
    {"28-2027/01/02 x",
     "2026/12/1",
     "2027/1/31",
     {"2026/12/28", "2026/12/29", "2026/12/30", "2026/12/31", "2027/01/01", "2027/01/02"},
     "range"},
    {"25 x", "2027/1/1", "2027/3/31", {"2027/01/25", "2027/02/25", "2027/03/25"}, "monthly"},
    // Day 31: a 30-day month's 31st is the next 1st; February's 31st is 3 March in a common year.
    {"31 x",
     "2027/1/1",
     "2027/7/31",
     {"2027/01/31", "2027/03/03", "2027/03/31", "2027/05/01", "2027/05/31", "2027/07/01", "2027/07/31"},
     "monthly"},
    // Day 30 in a leap year: February's 30th is 1 March.
    {"30 x", "2028/2/1", "2028/3/31", {"2028/03/01", "2028/03/30"}, "monthly"},
    {"29 x", "2027/2/1", "2027/3/31", {"2027/03/01", "2027/03/29"}, "monthly"},
    {"12/25 x", "2026/12/1", "2027/12/31", {"2026/12/25", "2027/12/25"}, "yearly"},
    // 2/29 is 1 March in a common year.
    {"2/29 x", "2027/1/1", "2028/12/31", {"2027/03/01", "2028/02/29"}, "yearly"},
    {"5-7 x",
     "2027/1/1",
     "2027/2/28",
     {"2027/01/05", "2027/01/06", "2027/01/07", "2027/02/05", "2027/02/06", "2027/02/07"},
     "monthly-range"},
    // 25-5 runs from the 25th to the 5th of the next month: a span begun before the window shows.
    {"25-5 x",
     "2027/2/1",
     "2027/2/28",
     {"2027/02/01", "2027/02/02", "2027/02/03", "2027/02/04", "2027/02/05", "2027/02/25", "2027/02/26",
      "2027/02/27", "2027/02/28"},
     "monthly-range"},
    {"12/30-1/2 x",
     "2026/12/29",
     "2027/1/3",
     {"2026/12/30", "2026/12/31", "2027/01/01", "2027/01/02"},
     "yearly-range"},
    // A monthly start with a yearly end: spans overlap, each day is listed once.
    {"1-1/3 x", "2027/1/1", "2027/1/5", {"2027/01/01", "2027/01/02", "2027/01/03"}, "monthly-range"},
    {"=1 x", "2026/12/20", "2027/1/3", {"2026/12/21", "2026/12/28"}, "weekly"},
    {"=0 x", "2026/12/20", "2026/12/20", {"2026/12/20"}, "weekly"},
    {"2026/12/01-2026/12/31 =1 x",
     "2026/12/1",
     "2026/12/31",
     {"2026/12/07", "2026/12/14", "2026/12/21", "2026/12/28"},
     "range"},
    // A day that is not the weekday: listed on its day, as if it had none.
    {"2026/12/20 =1 x", "2026/12/1", "2026/12/31", {"2026/12/20"}, "date"},
    {"2026/12/21 =1 x", "2026/12/1", "2026/12/31", {"2026/12/21"}, "date"},
    // Friday the 13th.
    {"13 =5 x", "2026/1/1", "2026/12/31", {"2026/02/13", "2026/03/13", "2026/11/13"}, "monthly"},
    {"just a note", "2026/12/20", "2026/12/30", {"note"}, "note"},
    {"2026/11/01 ! x", "2026/12/1", "2026/12/31", {"2026/11/01"}, "overdue"},
    {"2026/11/01-2026/11/30 ! x", "2026/12/1", "2026/12/31", {"2026/11/30"}, "overdue"},
    {"2026/11/01 x", "2026/12/1", "2026/12/31", {}, "date"},
    {"2026/12/05 ! x", "2026/12/1", "2026/12/31", {"2026/12/05"}, "date"},
    // Written backwards and marked: overdue on the days between its two, as sdb shows it.
    {"2027/01/10-2027/01/05 ! x", "2027/1/6", "2027/1/9", {"2027/01/05"}, "overdue"},
    {"2027/01/10-2027/01/05 x", "2027/1/6", "2027/1/9", {}, "range"},
    // An open end: every day from the start on, however far; a weekday picks its days; a
    // marked one is never overdue. A recurring start with an open end is its one day.
    {"2027/04/01- x", "2027/3/30", "2027/4/3", {"2027/04/01", "2027/04/02", "2027/04/03"}, "range"},
    {"2027/04/01- x", "2090/1/1", "2090/1/2", {"2090/01/01", "2090/01/02"}, "range"},
    {"2027/04/01- =1 x", "2027/3/1", "2027/4/15", {"2027/04/05", "2027/04/12"}, "range"},
    {"2026/11/01- ! x", "2026/12/1", "2026/12/2", {"2026/12/01", "2026/12/02"}, "range"},
    {"25- x", "2027/1/1", "2027/2/28", {"2027/01/25", "2027/02/25"}, "monthly"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, OccurrenceRules, ::testing::ValuesIn(ruleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           return readableTestName(info.index,
                                                   std::string(info.param.kind) + " " + info.param.line);
                         });

TEST_F(SdbcalTest, MarkedEntriesOfSlotZeroAreNeverOverdue) {
  Schedule schedule = load({"2026/11/01 ! x"});
  ScheduleRecord record = *schedule.entries[0].record;
  record.slot = 0;
  std::vector<Occurrence> found;
  entryOccurrences(record, day(2026, 12, 1), day(2026, 12, 31), found);
  EXPECT_TRUE(found.empty());
}

TEST_F(SdbcalTest, LongWindowsGiveOneOccurrencePerPeriod) {
  Schedule schedule = load({"31 x", "2/29 y"});
  DayNumber first = day(2000, 1, 1), last = day(2099, 12, 31);
  std::vector<size_t> counts;
  for (const ScheduleEntry& e : schedule.entries) {
    std::vector<Occurrence> found;
    entryOccurrences(*e.record, first, last, found);
    for (size_t i = 1; i < found.size(); ++i) ASSERT_LT(found[i - 1].day, found[i].day);
    counts.push_back(found.size());
  }
  EXPECT_EQ(counts[0], 1200u);  // one a month, rolled days included
  EXPECT_EQ(counts[1], 100u);   // one a year
}

}  // namespace
