// The date-range editor, its calendar brackets, the weekday selector and the table's date and
// weekday cell editors, driven by scripted keys through the in-process session.
#include "table/date_editors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calendar/calendar.h"
#include "console/keys.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "support/scenario.h"
#include "table/state.h"

namespace {

// The casts are needed because braces do not allow an int to be narrowed to int16_t. A year of 0
// gives a date without a year, which yearly relies on.
DayNumber date(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}
// Three incomplete forms occur below: this month and day without a year, a bare day number such as
// 5 for the 5th of a month, and 0 for no date at all. An editor keeps such a form in the record
// and resolves it to a complete day only for comparing and for the keys.
DayNumber yearly(int month, int day) { return date(0, month, day); }

// Most expected values are counted from this day: three days on is 1992/1/25, a week on 1992/1/29,
// and two weeks on 1992/2/5. Its weekday is why the selector tests pass 3 as the fallback.
const DayNumber Base = date(1992, 1, 22);  // a Wednesday

// Distinct attributes for the cells (entry 2), the input (entry 4) and the brackets (entry 9);
// each starts with a reset, so the screen model holds exactly the colour and flags.
constexpr ScreenAttribute CellLook = 0x100 | 3;
constexpr ScreenAttribute InputLook = 0x100 | 0x40 | 6;
constexpr ScreenAttribute BracketLook = 0x100 | 0x10 | 2;
// Drops the reset bit 0x100, which is an instruction to the terminal and not part of what a cell
// holds: InputLook 0x146 is compared as 0x46.
constexpr uint16_t shownAs(ScreenAttribute a) { return static_cast<uint16_t>(a & 0xFF); }

// The globals an editor run needs: base date 1992/01/22, the window from it, the attributes
// above, and the calendar shown for the base date.
void prepareEditing() {
  // The resets come before the assignments so that they cannot wipe the values set below.
  resetShellState();
  resetDataState();
  resetCalendarState();
  resetTableState();
  baseDate = Base;
  dateWindow = DateWindow{Base, Base + 10};
  screenAttributes[CellAttribute] = CellLook;
  screenAttributes[InputAttribute] = InputLook;
  screenAttributes[BracketAttribute] = BracketLook;
  // Comes last because it draws from the base date and needs the calendar state already reset.
  showCalendar(baseDate);
}

// Runs body in a session after prepareEditing and after reading the first key, as the table
// does before it calls an editor.
SessionResult runEditing(const std::string& keys, const std::function<void()>& body) {
  SessionSpec setup;
  setup.keys = keys;
  // The lambda captures by reference. That works because runSession runs it before returning,
  // while keys and body are still alive.
  return runSession(setup, [&] {
    prepareEditing();
    // The key read here is not lost: the editor acts on it as its first key. So "\x04\x04\x04\r"
    // moves a date by three days, not two, and a script needs at least one key before the editor
    // can be seen waiting.
    readKey();
    body();
  });
}

// What one run of the date-range editor left.
struct RangeRun {
  SessionResult session;
  // Both dates go in and come out: runRange fills them before the session, and the editor writes
  // its result into the same variables.
  DayNumber start;
  DayNumber end;
  uint8_t exitKey = 0;
  DayNumber recordDate = 0;  // newRecordDate after the run
};

// The range editor as the conditions screen calls it: full dates at column 60 of rows 3 and 4.
RangeRun runRange(const std::string& keys, DayNumber start, DayNumber end, int active,
                  DayNumber reference = Base, int from = 1) {
  // The parameter from is the first character of the date text to show: 1 gives "1992/01/22", 3
  // gives "92/01/22". The parameter reference completes partial dates and may differ from
  // baseDate, which stays at Base.
  RangeRun run;
  run.start = start;
  run.end = end;
  run.session = runEditing(keys, [&] {
    dateRangeEditor(60, 3, from, run.start, 60, 4, from, run.end, reference, active);
    // Read inside the session, straight after the editor returns, so that no later key or reset
    // can replace the values.
    run.exitKey = lastKey.code;
    run.recordDate = newRecordDate;
  });
  return run;
}

// The screen column of the first digit of a day in the calendar as the run left it, checked
// against the digits shown there.
int dayColumn(const SessionResult& result, DayNumber day, int& row) {
  // The position comes from the calendar globals, not from result, so call this before another run
  // resets them. The row is handed back through the reference; a day that is not shown fails the
  // test and gives column 0.
  int column = 0;
  if (!calendarDayPosition(day, column, row)) {
    ADD_FAILURE() << "day " << formatDate(day) << " is not in the calendar";
    return 0;
  }
  // A day takes two columns, with a blank before a single digit: 5 stands as " 5". An opening
  // bracket is therefore at the returned column minus 1 and a closing one at column plus 2.
  const std::string digits = std::to_string(decodeDate(day).day);
  EXPECT_EQ(textAt(result, column, row, "00"), std::string(2 - digits.size(), ' ') + digits);
  return column;
}

// How often a byte stands in the calendar's area (rows 1 to 9, columns 1 to 52).
int countInCalendar(const SessionResult& result, char c) {
  int count = 0;
  for (int row = 1; row <= 9; ++row) {
    // Cutting the row at 52 keeps out whatever stands to the right of the calendar, such as the
    // dates being edited at column 60.
    const std::string bytes = result.screen.rowBytes(row).substr(0, 52);
    for (char b : bytes) count += b == c;
  }
  return count;
}

// Each step adds the smallest missing part from the reference, and a complete date starts over: 0,
// 22, 1/22, 1992/1/22, then 0 again. Parts already present are kept, so 5 becomes 1/5 and not
// 1/22.
TEST(DatePartSteps, ExtendCompletesFromTheReferenceDayFirst) {
  const struct {
    DayNumber from;
    DayNumber want;
  } cases[] = {
      {0, 22},                             // no date -> the reference's day of every month
      {22, yearly(1, 22)},                 // -> its month and day
      {yearly(1, 22), date(1992, 1, 22)},  // -> the complete reference date
      {date(1992, 1, 22), 0},              // -> no date
      {5, yearly(1, 5)},                   // a partial date keeps what it has
      {yearly(3, 15), date(1992, 3, 15)},
      {date(1985, 7, 4), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDate(c.from));
    EXPECT_EQ(extendDate(c.from, Base), c.want);
  }
}

// This goes the other way round the cycle but does not undo extendDate: the dropped parts are
// forgotten. From 1991/12/25 the steps give 12/25, 25, 0 and then the reference 1992/1/22.
TEST(DatePartSteps, ReduceDropsTheLargestPartThenGivesTheReference) {
  const struct {
    DayNumber from;
    DayNumber want;
  } cases[] = {
      {date(1991, 12, 25), yearly(12, 25)},
      {yearly(12, 25), 25},
      {25, 0},
      {0, Base},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDate(c.from));
    EXPECT_EQ(reduceDate(c.from, Base), c.want);
  }
}

