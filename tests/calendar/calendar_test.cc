// The two-month calendar: the drawing of rows 1 to 9, the colours of weekday columns and
// fillers, the marks of slot 0's entries and of the base date, and when it is redrawn.
#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_fixture.h"

namespace {

constexpr ScreenAttribute TitleLook = 0x41;   // underline, colour 1
constexpr ScreenAttribute HeaderLook = 0x82;  // bold, colour 2
constexpr ScreenAttribute TodayLook = 0x10;   // reverse, combined into the base date's cell
constexpr ScreenAttribute EntryLook = 0x05;   // colour 5
constexpr ScreenAttribute FillerLook = 0x06;  // colour 6
constexpr ScreenAttribute SundayLook = 0x08;  // Sunday to Saturday: colours 8 to 14

class CalendarTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    calendarAttributes[MonthTitleAttribute] = TitleLook;
    calendarAttributes[WeekdayHeaderAttribute] = HeaderLook;
    calendarAttributes[BaseDateAttribute] = TodayLook;
    calendarAttributes[RecordDayAttribute] = EntryLook;
    for (int j = 0; j < 7; ++j)
      calendarAttributes[SundayAttribute + j] = static_cast<ScreenAttribute>(SundayLook + j);
    calendarAttributes[FillerAttribute] = FillerLook;
  }

  // Shows the calendar for day afresh, as start-up does.
  void show(DayNumber day) {
    calendarFirstDay = 0;
    showCalendar(day);
  }

  // The days of month k whose cell carries the entry mark.
  static std::vector<int> markedDays(int k) {
    std::vector<int> days;
    for (int c = firstDayCell[k]; c <= lastDayCell[k]; ++c) {
      if ((dayCellAttribute[k][c] & ~TodayLook) == EntryLook) days.push_back(c - firstDayCell[k] + 1);
    }
    return days;
  }

  // The attribute of the two columns of day d's cell on the screen, checking both agree.
  uint16_t dayLook(int firstColumn, int r) {
    EXPECT_EQ(attributeAt(firstColumn, r), attributeAt(firstColumn + 1, r));
    return attributeAt(firstColumn, r);
  }
};

TEST_F(CalendarTest, JanuaryAndFebruary1992) {
  baseDate = date(1992, 5, 10);  // in neither month
  writeAt(1, 10, "header");
  show(date(1992, 1, 22));
  const std::vector<std::string> expected = {
      "         1992/ 1                     1992/ 2",
      "  日 月 火 水 木 金 土        日 月 火 水 木 金 土",
      "",
      "   ･  ･  ･  1  2  3  4         ･  ･  ･  ･  ･  ･  1",
      "   5  6  7  8  9 10 11         2  3  4  5  6  7  8",
      "  12 13 14 15 16 17 18         9 10 11 12 13 14 15",
      "  19 20 21 22 23 24 25        16 17 18 19 20 21 22",
      "  26 27 28 29 30 31           23 24 25 26 27 28 29",
      "",
  };
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
  // The drawing ends in column 1 below the calendar without writing there.
  EXPECT_EQ(row(10), "header");
  EXPECT_EQ(sink.screen.cursorColumn(), 1);
  EXPECT_EQ(calendarFirstDay, date(1992, 1, 1));
  EXPECT_EQ(calendarLastDay, date(1992, 2, 29));
  EXPECT_EQ(monthFirstDay[2], date(1992, 2, 1));
  EXPECT_EQ(monthLastDay[1], date(1992, 1, 31));
}

TEST_F(CalendarTest, TitlesHeadersAndCellsInTheirAttributes) {
  baseDate = date(1992, 5, 10);
  show(date(1992, 1, 22));
  for (int column = 10; column <= 16; ++column) EXPECT_EQ(attributeAt(column, 1), TitleLook);
  for (int column = 38; column <= 44; ++column) EXPECT_EQ(attributeAt(column, 1), TitleLook);
  EXPECT_EQ(attributeAt(9, 1), 0);
  EXPECT_EQ(attributeAt(17, 1), 0);
  // The header attribute covers columns 2 to 23 and 30 to 51.
  for (int column = 2; column <= 23; ++column) EXPECT_EQ(attributeAt(column, 2), HeaderLook) << column;
  for (int column = 30; column <= 51; ++column) EXPECT_EQ(attributeAt(column, 2), HeaderLook) << column;
  EXPECT_EQ(attributeAt(1, 2), 0);
  EXPECT_EQ(attributeAt(24, 2), 0);
  EXPECT_EQ(attributeAt(29, 2), 0);

  EXPECT_EQ(dayLook(3, 4), FillerLook);       // before 1 January
  EXPECT_EQ(dayLook(12, 4), SundayLook + 3);  // 1 January, a Wednesday
  EXPECT_EQ(dayLook(3, 5), SundayLook);       // 5 January, a Sunday
  EXPECT_EQ(dayLook(21, 5), SundayLook + 6);  // 11 January, a Saturday
  EXPECT_EQ(dayLook(21, 8), 7);               // after 31 January: the fixed attribute
  EXPECT_EQ(dayLook(49, 4), SundayLook + 6);  // 1 February
  EXPECT_EQ(dayLook(31, 9), 7);               // the sixth week row of February
  // The column before each cell is a blank in the reset attribute.
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(attributeAt(2 + 3 * c, 5), 0);
    EXPECT_EQ(attributeAt(30 + 3 * c, 5), 0);
  }
}

