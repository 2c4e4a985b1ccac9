// Whole sessions of the table mode's editing commands: keys in, the screen and the saved
// schedule files out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/encoding.h"
#include "support/scenario.h"

namespace {

using Keys::backspace;
using Keys::ctrl;
using Keys::enter;
using Keys::esc;

// Slots 1 and 2 are a.dat and b.dat (slot 1 current), slot 0 is hol.dat. Table cells are
// colour 6, the cursor cell reverse, a cell being edited colour 3.
const char* const editEnv =
    "a.dat\nb.dat\n*\n"
    "hol.dat\n*\n"
    "*\n*\n"
    "*\n"
    "7\n6\n16\n3\n*\n";

constexpr uint16_t CellLook = 6;
constexpr uint16_t CursorCellLook = 0x10;
constexpr uint16_t InputLook = 3;

// Every fixture file has one line that the writer would put differently ("1992/1/23"), so a
// file that is rewritten can be told from one that is left alone.
const std::string aFile = "1992/1/23 10:00-12:00 @work meeting\r\n1992/01/24 lunch\r\n";
const std::string bFile = "1992/1/25 dentist\r\n";
const std::string holFile = "1992/1/27 @hol holiday\r\n";

// The fixture lines as the writer gives them.
const std::string meetingLine = "1992/01/23 10:00-12:00 @work meeting\r\n";
const std::string lunchLine = "1992/01/24 lunch\r\n";
const std::string dentistLine = "1992/01/25 dentist\r\n";

// Screen columns of the table's cells with the default column starts.
constexpr int DateX = 1;
constexpr int TimeX = 24;
constexpr int MarkX = 31;
constexpr int OptionX = 33;
constexpr int CategoryX = 35;
constexpr int TextX = 40;

// ESC leaves the table, ESC in the menu quits and saves.
const std::string quit = esc + esc;

std::string repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}
std::string right(int n) { return repeat(ctrl('D'), n); }
std::string down(int n) { return repeat(ctrl('X'), n); }

// Menu "3:ﾌｧｲﾙ", then the slot `steps` away (negative: up) becomes the current slot.
std::string changeSlot(int steps) {
  return esc + "3" + enter + repeat(ctrl(steps < 0 ? 'E' : 'X'), steps < 0 ? -steps : steps) + enter;
}

// The table shows meeting (row 11), lunch (12), dentist (13), holiday (14) and the empty row (15).
SessionSpec editSetup(const std::string& keys) {
  SessionSpec setup = programSpec(keys);
  setup.files["SDB.ENV"] = editEnv;
  setup.files["a.dat"] = aFile;
  setup.files["b.dat"] = bFile;
  setup.files["hol.dat"] = holFile;
  return setup;
}

SessionResult runEdit(const std::string& keys) { return runProgram(editSetup(keys)); }

// The texts in the text column of rows first..last, "-" for a row without one.
std::string texts(const SessionResult& result, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string bytes = result.screen.rowBytes(row).substr(TextX - 1);
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    out += (row > first ? " " : "") + (bytes.empty() ? std::string("-") : sjisToUtf8(bytes));
  }
  return out;
}

// A finished session: it quit through the menu and saved.
void expectSaved(const SessionResult& result) {
  EXPECT_EQ(result.exitCode, 0) << result.messages;
  EXPECT_FALSE(result.keysRanOut);
}

