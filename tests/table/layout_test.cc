// The table's columns: the header line, the text of every kind of cell, rows and single cells.
#include "table/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_fixture.h"

namespace {

// The three looks differ from each other and from the reset attribute 0, so an attribute check on
// a screen cell tells which of the four was used there.
constexpr uint16_t HeaderLook = 0x15;      // reverse, colour 5
constexpr uint16_t CellLook = 0x10;        // reverse
constexpr uint16_t CursorCellLook = 0x42;  // underline, colour 2

// Puts known attributes behind the header, the cells and the cursor cell. They are assigned after
// the base SetUp, so whatever that one stores in these three entries does not count.
class LayoutTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    screenAttributes[HeaderAttribute] = HeaderLook;
    screenAttributes[CellAttribute] = CellLook;
    screenAttributes[CursorCellAttribute] = CursorCellLook;
  }
};

// The widths add up to 72, and the seven separators between the columns make it 79. A table row
// therefore ends in column 79 and leaves column 80 free.
TEST_F(LayoutTest, DefaultColumnsAreSeparatedByOneBlank) {
  const std::vector<int> widths{8, 8, 4, 6, 1, 1, 4, 40};
  for (int column = 0; column < 8; ++column) EXPECT_EQ(columnWidth(column), widths[column]) << column;
}

TEST_F(LayoutTest, HeaderClearsTheScreenAndCentresTheTitlesOnRow10) {
  // Something has to be on the screen first, or the check of row 1 would pass without any
  // clearing.
  writeAt(1, 1, "left over");
  drawTableHeader();
  EXPECT_EQ(row(1), "");
  struct Title {
    int column;
    const char* text;
  };
  // Each position is the column's start plus half of the unused width: "開始日" takes 6 of the 8
  // columns from 1 on, so it begins at 2; "予定" takes 4 of the 40 from 40 on, so it begins at 40 +
  // 18 = 58.
  for (const Title& title : {Title{2, "開始日"}, Title{11, "終了日"}, Title{20, "曜"}, Title{25, "時刻"},
                             Title{31, "!"}, Title{33, "*"}, Title{35, "区別"}, Title{58, "予定"}}) {
    // The length to read is counted in Shift JIS bytes, two for each kanji and so one for each
    // screen column; the UTF-8 size would be three for each.
    EXPECT_EQ(textAt(title.column, 10, static_cast<int>(utf8ToSjis(title.text).size())), title.text);
  }
  // Each caption's whole width is in the header attribute, every separator in the reset one,
  // and the line ends with a separator in column 80.
  for (int column = 1; column <= 80; ++column) {
    const bool separator = column == 9 || column == 18 || column == 23 || column == 30 || column == 32 ||
                           column == 34 || column == 39 || column == 80;
    EXPECT_EQ(attributeAt(column, 10), separator ? 0 : HeaderLook) << "column " << column;
  }
}

TEST_F(LayoutTest, HeaderFollowsConfiguredColumns) {
  // Moving this start also widens column 6, which now runs from 35 to 48 with its separator in 49.
  // The title has 26 spare columns out of 30, so it begins at 50 + 13 = 63.
  columnStarts[7] = 50;  // the text column narrows to 30
  drawTableHeader();
  EXPECT_EQ(textAt(63, 10, 4), "予定");
  EXPECT_EQ(attributeAt(49, 10), 0);
  EXPECT_EQ(attributeAt(50, 10), HeaderLook);
}

struct DateCase {
  DayNumber date;
  int width;
  const char* expected;
};