TEST_F(CalendarTest, BaseDateCombinesIntoItsCell) {
  show(date(1992, 1, 22));  // baseDate is 22 January, a Wednesday
  EXPECT_EQ(dayLook(12, 7), (SundayLook + 3) | TodayLook);
  EXPECT_EQ(dayLook(15, 7), SundayLook + 4);

  // In a calendar that does not hold it, no cell carries the mark.
  show(date(1992, 5, 1));
  for (int k = 1; k <= 2; ++k) {
    for (int c = 1; c <= CalendarCells; ++c)
      EXPECT_EQ(dayCellAttribute[k][c] & TodayLook, 0) << k << " " << c;
  }
}

// The first and the last day of either month carry the mark, and no other cell does.
TEST_F(CalendarTest, BaseDateOnTheFirstOrLastDayOfAMonth) {
  const struct {
    DayNumber day;
    int month;  // 1 or 2: the calendar's month that holds it
  } cases[] = {{date(1992, 1, 1), 1}, {date(1992, 1, 31), 1}, {date(1992, 2, 1), 2}, {date(1992, 2, 29), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDate(c.day));
    baseDate = c.day;
    show(date(1992, 1, 22));
    std::vector<std::pair<int, int>> marked;
    for (int k = 1; k <= 2; ++k) {
      for (int cell = 1; cell <= CalendarCells; ++cell) {
        if (dayCellAttribute[k][cell] & TodayLook) marked.emplace_back(k, cell);
      }
    }
    const int cell = firstDayCell[c.month] + (c.day - monthFirstDay[c.month]);
    EXPECT_EQ(marked, (std::vector<std::pair<int, int>>{{c.month, cell}}));
  }
}

TEST_F(CalendarTest, EntryMarkUnderTheBaseDateMark) {
  RecordSpec today;
  today.start = date(1992, 1, 22);
  today.slot = 0;
  addToMaster(today);
  show(baseDate);
  EXPECT_EQ(dayLook(12, 7), EntryLook | TodayLook);
}

TEST_F(CalendarTest, ThirtyOneDaysFromASaturdayUseTheSixthRow) {
  show(date(1992, 8, 15));
  EXPECT_EQ(firstDayCell[1], 7);
  EXPECT_EQ(lastDayCell[1], 37);
  EXPECT_EQ(row(1), "         1992/ 8                     1992/ 9");
  EXPECT_EQ(row(4), "   ･  ･  ･  ･  ･  ･  1         ･  ･  1  2  3  4  5");
  EXPECT_EQ(row(8), "  23 24 25 26 27 28 29        27 28 29 30");
  EXPECT_EQ(row(9), "  30 31");
}

TEST_F(CalendarTest, MonthStartingOnSundayHasNoFiller) {
  show(date(1992, 3, 1));
  EXPECT_EQ(firstDayCell[1], 1);
  EXPECT_EQ(row(4).substr(0, 22), "   1  2  3  4  5  6  7");
  EXPECT_EQ(dayLook(3, 4), SundayLook);
}

TEST_F(CalendarTest, DecemberTitleAndTheTurnOfTheYear) {
  show(date(1992, 12, 31));
  EXPECT_EQ(row(1), "         1992/12                     1993/ 1");
  EXPECT_EQ(monthFirstDay[2], date(1993, 1, 1));
  EXPECT_EQ(calendarLastDay, date(1993, 1, 31));
}

TEST_F(CalendarTest, ANewCalendarOverwritesTheOldOneCompletely) {
  show(date(1992, 8, 1));  // uses the sixth week row
  show(date(1992, 1, 1));
  const std::string overwritten = sink.screen.text();
  sink.screen.reset();
  show(date(1992, 1, 1));
  EXPECT_EQ(sink.screen.text(), overwritten);
  EXPECT_EQ(row(9), "");
}

TEST_F(CalendarTest, TheSameMonthIsNotRedrawnOrRecomputed) {
  showCalendar(date(1992, 1, 22));
  const size_t written = sink.bytes.size();
  RecordSpec setup;
  setup.start = date(1992, 1, 10);
  setup.slot = 0;
  addToMaster(setup);
  showCalendar(date(1992, 1, 31));
  EXPECT_EQ(sink.bytes.size(), written);
  EXPECT_TRUE(markedDays(1).empty());
  // Another month recomputes the marks.
  showCalendar(date(1991, 12, 31));
  showCalendar(date(1992, 1, 1));
  EXPECT_EQ(markedDays(1), std::vector<int>{10});
}

