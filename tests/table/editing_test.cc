// The editing commands on a table set up by hand: insertion and deletion keep rowNodes, the
// lists and the screen in step; heap strings are replaced with blocks of the right size.
#include "table/editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "support/session.h"
#include "table/table_fixture.h"

namespace {

class EditingTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    sink.screen = ScreenModel();
    screenAttributes[CellAttribute] = 6;
    screenAttributes[CursorCellAttribute] = 0x10;
    fileSlots[1].name = "a.dat";
    fileSlots[2].name = "b.dat";
    currentSlot = 1;
  }

  void TearDown() override {
    setKeySource(nullptr);
    TableTest::TearDown();
  }

  // count numbered records shown from the first one, the cursor on row 11, column 0.
  void showTable(int count) {
    addNumberedRecords(count);
    initTable(&viewList, 11, 24);
    cursorRow = tableTop;
    cursorColumn = 0;
    redrawTable();
  }

  // Keys for the editors that read them; there must be enough of them.
  void typeKeys(const std::string& bytes) {
    keys = ScriptedKeys(bytes);
    setKeySource(&keys);
  }

  // The table rows by rowNodes: texts, "empty" for the first row without a record, "-" below.
  std::string rowsByNodes() const {
    std::string rows;
    bool emptySeen = false;
    for (int r = tableTop; r <= tableTop + tableSpan; ++r) {
      std::string entry = rowNodes[r] != nullptr ? textOf(rowNodes[r]->record) : emptySeen ? "-" : "empty";
      if (rowNodes[r] == nullptr) emptySeen = true;
      rows += (r > tableTop ? " " : "") + entry;
    }
    return rows;
  }

  // The table rows as the screen shows them, in the same words.
  std::string rowsOnScreen() const {
    std::string rows;
    for (int r = tableTop; r <= tableTop + tableSpan; ++r) {
      std::string text = textAt(40, r, 3);
      std::string entry = text != "   " ? text : attributeAt(1, r) == 0 ? "-" : "empty";
      rows += (r > tableTop ? " " : "") + entry;
    }
    return rows;
  }

  static std::string textOf(const ScheduleRecord* record) {
    return record->text != nullptr ? std::string(record->text) : std::string("?");
  }

  template <typename Node>
  static std::string texts(const NodeList<Node>& list) {
    std::string out;
    for (Node* node = list.first; node != nullptr; node = node->next) {
      out += (node != list.first ? " " : "") + textOf(recordOf(node));
    }
    return out;
  }

  // Every shown record's owner is its masterList node, and both lists link both ways.
  void expectListsConsistent() const {
    const auto expectLinked = [](const auto& list) {
      decltype(list.first) previous = nullptr;
      for (auto* node = list.first; node != nullptr; node = node->next) {
        EXPECT_EQ(node->prev, previous);
        previous = node;
      }
      EXPECT_EQ(list.last, previous);
    };
    expectLinked(viewList);
    expectLinked(masterList);
    expectLinked(deletedList);
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) {
      ASSERT_NE(ownerOf(recordOf(node)), nullptr);
      EXPECT_EQ(recordOf(ownerOf(recordOf(node))), recordOf(node));
    }
  }

  ScriptedKeys keys{""};
};

TEST_F(EditingTest, InsertAndDeleteKeepRowsListsAndScreenInStep) {
  struct Case {
    const char* what;
    int records;
    int scroll;   // rows scrolled forward before the command
    int row;      // cursor row
    bool insert;  // insert a record with the text "new", else delete
    const char* rows;
    const char* master;
  };
  const std::vector<Case> cases = {
      {"insert in the middle", 3, 0, 12, true, "r01 new r02 r03 empty - - - - - - - - -", "r01 new r02 r03"},
      {"insert on the empty row", 3, 0, 14, true, "r01 r02 r03 new empty - - - - - - - - -",
       "r01 r02 r03 new"},
      {"insert on the last row", 15, 0, 24, true, "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 new",
       "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 new r14 r15"},
      {"delete on the first row", 3, 0, 11, false, "r02 r03 empty - - - - - - - - - - -", "r02 r03"},
      {"delete on the last record", 3, 0, 13, false, "r01 r02 empty - - - - - - - - - - -", "r01 r02"},
      {"delete brings the next record in", 16, 0, 24, false,
       "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 r15",
       "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 r15 r16"},
      {"delete brings the empty row in", 14, 0, 24, false,
       "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 empty",
       "r01 r02 r03 r04 r05 r06 r07 r08 r09 r10 r11 r12 r13"},
      {"delete on a scrolled window", 18, 3, 11, false,
       "r05 r06 r07 r08 r09 r10 r11 r12 r13 r14 r15 r16 r17 r18",
       "r01 r02 r03 r05 r06 r07 r08 r09 r10 r11 r12 r13 r14 r15 r16 r17 r18"},
      {"insert on a scrolled window", 18, 3, 11, true,
       "new r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 r14 r15 r16",
       "r01 r02 r03 new r04 r05 r06 r07 r08 r09 r10 r11 r12 r13 r14 r15 r16 r17 r18"},
  };
  for (const Case& c : cases) {
    SetUp();
    showTable(c.records);
    scrollTable(c.scroll);
    cursorRow = static_cast<int16_t>(c.row);
    if (c.insert) {
      RecordSpec fields;
      fields.text = "new";
      insertAtCursor(makeRecord(fields));
    } else {
      deleteAtCursor();
    }
    EXPECT_EQ(rowsByNodes(), c.rows) << c.what;
    EXPECT_EQ(rowsOnScreen(), c.rows) << c.what;
    EXPECT_EQ(texts(masterList), c.master) << c.what;
    EXPECT_EQ(texts(viewList), c.master) << c.what;  // every record is shown here
    EXPECT_EQ(cursorRow, c.row) << c.what;
    EXPECT_EQ(attributeAt(1, c.row), 0x10) << c.what;  // the cursor cell is highlighted
    expectListsConsistent();
    EXPECT_TRUE(fileSlots[1].modified) << c.what;
    TearDown();
  }
}

