// The table window over viewList: redrawing, the cursor moves, paging and scrolling, the
// status lines, and the line opened above the table.
#include "table/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "table/table_fixture.h"

namespace {

constexpr uint16_t CellLook = 0x10;        // reverse
constexpr uint16_t CursorCellLook = 0x42;  // underline, colour 2

class CursorTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    screenAttributes[CellAttribute] = CellLook;
    screenAttributes[CursorCellAttribute] = CursorCellLook;
  }

  // The table as start-up and the first search leave it.
  void showTable(int records, int16_t lastRow = 24) {
    addNumberedRecords(records);
    initTable(&viewList, 11, lastRow);
    cursorRow = tableTop;
    cursorColumn = 0;
    redrawTable();
  }

  // What each table row holds by rowNodes: the record's text, "empty" for the first nil
  // entry, "-" below it.
  std::vector<std::string> rowsByNodes() const {
    std::vector<std::string> rows;
    bool emptySeen = false;
    for (int r = tableTop; r <= tableTop + tableSpan; ++r) {
      if (rowNodes[r] != nullptr) {
        rows.emplace_back(rowNodes[r]->record->text);
      } else {
        rows.emplace_back(emptySeen ? "-" : "empty");
        emptySeen = true;
      }
    }
    return rows;
  }

  // What each table row shows on the screen: the text column, "empty" for a row of blank
  // cells, "-" for a blank line.
  std::vector<std::string> rowsOnScreen() const {
    std::vector<std::string> rows;
    for (int r = tableTop; r <= tableTop + tableSpan; ++r) {
      std::string text = textAt(40, r, 3);
      if (text != "   ") {
        rows.push_back(text);
      } else {
        rows.emplace_back(attributeAt(1, r) == 0 ? "-" : "empty");
      }
    }
    return rows;
  }

  // Checks rowNodes and the screen against the expected rows, and the rowNodes invariant:
  // consecutive nodes from the top, then at most the empty row and nil entries.
  void expectRows(const std::vector<std::string>& expected) {
    EXPECT_EQ(rowsByNodes(), expected);
    EXPECT_EQ(rowsOnScreen(), expected);
    for (int r = tableTop; r < tableTop + tableSpan; ++r) {
      if (rowNodes[r] != nullptr) {
        EXPECT_EQ(rowNodes[r + 1], rowNodes[r]->next) << "row " << r;
      } else {
        EXPECT_EQ(rowNodes[r + 1], nullptr) << "row " << r;
      }
    }
  }

  static std::vector<std::string> records(int from, int to) {
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i) rows.push_back((i < 10 ? "r0" : "r") + std::to_string(i));
    return rows;
  }

  static std::vector<std::string> then(std::vector<std::string> rows, const std::string& what,
                                       int count = 1) {
    for (int i = 0; i < count; ++i) rows.push_back(what);
    return rows;
  }

  void press(uint8_t key, int times = 1) {
    for (int i = 0; i < times; ++i) moveCursor(key);
  }
};

TEST_F(CursorTest, InitTableErasesItsRows) {
  for (int r = 10; r <= 25; ++r) writeAt(1, r, "old");
  addNumberedRecords(1);
  rowNodes[12] = viewList.first;
  initTable(&viewList, 11, 24);
  EXPECT_EQ(tableTop, 11);
  EXPECT_EQ(tableSpan, 13);
  EXPECT_EQ(shownList, &viewList);
  EXPECT_EQ(row(10), "old");
  for (int r = 11; r <= 24; ++r) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(row(25), "old");
  EXPECT_EQ(rowNodes[12], nullptr);
}

TEST_F(CursorTest, PagingTwentyRecordsOverFourteenRows) {
  showTable(20);
  expectRows(records(1, 14));

  press(CtrlC);
  expectRows(then(then(records(15, 20), "empty"), "-", 7));
  EXPECT_EQ(cursorRow, 11);

  press(CtrlC);
  expectRows(then(then({}, "empty"), "-", 13));
  EXPECT_EQ(cursorRow, 11);

  press(CtrlC);
  expectRows(then(then({}, "empty"), "-", 13));

  press(CtrlR);
  expectRows(records(7, 20));
  EXPECT_EQ(cursorRow, 11);

  press(CtrlR);
  expectRows(records(1, 14));
}

TEST_F(CursorTest, PageUpWithTheFirstRecordOnTopKeepsTheCursorRow) {
  showTable(20);
  press(CtrlX, 4);
  press(CtrlR);
  EXPECT_EQ(cursorRow, 15);
  expectRows(records(1, 14));
}