TEST_F(LayoutTest, DateCellTexts) {
  // Dates stand at the right edge and lose characters from the left when the cell is too narrow:
  // "1992/ 1/22" becomes "92/ 1/22" in 8 columns and "22" in 2. Keys of 0 and below give an
  // asterisk in the middle, with the odd blank on its right.
  const DateCase cases[] = {
      {date(1992, 1, 22), 8, "92/ 1/22"},
      {date(1992, 12, 5), 8, "92/12/ 5"},
      {date(1992, 1, 22), 10, "1992/ 1/22"},
      {date(1992, 1, 22), 12, "  1992/ 1/22"},
      {date(1992, 1, 22), 2, "22"},
      {yearly(12, 25), 8, "   12/25"},
      {yearly(12, 25), 10, "     12/25"},
      {monthly(5), 8, "       5"},
      {0, 8, "   *    "},
      {-3, 8, "   *    "},
      {0, 1, "*"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(dateCellText(c.date, c.width), c.expected) << "date " << c.date << " width " << c.width;
  }
}

// A record and what each of its eight cells shows (UTF-8, filled with blanks to the
// column's width); "~" leaves a cell unchecked.
struct CellCase {
  const char* name;
  RecordSpec setup;
  std::vector<std::string> cells;
};

TEST_F(LayoutTest, CellTextsOfEveryKind) {
  // 50 bytes for a column of 40. The different ending would show up if the cell kept the tail of
  // the text instead of its beginning.
  const std::string longText = std::string(45, 'x') + "yyyyy";
  // The 39 letters put the first byte of "会" in the 40th and last column and its second byte
  // outside the cell.
  const std::string wideAtForty = std::string(39, 'a') + "会議";
  RecordSpec oneDay;
  oneDay.start = date(1992, 1, 22);
  oneDay.text = "meeting";
  RecordSpec range = oneDay;
  range.end = date(1992, 1, 25);
  RecordSpec dayOnly;
  dayOnly.start = monthly(15);
  RecordSpec weekly;
  weekly.weekday = 1;
  RecordSpec datedWithWeekday = oneDay;
  // The date wins over a weekday that disagrees with it: 22 January 1992 is a Wednesday, and the
  // cell shows that day without brackets.
  datedWithWeekday.weekday = 5;
  RecordSpec negativeWeekday;
  negativeWeekday.weekday = -2;
  RecordSpec timeRange = oneDay;
  // The cell has 6 columns, so the range is cut after "09:05:" and neither the seconds nor the end
  // time can be seen.
  timeRange.time = clock(9, 5, 30);
  timeRange.endTime = clock(10, 0);
  RecordSpec startTime = oneDay;
  startTime.time = clock(9, 0);
  RecordSpec emptyOption = oneDay;
  emptyOption.option = "";
  RecordSpec withOption = oneDay;
  withOption.option = "tag";
  RecordSpec marked = oneDay;
  marked.marked = true;
  RecordSpec longTexts = oneDay;
  longTexts.category = "abcdefghij";
  longTexts.text = longText.c_str();
  RecordSpec halfCharacter = oneDay;
  // 5 bytes for a column of 4: "a会" takes three, and the fourth would hold only the first half of
  // "議".
  halfCharacter.category = "a会議";
  halfCharacter.text = wideAtForty.c_str();

  const std::vector<CellCase> cases = {
      {"one day", oneDay, {"92/ 1/22", "", " 水", "", "", "", "", "meeting"}},
      {"range", range, {"92/ 1/22", "92/ 1/25", " 水", "~", "~", "~", "~", "~"}},
      // The 15th after 22 January is 15 February, a Saturday.
      {"day only", dayOnly, {"      15", "", " 土", "~", "~", "~", "~", ""}},
      {"weekly", weekly, {"   *", "", "[月]", "~", "~", "~", "~", "~"}},
      {"dated with weekday", datedWithWeekday, {"~", "~", " 水", "~", "~", "~", "~", "~"}},
      // A weekday below 0 shows like none: the weekday of the start key, no brackets.
      {"negative weekday", negativeWeekday, {"~", "~", " 水", "~", "~", "~", "~", "~"}},
      {"time range", timeRange, {"~", "~", "~", "09:05:", "~", "~", "~", "~"}},
      {"start time", startTime, {"~", "~", "~", "09:00", "~", "~", "~", "~"}},
      {"empty option", emptyOption, {"~", "~", "~", "~", "~", "", "~", "~"}},
      {"option", withOption, {"~", "~", "~", "~", "~", "*", "~", "~"}},
      {"marked", marked, {"~", "~", "~", "~", "!", "~", "~", "~"}},
      {"long texts", longTexts, {"~", "~", "~", "~", "~", "~", "abcd", std::string(40, 'x')}},
      // A lead byte in the last column of the window stays blank.
      {"half characters", halfCharacter, {"~", "~", "~", "~", "~", "~", "a会", std::string(39, 'a')}},
  };
  for (const CellCase& c : cases) {
    ScheduleRecord* record = makeRecord(c.setup);
    for (int column = 0; column < 8; ++column) {
      const CountedString text = tableCellText(column, record);
      // The width is checked before the skip, so cells marked "~" are still held to their exact
      // length.
      EXPECT_EQ(static_cast<int>(text.size()), columnWidth(column)) << c.name << ", column " << column;
      if (c.cells[column] == "~") continue;
      // Conversion comes before padding because widths count Shift JIS bytes; blanks added to the
      // UTF-8 text would be too few.
      std::string wanted = utf8ToSjis(c.cells[column]);
      wanted.resize(static_cast<size_t>(columnWidth(column)), ' ');
      EXPECT_EQ(text, wanted) << c.name << ", column " << column;
    }
  }
}

// A null record is valid input: it stands for the empty row, which still needs cells of full
// width.
TEST_F(LayoutTest, NoRecordGivesBlankCells) {
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(tableCellText(column, nullptr), std::string(static_cast<size_t>(columnWidth(column)), ' '));
  }
}