// The keys of a case must end with the key that leaves the editor, since the loop takes the last
// byte as the expected exit key. The field active is 1 when the start is edited and 2 for the end.
struct RangeCase {
  const char* name;
  std::string keys;
  DayNumber start;
  DayNumber end;
  int active;
  DayNumber wantStart;
  DayNumber wantEnd;
};

// The date being edited wins: if it passes the other one, the other becomes a copy of it. With the
// range 1/22 to 1/25, ^X moves the start to 1/29 and the end follows to 1/29. The order is judged
// on resolved dates, but the unresolved form is copied. A typed end of 1/20 means January 1993 and
// leaves the start alone, while 1992/1/20 pulls the start back.
TEST(DateRangeEditor, StepsPartsTypingAndOrder) {
  // The literal "\x07\x0c" is split before the "a" because a hex escape takes in all hex digits
  // that follow: "\x0ca" would be the single byte 0xCA. Typed dates need two Returns, one to end
  // the entry and one to end the editor.
  const RangeCase cases[] = {
      {"three ^D on the start, the end follows", "\x04\x04\x04\r", Base, Base, 1, date(1992, 1, 25),
       date(1992, 1, 25)},
      {"^D inside the range leaves the end", "\x04\r", Base, date(1992, 1, 30), 1, date(1992, 1, 23),
       date(1992, 1, 30)},
      {"^S on the end pulls the start back", "\x13\r", Base, Base, 2, date(1992, 1, 21), date(1992, 1, 21)},
      {"^S on the start leaves the end", "\x13\x13\r", Base, Base, 1, date(1992, 1, 20), Base},
      {"^S stops at day code 1", "\x13\r", 1, 1, 1, 1, 1},
      {"^X on the start passes the end", "\x18\r", Base, date(1992, 1, 25), 1, date(1992, 1, 29),
       date(1992, 1, 29)},
      {"^E on the end passes the start", "\x05\r", Base, date(1992, 1, 25), 2, date(1992, 1, 18),
       date(1992, 1, 18)},
      {"^E needs a code above 7", "\x05\r", 7, 7, 1, 7, 7},
      {"no date is never stepped", "\x04\x18\x13\x05\r", 0, 0, 1, 0, 0},
      {"the cursor keys step like their control codes", Keys::right + Keys::down + "\r", Base, Base, 1,
       date(1992, 1, 30), date(1992, 1, 30)},
      {"BS on the start copies it to the end", "\b\r", date(1992, 1, 20), date(1992, 1, 30), 1,
       date(1992, 1, 20), date(1992, 1, 20)},
      {"BS on the end copies it to the start", "\b\r", date(1992, 1, 20), date(1992, 1, 30), 2,
       date(1992, 1, 30), date(1992, 1, 30)},
      {"a blank on a complete start drops it", " \r", Base, Base, 1, 0, Base},
      {"the double-byte blank extends like a blank", sjis("\u3000") + "\r", 0, Base, 1, 22, Base},
      {"^A three times from no date gives the reference", "\x01\x01\x01\r", 0, 0, 1, Base, 0},
      {"^F on a complete start leaves month and day", "\x06\r", Base, Base, 1, yearly(1, 22), Base},
      {"^F four times comes back to the reference", "\x06\x06\x06\x06\r", date(1991, 5, 5),
       date(1992, 12, 31), 1, Base, date(1992, 12, 31)},
      {"^F on the start moves an end before its resolved date", "\x06\r", date(1991, 5, 5), date(1992, 2, 1),
       1, yearly(5, 5), yearly(5, 5)},
      {"typed 3/15 moves an end that lies before it", "3/15\r\r", Base, Base, 1, yearly(3, 15),
       yearly(3, 15)},
      {"a typed date is taken after ESC in the entry", "3/15\x1b\r", Base, Base, 1, yearly(3, 15),
       yearly(3, 15)},
      {"a typed complete date", "1992/2/3\r\r", Base, Base, 1, date(1992, 2, 3), date(1992, 2, 3)},
      {"typed text that is no number is no date", "3x\r\r", Base, date(1992, 1, 25), 1, 0, date(1992, 1, 25)},
      {"a typed end before the start pulls the start", "1992/1/20\r\r", Base, date(1992, 1, 25), 2,
       date(1992, 1, 20), date(1992, 1, 20)},
      {"a typed partial end resolves forward and stays", "1/20\r\r", Base, date(1992, 1, 25), 2, Base,
       yearly(1, 20)},
      {"keys that do not apply change nothing",
       "\x07\x0c"
       "a\r",
       Base, Base, 1, Base, Base},
      {"ESC ends and writes both dates back", "\x04\x1b", Base, Base, 1, date(1992, 1, 23),
       date(1992, 1, 23)},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RangeRun run = runRange(c.keys, c.start, c.end, c.active);
    // If the script ran out, the editor never ended and the values below would mean nothing. The
    // assertion leaves the whole test, so later cases are not run either.
    ASSERT_FALSE(run.session.keysRanOut);
    // The formatted comparison makes a failure readable as dates; the raw one below compares the
    // day codes themselves.
    EXPECT_EQ(formatDate(run.start), formatDate(c.wantStart));
    EXPECT_EQ(formatDate(run.end), formatDate(c.wantEnd));
    EXPECT_EQ(run.start, c.wantStart);
    EXPECT_EQ(run.end, c.wantEnd);
    EXPECT_EQ(run.exitKey, static_cast<uint8_t>(c.keys.back()));
  }
}