TEST(EmptyRow, TypingCreatesARecordAndOpensTheEditorWithTheKey) {
  SessionResult open = runEdit(down(4) + right(7) + "a");
  expectAt(open, DateX, 15, "92/ 1/22");
  expectAt(open, MarkX, 15, "!");  // new records carry the mark
  expectAt(open, TextX, 15, "a");
  EXPECT_EQ(attributeAt(open, TextX, 15), InputLook);
  EXPECT_EQ(attributeAt(open, DateX, 16), CellLook);  // the empty row is now below
  EXPECT_EQ(open.screen.cursorColumn(), TextX + 1);

  SessionResult stored = runEdit(down(4) + right(7) + "abc" + enter);
  expectAt(stored, TextX, 15, "abc");
  EXPECT_EQ(rowText(stored, 16), "");
  EXPECT_EQ(attributeAt(stored, DateX, 16), CursorCellLook);  // column 0 of the empty row
  EXPECT_EQ(attributeAt(stored, DateX, 17), 0);
  EXPECT_EQ(stored.screen.cursorRow(), 16);

  SessionResult saved = runEdit(down(4) + right(7) + "abc" + enter + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), meetingLine + lunchLine + "1992/01/22 ! abc\r\n");
  EXPECT_EQ(saved.file("b.dat"), bFile);
  EXPECT_EQ(saved.file("hol.dat"), holFile);
}

TEST(EmptyRow, EscapeTakesTheNewRecordAwayAndCtrlJPastesIt) {
  struct Case {
    const char* what;
    std::string opening;  // from column 0 of the empty row
  };
  const std::vector<Case> cases = {
      {"text", right(7) + "x"}, {"category", right(6) + "x"}, {"option", right(5) + enter + "x"},
      {"time", right(3) + "1"}, {"weekday", right(2) + " "},  {"start date", enter + ctrl('D')},
  };
  for (const Case& c : cases) {
    SessionResult gone = runEdit(down(4) + c.opening + esc);
    EXPECT_EQ(texts(gone, 11, 16), "meeting lunch dentist holiday - -") << c.what;
    EXPECT_EQ(rowText(gone, 15), "") << c.what;
    EXPECT_EQ(attributeAt(gone, DateX, 16), 0) << c.what;  // a blank line, no second empty row

    SessionResult pasted = runEdit(down(4) + c.opening + esc + ctrl('J'));
    expectAt(pasted, DateX, 15, "92/ 1/22");
    expectAt(pasted, MarkX, 15, "!");
    EXPECT_EQ(attributeAt(pasted, DateX, 16), CellLook) << c.what;
  }
  // The pasted record is the new one without the discarded text; once it has a text it is saved.
  SessionResult saved = runEdit(down(4) + right(7) + "x" + esc + ctrl('J') + "y" + enter + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), meetingLine + lunchLine + "1992/01/22 ! y\r\n");
}

TEST(DeleteAndPaste, MovesTheRecordIntoTheCurrentSlot) {
  // Delete meeting (slot 1), make b.dat current, paste in front of dentist.
  const std::string keys = ctrl('G') + changeSlot(1) + ctrl('X') + ctrl('J');
  SessionResult moved = runEdit(keys);
  EXPECT_EQ(texts(moved, 11, 15), "lunch meeting dentist holiday -");
  EXPECT_EQ(moved.screen.cursorRow(), 12);

  SessionResult saved = runEdit(keys + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), lunchLine);
  EXPECT_EQ(saved.file("b.dat"), meetingLine + dentistLine);
  EXPECT_EQ(saved.file("hol.dat"), holFile);
}

TEST(DeleteAndPaste, TheLastDeletedComesBackFirst) {
  // ^G and ^Y delete meeting and lunch; the first ^J gives lunch, the second meeting, the third nothing.
  const std::string keys = ctrl('G') + ctrl('Y') + ctrl('J') + ctrl('X') + ctrl('J') + ctrl('J');
  SessionResult result = runEdit(keys);
  EXPECT_EQ(texts(result, 11, 16), "lunch meeting dentist holiday - -");

  SessionResult saved = runEdit(keys + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), lunchLine + meetingLine);
  EXPECT_EQ(saved.file("b.dat"), bFile);
}

TEST(DeleteAndPaste, NothingToActOn) {
  // Delete on the empty row and paste with nothing deleted change nothing and save nothing.
  SessionResult result = runEdit(down(4) + ctrl('G') + ctrl('J') + quit);
  expectSaved(result);
  EXPECT_EQ(result.file("a.dat"), aFile);
  EXPECT_EQ(result.file("b.dat"), bFile);
  EXPECT_EQ(result.file("hol.dat"), holFile);
}