TEST_F(LayoutTest, WideDateColumnsShowTheFullDate) {
  // A column's width is the next column's start minus its own, less one for the separator: 14 - 1
  // - 1 = 12, then 25 - 14 - 1 = 10. Column 3 still starts at 24, so this layout serves only cells
  // 0 and 1.
  columnStarts[1] = 14;  // column 0 is 12 wide
  columnStarts[2] = 25;  // column 1 is 10 wide
  RecordSpec setup;
  setup.start = date(1992, 1, 22);
  setup.end = date(1992, 2, 3);
  ScheduleRecord* record = makeRecord(setup);
  EXPECT_EQ(tableCellText(0, record), "  1992/ 1/22");
  EXPECT_EQ(tableCellText(1, record), "1992/ 2/ 3");
}

TEST_F(LayoutTest, EmptyRowIsBlankCellsAndResetSeparators) {
  // drawRowCells draws from the current cursor position, so the caller chooses the row and must
  // start in column 1.
  cursorTo(1, 11);
  drawRowCells(nullptr);
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(sink.screen.cursorColumn(), 80);  // 79 columns written, nothing cleared after them
  for (int column = 1; column <= 79; ++column) {
    const bool separator = column == 9 || column == 18 || column == 23 || column == 30 || column == 32 ||
                           column == 34 || column == 39;
    EXPECT_EQ(attributeAt(column, 11), separator ? 0 : CellLook) << "column " << column;
  }
}

TEST_F(LayoutTest, RowCellsLandOnTheColumnStarts) {
  RecordSpec setup;
  setup.start = date(1992, 1, 22);
  setup.end = date(1992, 1, 25);
  setup.time = clock(13, 30);
  setup.marked = true;
  setup.option = "o";
  setup.category = "仕事";
  setup.text = "会議の準備";
  ScheduleRecord* record = makeRecord(setup);
  // The filling shows that blanks really overwrite old contents, and the "#" left in column 80
  // that the row stops at 79. The text's five characters take 10 columns, hence the 30 blanks
  // after it.
  writeAt(1, 12, std::string(80, '#'));
  cursorTo(1, 12);
  drawRowCells(record);
  EXPECT_EQ(row(12), "92/ 1/22 92/ 1/25  水  13:30  ! * 仕事 会議の準備" + std::string(30, ' ') + "#");
}

TEST_F(LayoutTest, DrawCellRedrawsOneCellOfTheCursorRow) {
  RecordSpec setup;
  setup.start = date(1992, 1, 22);
  setup.category = "abc";
  ScheduleRecord* record = makeRecord(setup);
  // drawCell has no row parameter: it takes the row from cursorRow and the screen column from the
  // column number, here 35 for column 6.
  cursorRow = 15;
  drawCell(true, 6, record);
  EXPECT_EQ(textAt(35, 15, 4), "abc ");
  for (int column = 35; column <= 38; ++column) EXPECT_EQ(attributeAt(column, 15), CursorCellLook);
  EXPECT_EQ(attributeAt(39, 15), 0);  // nothing beyond the cell
  // The cursor goes back to the first column of the cell and the attribute is reset, so output
  // that follows does not inherit the highlight.
  EXPECT_EQ(sink.screen.cursorColumn(), 35);
  EXPECT_EQ(sink.screen.cursorRow(), 15);
  EXPECT_EQ(sink.screen.currentAttribute(), 0);

  // The same call with false takes the highlight off again, over the full width of the cell
  // including its padding blank.
  drawCell(false, 6, record);
  for (int column = 35; column <= 38; ++column) EXPECT_EQ(attributeAt(column, 15), CellLook);
}

}  // namespace