TEST(DateRangeEditor, EndsOnTabReturnCtrlUAndEscapeOnly) {
  for (char exit : {'\t', '\r', '\x15', '\x1b'}) {
    SCOPED_TRACE(static_cast<int>(exit));
    // ^Q and ^C are not exit keys: the editor goes on reading after them.
    RangeRun run = runRange(std::string("\x11\x03") + exit, Base, Base, 1);
    EXPECT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.exitKey, static_cast<uint8_t>(exit));
    // ^Q, ^C and the exit key make three, counting the one runEditing reads before the editor
    // starts. A smaller count would mean that ^Q or ^C had ended the editor.
    EXPECT_EQ(run.session.keysRead, 3u);
  }
}

TEST(DateRangeEditor, SetsNewRecordDateFromTheStartAgainstTheBaseDate) {
  // A day-only 5 typed with a reference in March: the calendar shows the start as resolved
  // against the reference (April), the start of new records is resolved against the base date.
  RangeRun run = runRange("5\r\r", Base, Base, 1, date(1992, 3, 10));
  // The start keeps its typed day-only form; resolving it for the calendar or for new records does
  // not write the complete date back.
  EXPECT_EQ(run.start, 5);
  // The first 5th from 1992/1/22 on is in February; from the reference 1992/3/10 on it is in
  // April.
  EXPECT_EQ(run.recordDate, date(1992, 2, 5));
  EXPECT_EQ(calendarFirstDay, date(1992, 4, 1));
  expectAt(run.session, 10, 1, "1992/ 4");

  // Leaving with ESC sets the date as well: two steps from 1/22 give 1/24.
  RangeRun escaped = runRange("\x04\x04\x1b", Base, Base, 1);
  EXPECT_EQ(escaped.recordDate, date(1992, 1, 24));
}