TEST_F(CursorTest, DownOnTheLastRowScrollsOneRow) {
  showTable(20);
  press(CtrlX, 13);
  EXPECT_EQ(cursorRow, 24);
  expectRows(records(1, 14));

  press(CtrlX);
  EXPECT_EQ(cursorRow, 24);
  expectRows(records(2, 15));

  // At the end of the list the empty row comes into view, and the cursor goes no further.
  press(CtrlX, 5);
  expectRows(records(7, 20));
  press(CtrlX);
  expectRows(then(records(8, 20), "empty"));
  EXPECT_EQ(cursorRow, 24);
  EXPECT_EQ(rowNodes[cursorRow], nullptr);
  press(CtrlX);
  expectRows(then(records(8, 20), "empty"));
  EXPECT_EQ(cursorRow, 24);
}

TEST_F(CursorTest, UpOnTheTopRowScrollsBack) {
  showTable(20);
  press(CtrlC);  // records 15 to 20, the empty row, blank lines
  press(CtrlE);
  EXPECT_EQ(cursorRow, 11);
  expectRows(then(then(records(14, 20), "empty"), "-", 6));
  // The line pushed below the table is gone.
  EXPECT_EQ(row(25), "");

  // From a page that shows only the empty row, up brings the last record back.
  press(CtrlC, 2);
  press(CtrlE);
  expectRows(then(then(records(20, 20), "empty"), "-", 12));
}

TEST_F(CursorTest, UpOnTheFirstRecordDoesNothing) {
  showTable(3);
  press(CtrlE);
  EXPECT_EQ(cursorRow, 11);
  expectRows(then(then(records(1, 3), "empty"), "-", 10));
}

TEST_F(CursorTest, EmptyListKeepsTheCursorOnTheEmptyRow) {
  showTable(0);
  expectRows(then(then({}, "empty"), "-", 13));
  for (uint8_t key : {CtrlE, CtrlX, CtrlR, CtrlC}) {
    press(key);
    EXPECT_EQ(cursorRow, 11) << int(key);
  }
  press(CtrlD, 3);
  EXPECT_EQ(cursorColumn, 3);
  press(CtrlS);
  EXPECT_EQ(cursorColumn, 2);
  expectRows(then(then({}, "empty"), "-", 13));
}

TEST_F(CursorTest, HorizontalMovesStopAtTheEdgesAndVerticalMovesKeepTheColumn) {
  showTable(3);
  press(CtrlS);
  EXPECT_EQ(cursorColumn, 0);
  press(CtrlD, 9);
  EXPECT_EQ(cursorColumn, 7);
  press(CtrlX, 2);
  EXPECT_EQ(cursorColumn, 7);
  EXPECT_EQ(cursorRow, 13);
}

TEST_F(CursorTest, MovingHighlightsOnlyTheNewCell) {
  showTable(3);
  highlightCell(true);
  EXPECT_EQ(attributeAt(1, 11), CursorCellLook);
  press(CtrlX);
  EXPECT_EQ(attributeAt(1, 11), CellLook);
  EXPECT_EQ(attributeAt(1, 12), CursorCellLook);
  press(CtrlD);
  EXPECT_EQ(attributeAt(1, 12), CellLook);
  for (int column = 10; column <= 17; ++column) EXPECT_EQ(attributeAt(column, 12), CursorCellLook);
  EXPECT_EQ(attributeAt(18, 12), 0);
}

TEST_F(CursorTest, TabAndBackTabInReadingOrder) {
  showTable(2);
  cursorColumn = 6;
  nextCell();
  EXPECT_EQ(cursorColumn, 7);
  nextCell();  // from column 7 to column 0 of the next row
  EXPECT_EQ(cursorColumn, 0);
  EXPECT_EQ(cursorRow, 12);
  previousCell();  // back to column 7 of the row above
  EXPECT_EQ(cursorColumn, 7);
  EXPECT_EQ(cursorRow, 11);

  cursorColumn = 0;
  previousCell();  // on the first record the cursor stays on its row
  EXPECT_EQ(cursorColumn, 7);
  EXPECT_EQ(cursorRow, 11);

  press(CtrlX, 2);  // the empty row
  EXPECT_EQ(cursorRow, 13);
  nextCell();
  EXPECT_EQ(cursorColumn, 0);
  EXPECT_EQ(cursorRow, 13);
}

TEST_F(CursorTest, ParkCursorRemembersTheCellColumn) {
  showTable(1);
  cursorColumn = 7;
  cursorRow = 12;
  parkCursor();
  EXPECT_EQ(cellX, 40);
  EXPECT_EQ(sink.screen.cursorColumn(), 40);
  EXPECT_EQ(sink.screen.cursorRow(), 12);
}