TEST(DeleteAndPaste, DeletingOnAFullTableBringsTheNextRecordIntoView) {
  SessionSpec setup = editSetup(ctrl('X') + ctrl('G'));
  // 16 entries, so that the table's 14 rows are all taken.
  setup.files["a.dat"].clear();
  for (int i = 10; i < 26; ++i) setup.files["a.dat"] += "1992/01/23 e" + std::to_string(i) + "\r\n";
  setup.files["b.dat"] = "";
  setup.files["hol.dat"] = "";
  SessionResult result = runProgram(setup);
  EXPECT_EQ(texts(result, 11, 25), "e10 e12 e13 e14 e15 e16 e17 e18 e19 e20 e21 e22 e23 e24 -");
  EXPECT_EQ(result.screen.cursorRow(), 12);
}

TEST(CtrlN, InsertsAMarkedRecordInFrontOfTheFirstRecordAndItsMasterNode) {
  const std::string keys = ctrl('N') + right(7) + "first" + enter;
  SessionResult result = runEdit(keys);
  expectAt(result, DateX, 11, "92/ 1/22");
  expectAt(result, MarkX, 11, "!");
  EXPECT_EQ(texts(result, 11, 16), "first meeting lunch dentist holiday -");

  SessionResult saved = runEdit(keys + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), "1992/01/22 ! first\r\n" + meetingLine + lunchLine);
}

TEST(CtrlN, OnAFullTableTheRowPushedOutLeavesTheScreen) {
  SessionSpec setup = editSetup(ctrl('N'));
  setup.files["a.dat"].clear();
  for (int i = 10; i < 26; ++i) setup.files["a.dat"] += "1992/01/23 e" + std::to_string(i) + "\r\n";
  setup.files["b.dat"] = "";
  setup.files["hol.dat"] = "";
  SessionResult result = runProgram(setup);
  EXPECT_EQ(texts(result, 12, 24), "e10 e11 e12 e13 e14 e15 e16 e17 e18 e19 e20 e21 e22");
  EXPECT_EQ(rowText(result, 25), "");  // e23 went below the table and is not left there
}

TEST(MarkCell, ABlankTogglesAndReturnOnlyMoves) {
  struct Case {
    const char* what;
    std::string keys;  // on meeting's mark cell
    bool marked;
    int cursorX;
    std::string aFile;  // after quitting
  };
  const std::string markedMeeting = "1992/01/23 10:00-12:00 ! @work meeting\r\n";
  const std::vector<Case> cases = {
      {"blank", " ", true, MarkX, markedMeeting + lunchLine},
      {"double-byte blank", sjis("　"), true, MarkX, markedMeeting + lunchLine},
      {"blank then Return", " " + enter, true, OptionX, markedMeeting + lunchLine},
      {"two blanks", "  ", false, MarkX, meetingLine + lunchLine},  // changed and back: rewritten
      {"Return", enter, false, OptionX, aFile},
      {"a letter", "a", false, MarkX, aFile},
  };
  for (const Case& c : cases) {
    SessionResult result = runEdit(right(4) + c.keys);
    EXPECT_EQ(textAt(result, MarkX, 11, "!"), c.marked ? "!" : " ") << c.what;
    EXPECT_EQ(result.screen.cursorColumn(), c.cursorX) << c.what;
    EXPECT_EQ(result.screen.cursorRow(), 11) << c.what;

    SessionResult saved = runEdit(right(4) + c.keys + quit);
    expectSaved(saved);
    EXPECT_EQ(saved.file("a.dat"), c.aFile) << c.what;
  }
}

