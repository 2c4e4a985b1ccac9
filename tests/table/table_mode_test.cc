// The table mode through whole runs: the non-edit listing, 20-line mode, and the browsing
// keys of the table's key loop (cursor, paging, memory line, calendar months, ESC).
#include "table/editing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"

namespace {

using Keys::ctrl;
using Keys::esc;

// Slot 0 is HOLIDAY.DAT; calendar entry 3 (today) is reverse (16) and entry 4 (slot 0's
// days) colour 5; table cells (entry 2) colour 6, the cursor cell (entry 3) reverse.
const char* const tableEnv =
    "*\n"
    "HOLIDAY.DAT\n*\n"
    "*\n*\n"
    "7\n7\n16\n5\n*\n"
    "7\n6\n16\n*\n";

constexpr uint16_t TodayLook = 0x10 | 7;  // entry 3 ORed into a weekday colour 7
constexpr uint16_t EntryDayLook = 5;
constexpr uint16_t CellLook = 6;
constexpr uint16_t CursorCellLook = 0x10;

// Lines of a schedule file: `count` entries from 23 January 1992 on, one a day, texts e01...
std::string numberedEntries(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    // 23 January plus i - 1 days, all within the two months.
    int day = 22 + i;
    std::string date = day <= 31
                           ? "1992/01/" + std::to_string(day)
                           : "1992/02/" + std::string(day - 31 < 10 ? "0" : "") + std::to_string(day - 31);
    lines += date + " e" + n + "\r\n";
  }
  return lines;
}

SessionSpec tableSpec(const std::string& keys, int entries, std::vector<std::string> arguments = {}) {
  SessionSpec setup = programSpec(keys);
  setup.files["SDB.ENV"] = tableEnv;
  setup.files["SKED.DAT"] = numberedEntries(entries);
  // Outside the search window, so that only the calendar shows it.
  setup.files["HOLIDAY.DAT"] = "1992/02/25 holiday\r\n";
  // A window of 30 days, so that every numbered entry is selected.
  arguments.push_back("-D30");
  setup.arguments = arguments;
  return setup;
}

// The texts in column 40 of rows 11 to 11 + count - 1, "" for a row without text.
std::string textColumn(const SessionResult& result, int firstRow, int lastRow) {
  std::string texts;
  for (int r = firstRow; r <= lastRow; ++r) {
    std::string text = textAt(result, 40, r, "e01");
    texts += (text == "   " ? std::string("---") : text) + (r < lastRow ? " " : "");
  }
  return texts;
}