// The heap so that `used` bytes are in use out of `atStart` free at start.
void setHeapUse(int64_t atStart, int64_t used) {
  freeMemoryAtStart = static_cast<int32_t>(atStart);
  heapSetBudget(heapUsedBytes() + atStart - used);
}

TEST_F(CursorTest, MemoryUseLine) {
  struct Case {
    int64_t atStart;
    int64_t used;
    const char* line;
  };
  const Case cases[] = {
      {400000, 12345, "     12345  03.08%"},
      {400000, 0, "         0  00.00%"},
      {1000, 999, "       999  99.90%"},
      // A heap larger than 32 bits' worth of hundredths still gives the right share.
      {200000000, 100000000, " 100000000  50.00%"},
      {0, 0, "         0  00.00%"},
  };
  memoryDisplay = true;
  for (const Case& c : cases) {
    writeAt(55, 1, std::string(26, '#'));
    setHeapUse(c.atStart, c.used);
    showMemoryUse();
    EXPECT_EQ(row(1), std::string(54, ' ') + c.line) << c.atStart << " " << c.used;
  }
  memoryDisplay = false;
  writeAt(55, 1, "kept" + std::string(22, ' '));
  showMemoryUse();
  EXPECT_EQ(row(1), std::string(54, ' ') + "kept");
}

TEST_F(CursorTest, SlotNameLine) {
  showTable(2);
  fileSlots[1].name = "/home/user/schedules/work.dat";  // 29 characters
  fileSlots[2].name = "B.DAT";
  viewList.first->next->record->slot = 2;
  currentSlot = 1;
  cursorColumn = 3;

  showSlotName(SlotNameForm::Current);
  EXPECT_EQ(textAt(55, 9, 26), "/home/user/schedules/wor  ");
  EXPECT_EQ(sink.screen.cursorColumn(), 24);  // parked on the current cell
  EXPECT_EQ(sink.screen.cursorRow(), 11);

  cursorRow = 12;
  showSlotName(SlotNameForm::CursorRecord);
  EXPECT_EQ(textAt(55, 9, 24), "B.DAT" + std::string(19, ' '));

  // On the empty row the line keeps what it showed.
  cursorRow = 13;
  showSlotName(SlotNameForm::CursorRecord);
  EXPECT_EQ(textAt(55, 9, 24), "B.DAT" + std::string(19, ' '));
  EXPECT_EQ(sink.screen.cursorRow(), 13);
}

TEST_F(CursorTest, LineAboveTheTableOpensAndCloses) {
  drawTableHeader();
  showTable(14);
  const std::string header = row(10);
  openLineAboveTable(1);
  EXPECT_EQ(row(11), header);
  EXPECT_EQ(textAt(40, 12, 3), "r01");
  writeAt(1, 10, "Option = ");
  closeLineAboveTable(1);
  EXPECT_EQ(row(10), header);
  expectRows(records(1, 14));
}

TEST_F(CursorTest, ClosingTheLineRepairsTheEmptyRowAtTheBottom) {
  showTable(13);  // the empty row is the last table row
  openLineAboveTable(1);
  closeLineAboveTable(1);
  expectRows(then(records(1, 13), "empty"));
}

TEST_F(CursorTest, RedrawBottomRowsStartsAtTheLastRecord) {
  showTable(5);
  for (int r = 11; r <= 24; ++r) writeAt(1, r, std::string(79, '#'));
  redrawBottomRows(20);
  // Rows 15 (the last record) down are drawn again; rows above it are left alone.
  EXPECT_EQ(row(14), std::string(79, '#'));
  EXPECT_EQ(textAt(40, 15, 3), "r05");
  EXPECT_EQ(rowsOnScreen()[5], "empty");
  for (int r = 17; r <= 24; ++r) EXPECT_EQ(row(r), "") << r;
}

TEST_F(CursorTest, TwentyLineModeHasNineRows) {
  showTable(20, 19);
  EXPECT_EQ(tableSpan, 8);
  expectRows(records(1, 9));
  press(CtrlC);
  expectRows(records(10, 18));
  press(CtrlC);
  expectRows(then(then(records(19, 20), "empty"), "-", 6));
  press(CtrlC);
  expectRows(then(then({}, "empty"), "-", 8));
  press(CtrlR);
  expectRows(records(12, 20));
  press(CtrlX, 8);
  press(CtrlX);
  expectRows(then(records(13, 20), "empty"));
  EXPECT_EQ(cursorRow, 19);
  EXPECT_EQ(row(20), "");
}

}  // namespace