// A slot-0 entry (unless said otherwise) and the days it marks in the two months shown for
// a day of `shown`.
struct MarkCase {
  const char* name;
  RecordSpec setup;
  DayNumber shown;
  std::vector<int> first;
  std::vector<int> second;
};

RecordSpec entry(DayNumber start, DayNumber end, bool marked, int16_t slot = 0) {
  RecordSpec setup;
  setup.start = start;
  setup.end = end;
  setup.marked = marked;
  setup.slot = slot;
  return setup;
}

TEST_F(CalendarTest, EntryMarks) {
  const DayNumber january = date(1992, 1, 22);
  const std::vector<MarkCase> cases = {
      {"range over the turn of the month",
       entry(date(1992, 1, 30), date(1992, 2, 2), false),
       january,
       {30, 31},
       {1, 2}},
      // 2 February is a Sunday: its mark moves to Monday the 3rd.
      {"marked range", entry(date(1992, 1, 30), date(1992, 2, 2), true), january, {30, 31}, {1, 3}},
      {"marked Sunday", entry(date(1992, 1, 26), SameAsStart, true), january, {27}, {}},
      {"unmarked Sunday", entry(date(1992, 1, 26), SameAsStart, false), january, {26}, {}},
      // 31 May 1992 is a Sunday and the last day of May; June does not hold the entry.
      {"marked Sunday at the month's end",
       entry(date(1992, 5, 31), SameAsStart, true),
       date(1992, 5, 1),
       {},
       {}},
      // June 1992 begins on a Monday: the Sunday before it moves onto the 1st.
      {"marked Sunday before the month",
       entry(date(1992, 5, 31), date(1992, 6, 2), true),
       date(1992, 5, 1),
       {},
       {1, 2}},
      {"slot 1", entry(date(1992, 1, 23), SameAsStart, false, 1), january, {}, {}},
      {"slot 5", entry(date(1992, 2, 3), SameAsStart, true, 5), january, {}, {}},
      {"marked past entry", entry(date(1991, 12, 10), SameAsStart, true), january, {}, {}},
      {"every 15th", entry(monthly(15), SameAsStart, false), january, {15}, {15}},
      {"every 29 February", entry(yearly(2, 29), SameAsStart, false), january, {}, {29}},
      // From the 25th to the 5th resolves to a start after the end in each month.
      {"recurring range over the turn", entry(monthly(25), monthly(5), false), january, {}, {}},
      {"range enclosing the months", entry(date(1991, 12, 1), date(1992, 3, 31), false), january, {}, {}},
      {"long range starting in the month",
       entry(date(1992, 2, 27), date(9999, 12, 31), false),
       january,
       {},
       {27, 28, 29}},
  };
  for (const MarkCase& c : cases) {
    resetDataState();
    addToMaster(c.setup);
    show(c.shown);
    EXPECT_EQ(markedDays(1), c.first) << c.name;
    EXPECT_EQ(markedDays(2), c.second) << c.name;
  }
}

TEST_F(CalendarTest, MarksOnTheScreen) {
  addToMaster(entry(date(1992, 1, 30), date(1992, 2, 2), true));
  show(date(1992, 1, 22));
  EXPECT_EQ(dayLook(15, 8), EntryLook);       // 30 January
  EXPECT_EQ(dayLook(18, 8), EntryLook);       // 31 January
  EXPECT_EQ(dayLook(49, 4), EntryLook);       // 1 February
  EXPECT_EQ(dayLook(31, 5), SundayLook);      // 2 February keeps its Sunday colour
  EXPECT_EQ(dayLook(34, 5), EntryLook);       // 3 February
  EXPECT_EQ(dayLook(37, 5), SundayLook + 2);  // 4 February
}

TEST_F(CalendarTest, DayPositionForBrackets) {
  int column = 0;
  int r = 0;
  EXPECT_FALSE(calendarDayPosition(date(1992, 1, 22), column, r));  // nothing drawn yet
  show(date(1992, 1, 22));
  ASSERT_TRUE(calendarDayPosition(date(1992, 1, 22), column, r));
  EXPECT_EQ(column, 12);
  EXPECT_EQ(r, 7);
  ASSERT_TRUE(calendarDayPosition(date(1992, 2, 29), column, r));
  EXPECT_EQ(column, 49);
  EXPECT_EQ(r, 8);
  EXPECT_FALSE(calendarDayPosition(date(1992, 3, 1), column, r));
  EXPECT_FALSE(calendarDayPosition(date(1991, 12, 31), column, r));
}

}  // namespace