TEST(DateRangeEditor, ShowsBothDatesFromTheirFirstCharacterInTheInputAttribute) {
  // With from at 3 the text "0000/03/15" loses its first two characters and fills columns 60 to
  // 67, so column 68 must stay blank. The end shows the same date because 1/25 lies before 3/15
  // and was moved.
  RangeRun run = runRange("3/15\r\r", Base, date(1992, 1, 25), 1, Base, 3);
  expectAt(run.session, 60, 3, "00/03/15");
  expectAt(run.session, 60, 4, "00/03/15");
  EXPECT_EQ(textAt(run.session, 68, 3, "  "), "  ");
  EXPECT_EQ(attributeAt(run.session, 60, 3), shownAs(InputLook));
  EXPECT_EQ(attributeAt(run.session, 67, 4), shownAs(InputLook));
  // Leaving the editor sets the cell attribute.
  EXPECT_EQ(run.session.screen.currentAttribute(), shownAs(CellLook));

  // With from at 1 all ten characters show. ^A turns no date into day 22, and the end stays
  // without a date instead of following the start.
  RangeRun full = runRange("\x01\r", 0, 0, 1);
  expectAt(full.session, 60, 3, "0000/00/22");
  expectAt(full.session, 60, 4, "0000/00/00");
}

TEST(DateRangeEditor, BracketsTheRangeOnTheCalendarWhileItWaits) {
  // The keys run out while the editor waits for its next key, so the screen shows the brackets.
  RangeRun run = runRange("\x04\x04", Base, date(1992, 1, 25), 1);
  ASSERT_TRUE(run.session.keysRanOut);
  int row = 0;
  int column = dayColumn(run.session, date(1992, 1, 24), row);
  EXPECT_EQ(textAt(run.session, column - 1, row, "["), "[");
  EXPECT_EQ(attributeAt(run.session, column - 1, row), shownAs(BracketLook));
  // The end was not passed by the two steps (1/24 is before 1/25), so its bracket stays at its own
  // day.
  column = dayColumn(run.session, date(1992, 1, 25), row);
  EXPECT_EQ(textAt(run.session, column + 2, row, "]"), "]");
  EXPECT_EQ(attributeAt(run.session, column + 2, row), shownAs(BracketLook));
  // The bracket of the start before the step is gone.
  EXPECT_EQ(countInCalendar(run.session, '['), 1);
  EXPECT_EQ(countInCalendar(run.session, ']'), 1);
}