TEST_F(EditingTest, DeleteMovesTheRecordToTheEndOfDeletedList) {
  showTable(2);
  RecordSpec fields;
  fields.slot = 2;
  fields.text = "other";
  ScheduleRecord* other = addToView(fields);
  redrawTable();
  deleteAtCursor();  // r01 of slot 1
  cursorRow = 12;
  deleteAtCursor();  // other of slot 2
  EXPECT_EQ(texts(deletedList), "r01 other");
  EXPECT_EQ(deletedList.last->record, other);
  EXPECT_EQ(ownerOf(other), nullptr);
  EXPECT_EQ(texts(masterList), "r02");
  EXPECT_TRUE(fileSlots[1].modified);
  EXPECT_TRUE(fileSlots[2].modified);
  EXPECT_FALSE(fileSlots[0].modified);
  expectListsConsistent();

  // Nothing happens on the empty row.
  const std::string screen = sink.screen.rowText(12);
  deleteAtCursor();
  EXPECT_EQ(texts(deletedList), "r01 other");
  EXPECT_EQ(sink.screen.rowText(12), screen);
}

TEST_F(EditingTest, DeleteAndPasteGiveBackEveryNodeBlock) {
  showTable(3);
  const int64_t used = heapUsedBytes();
  typeKeys(std::string("\x07\x18\x0a") + "\x1b");  // ^G, ^X, ^J, ESC
  tableKeyLoop();
  EXPECT_EQ(texts(viewList), "r02 r01 r03");
  EXPECT_EQ(texts(masterList), "r02 r01 r03");
  EXPECT_EQ(deletedList.first, nullptr);
  EXPECT_EQ(heapUsedBytes(), used);
  expectListsConsistent();
}

TEST_F(EditingTest, HeapStringCellsGetBlocksOfTheirLengthOrNone) {
  struct Case {
    const char* what;
    const char* initial;  // nullptr: absent
    uint8_t opening;
    std::string keys;
    const char* result;  // nullptr: absent
    int64_t heapChange;
  };
  const std::vector<Case> cases = {
      {"a letter in front", "meeting", 'x', "\r", "xmeeting", 1},
      {"emptied", "meeting", Return, std::string(7, '\x07') + "\r", nullptr, -8},
      {"ESC", "meeting", 'x', "\x1b", "meeting", 0},
      {"typed into an absent text", nullptr, 'a', "\r", "a", 2},
      {"Return on an absent text", nullptr, Return, "\r", nullptr, 0},
      {"an empty text becomes absent", "", Return, "\r", nullptr, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    HeapString field = heapText(c.initial);
    HeapString before = field;
    const int64_t used = heapUsedBytes();
    typeKeys(c.keys);
    lastKey = KeyEvent{c.opening, 0};
    editHeapStringCell(40, 11, field, 40, 800, noLegends, noReference);
    if (c.result == nullptr) {
      EXPECT_EQ(field, nullptr) << c.what;
    } else {
      ASSERT_NE(field, nullptr) << c.what;
      EXPECT_STREQ(field, c.result) << c.what;
    }
    if (c.keys == "\x1b") {
      EXPECT_EQ(field, before) << c.what;  // the very same block
    }
    EXPECT_EQ(heapUsedBytes() - used, c.heapChange) << c.what;
    freeHeapString(field);  // checked against the size the block was allocated with
    TearDown();
  }
}

}  // namespace