TEST(TimeCell, EditsTheStartAndEndTime) {
  constexpr int32_t at193005 = 19 * 3600 + 30 * 60 + 5;
  struct Case {
    const char* what;
    std::string keys;   // from the first row, column 0
    std::string shown;  // the time cell afterwards
    std::string aFile;
  };
  const std::string toMeeting = right(3);
  const std::string toLunch = down(1) + right(3);
  const std::vector<Case> cases = {
      {"a blank takes the time of day", toLunch + " " + enter,
       "19:30:", meetingLine + "1992/01/24 19:30:05 lunch\r\n"},
      {"a double-byte blank takes the time of day too", toLunch + sjis("　") + enter,
       "19:30:", meetingLine + "1992/01/24 19:30:05 lunch\r\n"},
      {"a blank keeps the end time", toMeeting + " " + enter,
       "19:30:", "1992/01/23 19:30:05-12:00 @work meeting\r\n" + lunchLine},
      {"the start time alone", toMeeting + enter + ctrl('Q') + ctrl('D') + repeat(backspace, 6) + enter,
       "10:00 ", "1992/01/23 10:00 @work meeting\r\n" + lunchLine},
      {"cleared", toMeeting + enter + repeat(ctrl('G'), 11) + enter, "      ",
       "1992/01/23 @work meeting\r\n" + lunchLine},
      {"typed", toLunch + "7:05-8" + enter, "07:05-", meetingLine + "1992/01/24 07:05-08:00 lunch\r\n"},
      {"ESC after changes", toMeeting + enter + repeat(ctrl('G'), 11) + "9" + esc, "10:00-", aFile},
      {"ESC after a blank", toMeeting + " " + esc, "10:00-", aFile},
      {"taken from another record", toLunch + ctrl('L') + enter + enter, "10:00-",
       meetingLine + "1992/01/24 10:00-12:00 lunch\r\n"},
  };
  for (const Case& c : cases) {
    SessionSpec setup = editSetup(c.keys);
    setup.secondsOfDay = at193005;
    SessionResult result = runProgram(setup);
    const int row = c.keys.rfind(toLunch, 0) == 0 ? 12 : 11;
    EXPECT_EQ(textAt(result, TimeX, row, "123456"), c.shown) << c.what;

    setup.keys += quit;
    SessionResult saved = runProgram(setup);
    expectSaved(saved);
    EXPECT_EQ(saved.file("a.dat"), c.aFile) << c.what;
  }
}

TEST(TextCell, ATypedLetterGoesInFrontAndEscapeKeepsTheText) {
  SessionResult open = runEdit(right(7) + "x");
  expectAt(open, TextX, 11, "xmeeting");
  EXPECT_EQ(attributeAt(open, TextX, 11), InputLook);

  SessionResult kept = runEdit(right(7) + "x" + esc);
  EXPECT_EQ(texts(kept, 11, 11), "meeting");
  EXPECT_NE(attributeAt(kept, TextX, 11) & CursorCellLook, 0);  // highlighted again

  // The discarded change still marks the file modified, so it is rewritten.
  SessionResult saved = runEdit(right(7) + "x" + esc + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), meetingLine + lunchLine);

  // ^X keeps the change and moves down.
  SessionResult down = runEdit(right(7) + "x" + ctrl('X'));
  EXPECT_EQ(down.screen.cursorRow(), 12);
  SessionResult stored = runEdit(right(7) + "x" + ctrl('X') + quit);
  expectSaved(stored);
  EXPECT_EQ(stored.file("a.dat"), "1992/01/23 10:00-12:00 @work xmeeting\r\n" + lunchLine);

  // A record whose text is emptied is left out of its file.
  SessionResult emptied = runEdit(right(7) + enter + repeat(ctrl('G'), 7) + enter + quit);
  expectSaved(emptied);
  EXPECT_EQ(emptied.file("a.dat"), lunchLine);
}

TEST(CategoryCell, CtrlLTakesTheCategoryOfAnotherRecord) {
  const std::string keys = down(1) + right(6) + ctrl('L') + enter + enter;
  SessionResult result = runEdit(keys);
  expectAt(result, CategoryX, 12, "work");

  SessionResult saved = runEdit(keys + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), meetingLine + "1992/01/24 @work lunch\r\n");
}

