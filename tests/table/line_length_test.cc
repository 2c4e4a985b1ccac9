// Cell edits on a record with a long text: an edit whose record would be written as a line too
// long for the loader (which splits it) is not taken, and what is saved loads back as the same
// single entry; an edit that still fits is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "data/line_format.h"
#include "host/files/reader.h"
#include "support/files.h"
#include "support/scenario.h"
#include "support/session.h"
#include "table/editing.h"
#include "table/table_fixture.h"

namespace {

std::string str(HeapString s) { return s == nullptr ? std::string() : std::string(s); }

// The fields a saved line keeps, as one comparable text (of the text its length and first byte).
std::string fieldsOf(const ScheduleRecord* r) {
  return std::to_string(r->startDate) + "-" + std::to_string(r->endDate) + " " +
         std::to_string(r->startTime) + "-" + std::to_string(r->endTime) + " =" + std::to_string(r->weekday) +
         (r->marked ? " !" : "") + " @" + str(r->category) + " " + str(r->option) + " " +
         std::to_string(textLength(r->text)) + "x" + str(r->text).substr(0, 1);
}

class LineLengthTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    sink.screen = ScreenModel();
    fileSlots[1].name = "a.dat";
    currentSlot = 1;
  }

  void TearDown() override {
    setKeySource(nullptr);
    TableTest::TearDown();
  }

  // The records that the saved bytes of slot 1 load back as, read by the file loader.
  std::vector<std::string> savedAndLoadedBack() {
    std::string bytes;
    for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
      bytes += scheduleLineText(recordOf(node), 1);
    }
    const std::string path = ::testing::TempDir() + "line_length_test.dat";
    writeFile(path, bytes);
    MasterNode* lastBefore = masterList.last;
    LineReader reader;
    openLineReader(reader, path);
    while (!readerAtEnd(reader)) {
      size_t length = 0;
      const char* line = readerNextLine(reader, length);
      loadScheduleLine(line, length, baseDate, 1);
    }
    readerFinish(reader);
    std::vector<std::string> loaded;
    for (MasterNode* node = lastBefore->next; node != nullptr; node = node->next) {
      // A line with no text is dropped by the next save: it counts as lost.
      if (textLength(recordOf(node)->text) > 0) loaded.push_back(fieldsOf(recordOf(node)));
    }
    return loaded;
  }

  ScriptedKeys keys{""};
};

TEST_F(LineLengthTest, AnEditThatWouldSplitTheSavedLineIsNotTaken) {
  // The text's record is written "25 " + text: one line of 3 + textBytes bytes, where the
  // loader reads 1023 at most.
  struct Case {
    const char* what;
    int column;
    size_t textBytes;
    uint8_t opening;   // the key that opens the cell's editor
    std::string keys;  // the keys typed after it
    bool taken;
    DayNumber start = monthly(25);  // 0: no date, and no "25 " in front of the text
  };
  const std::vector<Case> cases = {
      {"category of 10 bytes (+12)", CategoryColumn, 1010, 'a', "bcdefghij\r", false},
      {"category of 3 bytes (+5)", CategoryColumn, 1010, 'a', "bc\r", true},
      {"option of 11 bytes (+12)", OptionColumn, 1010, '?', "1234567890\r", false},
      {"option of 5 bytes (+6)", OptionColumn, 1010, '?', "1234\r", true},
      {"start and end time (+18)", TimeColumn, 1010, '1', "0:11:12-13:14:15\r", false},
      {"start time (+3)", TimeColumn, 1010, '1', "0\r", true},
      {"mark (+2) over the limit", MarkColumn, 1019, ' ', "", false},
      {"mark (+2) up to the limit", MarkColumn, 1018, ' ', "", true},
      // The end date stays 25, now of the start date's month: "1992/1/22-25 " is written.
      {"start date making a range (+10)", StartDateColumn, 1011, '1', "992/1/22\r\r", false},
      {"start date making a range (+10) up to the limit", StartDateColumn, 1010, '1', "992/1/22\r\r", true},
      {"weekday in place of the date (+0)", WeekdayColumn, 1020, '3', "\r\r", true},
      {"weekday on a record without a date (+3)", WeekdayColumn, 1021, '3', "\r\r", false, 0},
      {"weekday on a record without a date (+3) up to the limit", WeekdayColumn, 1017, '3', "\r\r", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string text(c.textBytes, 'z');
    RecordSpec setup;
    setup.start = c.start;
    setup.text = text.c_str();
    ScheduleRecord* record = addToView(setup);
    initTable(&viewList, 11, 24);
    cursorRow = tableTop;
    cursorColumn = c.column;
    redrawTable();
    const std::string before = fieldsOf(record);
    const std::string savedBefore = scheduleLineText(record, 1);

    keys = ScriptedKeys(c.keys + "\x1b\x1b");
    setKeySource(&keys);
    lastKey = KeyEvent{c.opening, 0};
    editCell(record, c.column);

    if (c.taken) {
      EXPECT_NE(fieldsOf(record), before);
    } else {
      EXPECT_EQ(fieldsOf(record), before);
      EXPECT_EQ(scheduleLineText(record, 1), savedBefore);
    }
    // Whatever the edit did, the saved file loads back as this one record.
    EXPECT_LE(scheduleLineText(record, 1).size(), LongestLine + 2);
    EXPECT_EQ(savedAndLoadedBack(), std::vector<std::string>{fieldsOf(record)});
    TearDown();
  }
}

// A session that ends inside the edit (the end of key input) takes the edit as Return would:
// the same check holds for what goes to the recovery file.
TEST(LineLengthAtExit, TheRecoveryFileHoldsOnlyAnEditThatFits) {
  const std::string text(1010, 'z');
  struct Case {
    const char* what;
    std::string typed;  // into the category cell, the edit left open
    std::string saved;  // the line in the recovery file
  };
  const Case cases[] = {
      {"category of 10 bytes", "abcdefghij", "0000/00/25 " + text + "\r\n"},
      {"category of 3 bytes", "abc", "25 @abc " + text + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string keys;
    for (int i = 0; i < CategoryColumn; ++i) keys += Keys::tab;
    SessionSpec setup = programSpec(keys + c.typed);
    setup.files["SDB.ENV"] = "*\r\n*\r\n*\r\n*\r\n";
    setup.files["sked.dat"] = "25 " + text + "\r\n";
    setup.arguments = {"sked.dat", "-D30"};
    SessionResult run = runProgram(setup);
    EXPECT_TRUE(run.keysRanOut);
    EXPECT_EQ(run.file("sked.dat.save"), c.saved) << run.messages;
  }
}

}  // namespace