TEST(DateRangeEditor, BracketsOneDayOnBothSides) {
  // ^C changes nothing here. It only serves as the key runEditing consumes, so that the editor
  // goes on to wait with the dates it was given.
  RangeRun run = runRange("\x03", Base, Base, 2);
  ASSERT_TRUE(run.session.keysRanOut);
  int row = 0;
  const int column = dayColumn(run.session, Base, row);
  EXPECT_EQ(textAt(run.session, column - 1, row, "[22]"), "[22]");
}

TEST(DateRangeEditor, PutsTheEndBracketInTheSecondMonthOrNowhere) {
  RangeRun second = runRange("\x03", Base, date(1992, 2, 3), 2);
  int row = 0;
  const int column = dayColumn(second.session, date(1992, 2, 3), row);
  // The two month headings start at columns 10 and 38, so a column above 30 puts the day in the
  // right-hand month.
  EXPECT_GT(column, 30);
  EXPECT_EQ(textAt(second.session, column + 2, row, "]"), "]");
  EXPECT_EQ(countInCalendar(second.session, ']'), 1);

  // With January and February shown, 3/5 has no place in the calendar. The end bracket is left out
  // and not moved to the last visible day, while the start keeps its own.
  RangeRun beyond = runRange("\x03", Base, date(1992, 3, 5), 2);
  EXPECT_EQ(countInCalendar(beyond.session, '['), 1);
  EXPECT_EQ(countInCalendar(beyond.session, ']'), 0);
}

TEST(DateRangeEditor, CalendarFollowsTheStartAndBracketsGoWhenItEnds) {
  // Two weeks from 1/22 is 2/5. The end follows the start, so both brackets enclose one day, and
  // the calendar moves on to begin with February.
  RangeRun waiting = runRange("\x18\x18", Base, Base, 1);
  ASSERT_TRUE(waiting.session.keysRanOut);
  expectAt(waiting.session, 10, 1, "1992/ 2");
  expectAt(waiting.session, 38, 1, "1992/ 3");
  int row = 0;
  const int column = dayColumn(waiting.session, date(1992, 2, 5), row);
  EXPECT_EQ(textAt(waiting.session, column - 1, row, "[ 5]"), "[ 5]");

  // The same keys plus Return: the brackets are removed, but the calendar stays at the new month
  // and does not go back to the base date.
  RangeRun ended = runRange("\x18\x18\r", Base, Base, 1);
  ASSERT_FALSE(ended.session.keysRanOut);
  expectAt(ended.session, 10, 1, "1992/ 2");
  EXPECT_EQ(countInCalendar(ended.session, '['), 0);
  EXPECT_EQ(countInCalendar(ended.session, ']'), 0);
}

// A table row for one record at row 11, as the table shows it before editing a cell.
struct CellRun {
  SessionResult session;
  // The editor works on this copy, so the record passed to a run stays as it was.
  ScheduleRecord record{};
  bool modified = false;
  DayNumber recordDate = 0;
};