TEST(NonEditRun, ShowsCalendarAndEntriesAndExitsWithoutReadingAKey) {
  SessionResult result = runProgram(tableSpec("", 3, {"-X"}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.keysRead, 0u);
  EXPECT_FALSE(result.keysRanOut);
  expectAt(result, 1, 1, "         1992/ 1                     1992/ 2");
  expectAt(result, 2, 10, "開始日");
  expectRow(result, 11, "92/ 1/23" + std::string(11, ' ') + "木" + std::string(18, ' ') + "e01");
  expectAt(result, 40, 12, "e02");
  expectAt(result, 40, 13, "e03");
  expectRow(result, 14, "");
  // Today and the slot-0 holiday are marked in the calendar.
  EXPECT_EQ(attributeAt(result, 12, 7), TodayLook);     // 22 January
  EXPECT_EQ(attributeAt(result, 37, 8), EntryDayLook);  // 25 February
  EXPECT_FALSE(result.hasFile("SKED.DAT.save"));
}

TEST(TableMode, TwentyLineModeShowsNineRows) {
  SessionResult result = runProgram(tableSpec(ctrl('C'), 12, {"-M1"}));
  EXPECT_EQ(result.screen.rows(), 20);
  // The second page: entries 10 to 12, the empty row, blank lines down to row 19.
  EXPECT_EQ(textColumn(result, 11, 19), "e10 e11 e12 --- --- --- --- --- ---");
  EXPECT_EQ(attributeAt(result, 1, 14), CellLook);  // the empty row's first cell
  EXPECT_EQ(attributeAt(result, 1, 15), 0);         // a blank line
  EXPECT_EQ(attributeAt(result, 1, 11), CursorCellLook);
}

TEST(TableMode, BrowsingMovesTheHighlightedCell) {
  const std::string keys = ctrl('X') + ctrl('X') + ctrl('D') + ctrl('D') + ctrl('E') + Keys::right;
  SessionResult result = runProgram(tableSpec(keys, 5));
  // Row 12, column 3 (the time cell at screen column 24).
  for (int column = 24; column <= 29; ++column) EXPECT_EQ(attributeAt(result, column, 12), CursorCellLook);
  EXPECT_EQ(attributeAt(result, 1, 11), CellLook);
  EXPECT_EQ(attributeAt(result, 19, 13), CellLook);
  EXPECT_EQ(result.screen.cursorColumn(), 24);
  EXPECT_EQ(result.screen.cursorRow(), 12);
}

TEST(TableMode, TabAndCtrlUWalkTheCellsInReadingOrder) {
  std::string keys;
  for (int i = 0; i < 9; ++i) keys += Keys::tab;  // column 1 of the second row
  keys += ctrl('U') + ctrl('U');                  // column 7 of the first row
  SessionResult result = runProgram(tableSpec(keys, 3));
  EXPECT_EQ(result.screen.cursorColumn(), 40);
  EXPECT_EQ(result.screen.cursorRow(), 11);
}

TEST(TableMode, PagingOverTwentyEntries) {
  SessionResult firstPage = runProgram(tableSpec(ctrl('C') + ctrl('C') + ctrl('C') + ctrl('R'), 20));
  EXPECT_EQ(textColumn(firstPage, 11, 24), "e07 e08 e09 e10 e11 e12 e13 e14 e15 e16 e17 e18 e19 e20");
  SessionResult secondPage = runProgram(tableSpec(ctrl('C'), 20));
  EXPECT_EQ(textColumn(secondPage, 11, 24), "e15 e16 e17 e18 e19 e20 --- --- --- --- --- --- --- ---");
}

TEST(TableMode, FileNameLineShowsTheCurrentSlot) {
  SessionResult result = runProgram(tableSpec("", 1));
  expectAt(result, 55, 9, "SKED.DAT");
  EXPECT_EQ(result.screen.cursorColumn(), 1);  // parked on the current cell
  EXPECT_EQ(result.screen.cursorRow(), 11);
}

TEST(TableMode, CtrlBTurnsTheMemoryLineOnAndOff) {
  SessionResult on = runProgram(tableSpec(ctrl('B'), 3));
  const std::string line = textAt(on, 55, 1, "123456789012345678");
  EXPECT_EQ(line[14], '.') << line;
  EXPECT_EQ(line.back(), '%') << line;
  EXPECT_NE(line.substr(0, 10), std::string(10, ' ')) << line;

  SessionResult off = runProgram(tableSpec(ctrl('B') + ctrl('B'), 3));
  expectRow(off, 1, "         1992/ 1                     1992/ 2");
}

TEST(TableMode, MonthKeysMoveTheCalendar) {
  SessionResult forward = runProgram(tableSpec(ctrl('F'), 1));
  expectRow(forward, 1, "         1992/ 2                     1992/ 3");
  EXPECT_EQ(attributeAt(forward, 9, 8), EntryDayLook);  // 25 February, now in the first month

  SessionResult back = runProgram(tableSpec(ctrl('A') + ctrl('A'), 1));
  expectRow(back, 1, "         1991/11                     1991/12");

  SessionResult round = runProgram(tableSpec(ctrl('A') + ctrl('F'), 1));
  expectRow(round, 1, "         1992/ 1                     1992/ 2");
  EXPECT_EQ(attributeAt(round, 12, 7), TodayLook);
  EXPECT_EQ(attributeAt(round, 37, 8), EntryDayLook);
}

TEST(TableMode, CtrlVShowsTheCellLegendsUntilTheNextKey) {
  SessionResult shown = runProgram(tableSpec(ctrl('V'), 3));
  expectAt(shown, 55, 2, "ｾﾙ操作::");
  expectAt(shown, 55, 4, "Return  =ｾﾙ編集");
  EXPECT_EQ(shown.screen.cursorRow(), 11);  // parked on the cell again

  // The next key brings the conditions back and is acted on.
  SessionResult next = runProgram(tableSpec(ctrl('V') + ctrl('X'), 3));
  expectAt(next, 55, 2, "検索条件");
  EXPECT_EQ(next.screen.cursorRow(), 12);
}

TEST(TableMode, EscapeEndsTheTableModeAndRemovesTheHighlight) {
  SessionResult result = runProgram(tableSpec(esc, 2));
  expectAt(result, 55, 2, "0:終了");
  EXPECT_EQ(attributeAt(result, 1, 11), CellLook);
  EXPECT_TRUE(result.keysRanOut);  // the menu waits for its key
}

TEST(TableMode, KeysWithoutACommandAreIgnored) {
  SessionResult plain = runProgram(tableSpec(ctrl('X'), 3));
  SessionResult ignored = runProgram(tableSpec(ctrl('X') + ctrl('O') + ctrl('Q') + ctrl('W'), 3));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(ignored, r), rowText(plain, r)) << r;
  EXPECT_EQ(ignored.screen.cursorRow(), 12);
}

}  // namespace