TEST(OptionLine, TheOptionIsEditedOnALineAboveTheTable) {
  SessionResult open = runEdit(right(5) + enter + "?memo");
  expectRow(open, 10, "Option = ?memo");
  EXPECT_EQ(attributeAt(open, 10, 10), InputLook);
  expectAt(open, 2, 11, "開始日");  // the header moved down one line
  EXPECT_EQ(texts(open, 12, 16), "meeting lunch dentist holiday -");

  SessionResult closed = runEdit(right(5) + enter + "?memo" + enter);
  expectAt(closed, 2, 10, "開始日");
  EXPECT_EQ(texts(closed, 11, 16), "meeting lunch dentist holiday - -");
  expectAt(closed, OptionX, 11, "*");
  EXPECT_EQ(closed.screen.cursorColumn(), CategoryX);

  SessionResult saved = runEdit(right(5) + enter + "?memo" + enter + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("a.dat"), "1992/01/23 10:00-12:00 @work ?memo meeting\r\n" + lunchLine);

  SessionResult cancelled = runEdit(right(5) + enter + "?memo" + esc);
  expectAt(cancelled, 2, 10, "開始日");
  expectAt(cancelled, OptionX, 11, " ");
}

TEST(SlotZero, ItsRecordsCannotBeEditedWhileAnotherSlotIsCurrent) {
  // On holiday (slot 0): a blank on the mark, a letter and ^L on the text, then Return.
  const std::string keys = down(3) + right(4) + " " + right(3) + "x" + ctrl('L') + enter;
  SessionResult result = runEdit(keys);
  expectAt(result, MarkX, 14, " ");
  EXPECT_EQ(texts(result, 14, 14), "holiday");
  EXPECT_EQ(result.screen.cursorRow(), 15);  // Return only moved to the next cell
  EXPECT_EQ(result.screen.cursorColumn(), DateX);

  SessionResult saved = runEdit(keys + quit);
  expectSaved(saved);
  EXPECT_EQ(saved.file("hol.dat"), holFile);
  EXPECT_EQ(saved.file("a.dat"), aFile);

  // Deleting is not restricted.
  SessionResult deleted = runEdit(down(3) + ctrl('G') + quit);
  expectSaved(deleted);
  EXPECT_EQ(deleted.file("hol.dat"), "");

  // With slot 0 current its records can be edited.
  SessionResult own = runEdit(changeSlot(-1) + down(3) + right(7) + "x" + enter + quit);
  expectSaved(own);
  EXPECT_EQ(own.file("hol.dat"), "1992/01/27 @hol xholiday\r\n");
}

TEST(Legends, CtrlVLegendsGiveWayBeforeTheNextKeyIsActedOn) {
  // The letter after ^V opens the text editor; the conditions are back by then.
  SessionResult editing = runEdit(right(7) + ctrl('V') + "x");
  expectAt(editing, 55, 2, "検索条件");
  expectAt(editing, TextX, 11, "xmeeting");

  // ^V inside the editor shows the text-input legends until the edit ends.
  SessionResult inside = runEdit(right(7) + "x" + ctrl('V'));
  expectAt(inside, 55, 2, "文字入力::");
  SessionResult after = runEdit(right(7) + "x" + ctrl('V') + enter);
  expectAt(after, 55, 2, "検索条件");
}

// The bytes in use shown on the memory line.
long memoryInUse(const SessionResult& result) { return std::stol(textAt(result, 55, 1, "1234567890")); }

TEST(MemoryLine, CtrlBTwiceAndTheLineIsRefreshedBeforeEveryKey) {
  SessionResult on = runEdit(ctrl('B'));
  SessionResult grown = runEdit(ctrl('B') + ctrl('N'));
  EXPECT_GT(memoryInUse(grown), memoryInUse(on));  // the new record and its two nodes

  SessionResult off = runEdit(ctrl('B') + ctrl('N') + ctrl('B'));
  expectRow(off, 1, "         1992/ 1                     1992/ 2");
  SessionResult again = runEdit(ctrl('B') + ctrl('N') + ctrl('B') + ctrl('B'));
  EXPECT_EQ(memoryInUse(again), memoryInUse(grown));
}

}  // namespace