// The record is a plain value, neither on the program heap nor linked into a list, and its texts
// are empty from the braces. Weekday 7 means none and a time of -1 means no time. The keys are
// resolved against Base even if the run then uses another window start, so a test can tell whether
// the editor resolved them again.
ScheduleRecord datedRecord(DayNumber start, DayNumber end, int16_t weekday = 7) {
  ScheduleRecord r{};
  r.startDate = start;
  r.endDate = end;
  r.startKey = resolveDate(start, Base);
  r.endKey = resolveDate(end, Base);
  r.startTime = -1;
  r.endTime = -1;
  r.weekday = weekday;
  r.slot = 1;
  return r;
}

CellRun runCell(const std::string& keys, const ScheduleRecord& record,
                const std::function<void(ScheduleRecord*)>& edit, DayNumber windowFrom = Base) {
  CellRun run;
  run.record = record;
  run.session = runEditing(keys, [&] {
    // Must come after prepareEditing, which sets the window to begin at Base. Only the start of
    // the window is changed.
    dateWindow.from = windowFrom;
    cursorRow = 11;
    edit(&run.record);
    // The flag belongs to the file slot the record names, so it is looked up through the record's
    // own slot.
    run.modified = fileSlots[run.record.slot].modified;
    run.recordDate = newRecordDate;
  });
  return run;
}

CellRun runDateCell(const std::string& keys, const ScheduleRecord& record, int which,
                    DayNumber windowFrom = Base) {
  // The parameter which selects the edited date, 1 for the start and 2 for the end.
  return runCell(
      keys, record, [which](ScheduleRecord* r) { dateCellEditor(r, which); }, windowFrom);
}

TEST(DateCellEditor, ReturnTwiceChangesNothing) {
  // The record holds dates and a weekday together so that an unwanted clearing of either would
  // show up.
  CellRun run = runDateCell("\r\r", datedRecord(Base, date(1992, 1, 25), 3), 1);
  EXPECT_EQ(run.record.startDate, Base);
  EXPECT_EQ(run.record.endDate, date(1992, 1, 25));
  EXPECT_EQ(run.record.weekday, 3);
  EXPECT_FALSE(run.modified);
}

TEST(DateCellEditor, SteppingResolvesTheKeysAndClearsTheWeekday) {
  CellRun run = runDateCell("\x04\x04\x04\r", datedRecord(Base, Base, 3), 1);
  EXPECT_EQ(run.record.startDate, date(1992, 1, 25));
  EXPECT_EQ(run.record.endDate, date(1992, 1, 25));
  EXPECT_EQ(run.record.startKey, date(1992, 1, 25));
  EXPECT_EQ(run.record.endKey, date(1992, 1, 25));
  // Dates and a weekday exclude each other once a cell is changed: setting a date puts the weekday
  // back to 7, none. The weekday name on the finished row then comes from the date, 1992/1/25
  // being a Saturday.
  EXPECT_EQ(run.record.weekday, 7);
  EXPECT_TRUE(run.modified);
  // Afterwards the row's date and weekday cells are redrawn from the record.
  expectAt(run.session, 1, 11, "92/ 1/25           土");

  // While edited both dates show as the last 8 characters of their text, at the date columns.
  CellRun waiting = runDateCell("\x04\x04\x04", datedRecord(Base, Base, 3), 1);
  // A waiting editor shows both dates with zeros, even when they are equal. The finished row pads
  // with blanks and leaves the end empty for a one-day range.
  ASSERT_TRUE(waiting.session.keysRanOut);
  expectAt(waiting.session, 1, 11, "92/01/25 92/01/25");
}

TEST(DateCellEditor, KeysAreResolvedAgainstTheWindowStart) {
  CellRun run = runDateCell("5\r\r", datedRecord(Base, date(1992, 3, 31)), 1, date(1992, 2, 10));
  EXPECT_EQ(run.record.startDate, 5);
  EXPECT_EQ(run.record.endDate, date(1992, 3, 31));
  // The first 5th from the window start 2/10 on is 3/5. Resolved against the base date it would
  // have been 2/5.
  EXPECT_EQ(run.record.startKey, date(1992, 3, 5));
  EXPECT_EQ(run.record.endKey, date(1992, 3, 31));
}

TEST(DateCellEditor, DroppingTheEditedDateRemovesBothDates) {
  for (int which : {1, 2}) {
    SCOPED_TRACE(which);
    // A blank on a complete date gives no date. The range editor alone would leave the other date
    // standing; the cell editor clears both, whichever was edited, and the keys fall back to the
    // window start.
    CellRun run = runDateCell(" \r", datedRecord(Base, Base, 4), which);
    EXPECT_EQ(run.record.startDate, 0);
    EXPECT_EQ(run.record.endDate, 0);
    EXPECT_EQ(run.record.startKey, Base);
    EXPECT_EQ(run.record.endKey, Base);
    EXPECT_EQ(run.record.weekday, 7);
    EXPECT_TRUE(run.modified);
  }
}

TEST(DateCellEditor, AnUndatedRecordGetsAOneDayRange) {
  const struct {
    int which;
    std::string keys;
    DayNumber want;
  } cases[] = {
      {1, "3/15\r\r", yearly(3, 15)},
      {2, "2/1\r\r", yearly(2, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    // Without dates the record starts with a weekday, so the test also shows that typing either
    // date clears it. The date typed in one cell is copied to the other, and both keep the form
    // without a year.
    ScheduleRecord undated = datedRecord(0, 0, 2);
    undated.startKey = Base;
    undated.endKey = Base;
    CellRun run = runDateCell(c.keys, undated, c.which);
    EXPECT_EQ(run.record.startDate, c.want);
    EXPECT_EQ(run.record.endDate, c.want);
    EXPECT_EQ(run.record.startKey, resolveDate(c.want, Base));
    EXPECT_EQ(run.record.endKey, resolveDate(c.want, Base));
    EXPECT_EQ(run.record.weekday, 7);
    EXPECT_TRUE(run.modified);
  }
}

TEST(DateCellEditor, EscapeRestoresBothDatesButKeepsNewRecordDate) {
  // The start goes 1/22, 1/23, 1/24 and then 1/31 with ^X, taking the end along, before ESC puts
  // both back. Only newRecordDate keeps the 1/31.
  CellRun run = runDateCell("\x04\x04\x18\b\x1b", datedRecord(Base, date(1992, 1, 25), 3), 1);
  EXPECT_EQ(run.record.startDate, Base);
  EXPECT_EQ(run.record.endDate, date(1992, 1, 25));
  EXPECT_EQ(run.record.weekday, 3);
  EXPECT_FALSE(run.modified);
  EXPECT_EQ(run.recordDate, date(1992, 1, 31));
  expectAt(run.session, 1, 11, "92/ 1/22 92/ 1/25");
}

struct WeekdayRun {
  SessionResult session;
  int16_t result = 0;
};

// The selector at column 19 of row 11 with width 4, Wednesday as the fallback name.
WeekdayRun runSelector(const std::string& keys, int16_t weekday, int width = 4) {
  WeekdayRun run;
  // The 3 names the weekday shown without brackets when none is chosen. Width 4 just holds the
  // field: a double-byte name takes two columns, with a bracket or a blank on each side.
  run.session = runEditing(keys, [&] { run.result = weekdaySelector(19, 11, weekday, 3, width); });
  return run;
}

// Weekdays run from 0 for Sunday to 6 for Saturday, and 7 means none. Typed values outside that
// range are returned as they are but shown like none. After ESC the result is the old weekday
// while the field still shows the last one stepped to: from 3, two steps leave [金] on the screen
// and 3 is returned.
TEST(WeekdaySelector, ChoosesStepsAndTypesWeekdays) {
  // From Sunday six steps reach Saturday; the seventh proves that stepping stops there and does
  // not go on to 7 or back to 0.
  const std::string sevenRight(7, '\x04');
  const struct {
    const char* name;
    std::string keys;
    int16_t start;
    int16_t want;
    const char* shown;  // the selector's field at the end, UTF-8
  } cases[] = {
      {"a blank on none selects Sunday", " \r", 7, 0, "[日]"},
      {"^D steps up to Saturday and stops", " " + sevenRight + "\r", 7, 6, "[土]"},
      {"a further blank selects none", " " + sevenRight + " \r", 7, 7, " 水 "},
      {"the double-byte blank works like a blank", sjis("\u3000") + "\r", 7, 0, "[日]"},
      {"^S stops at Sunday", "\x13\x13\r", 1, 0, "[日]"},
      {"^E and ^X step like ^S and ^D", "\x05\x05\x18\r", 3, 2, "[火]"},
      {"a blank on a weekday above 7 selects none", " \r", 8, 7, " 水 "},
      {"typed 2", "2\r\r", 7, 2, "[火]"},
      {"a typed number above 6 is kept and shows like none", "60\r\r", 3, 60, " 水 "},
      {"the digit 7 opens no entry", "7\r", 3, 3, "[水]"},
      {"TAB ends", "\x04\t", 3, 4, "[木]"},
      {"^U ends", "\x04\x15", 3, 4, "[木]"},
      {"ESC gives back the weekday it started with", "\x04\x04\x1b", 3, 3, "[金]"},
      // A "-" put in front of a typed digit gives a negative weekday.
      {"a typed negative weekday is kept and shows like none", "1\x13-\r\r", 7, -1, " 水 "},
      {"a negative weekday is not stepped", "\x04\x13\r", -1, -1, " 水 "},
      {"a blank on a negative weekday selects none", " \r", -2, 7, " 水 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WeekdayRun run = runSelector(c.keys, c.start);
    ASSERT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.result, c.want);
    expectAt(run.session, 19, 11, c.shown);
  }
}

TEST(WeekdaySelector, CentresItsTextInTheWidth) {
  // The bracketed text takes four columns, so width 6 leaves one blank on each side. In the second
  // run the first blank selects Sunday and the second goes back to none.
  WeekdayRun run = runSelector(" \r", 7, 6);
  expectAt(run.session, 19, 11, " [日] ");
  WeekdayRun none = runSelector("  \r", 7, 6);
  expectAt(none.session, 19, 11, "  水  ");
}

TEST(WeekdayCellEditor, ChoosingAWeekdayRemovesTheDates) {
  // The counterpart of the date cell: choosing a weekday sets both dates to 0 and both keys to the
  // window start. The first Return ends the number entry, the second the selector.
  CellRun run = runCell("2\r\r", datedRecord(Base, date(1992, 1, 25)), weekdayCellEditor);
  EXPECT_EQ(run.record.weekday, 2);
  EXPECT_EQ(run.record.startDate, 0);
  EXPECT_EQ(run.record.endDate, 0);
  EXPECT_EQ(run.record.startKey, Base);
  EXPECT_EQ(run.record.endKey, Base);
  EXPECT_TRUE(run.modified);
}

TEST(WeekdayCellEditor, EscapeOrTheSameWeekdayLeavesTheRecord) {
  // The last script steps to 4 and back to 3. What counts is whether the final weekday differs
  // from the first one, not whether keys were pressed, so the dates must survive.
  for (const std::string keys : {"\x04\x04\x1b", "\r\r", "\x04\x13\r"}) {
    SCOPED_TRACE(keys);
    CellRun run = runCell(keys, datedRecord(Base, date(1992, 1, 25), 3), weekdayCellEditor);
    EXPECT_EQ(run.record.weekday, 3);
    EXPECT_EQ(run.record.startDate, Base);
    EXPECT_EQ(run.record.endDate, date(1992, 1, 25));
    EXPECT_FALSE(run.modified);
  }
}

}  // namespace
