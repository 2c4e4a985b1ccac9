// Shared set-up of the table tests: the common test world (a fixed base date, records on the
// program heap, the console captured into a screen model) with fresh table and calendar state,
// records in masterList and viewList, and the screen read back by row, text and attribute.
#pragma once
#include <string>

#include "calendar/calendar.h"
#include "support/world_fixture.h"
#include "table/cursor.h"
#include "table/layout.h"
#include "table/state.h"

// A day of the month that recurs every month.
inline DayNumber monthly(int day) { return day; }

inline TimeOfDay clock(int hours, int minutes, int seconds = 0) {
  return hours * 3600 + minutes * 60 + seconds;
}

class TableTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    heapSetBudget(DefaultHeapBudget);
    resetTableState();
    resetCalendarState();
  }

  void TearDown() override {
    WorldTest::TearDown();
    resetTableState();
  }

  // Appends a record to masterList and viewList (as the loader and the search do).
  ScheduleRecord* addToView(const RecordSpec& setup) {
    ScheduleRecord* record = addToMaster(setup);
    insertNode(viewList, viewCursor, nullptr, record);
    return record;
  }

  // count records with the texts r01, r02, ... in both lists.
  void addNumberedRecords(int count) {
    for (int i = 1; i <= count; ++i) {
      std::string text = (i < 10 ? "r0" : "r") + std::to_string(i);
      RecordSpec setup;
      setup.start = date(1992, 1, 22);
      setup.text = text.c_str();
      addToView(setup);
    }
  }

  // A row of the screen as UTF-8, trailing blanks dropped.
  std::string row(int r) const { return sink.screen.rowText(r); }

  // The UTF-8 text of the screen cells from column over width columns.
  std::string textAt(int column, int r, int width) const {
    return sjisToUtf8(
        sink.screen.rowBytes(r).substr(static_cast<size_t>(column - 1), static_cast<size_t>(width)));
  }

  uint16_t attributeAt(int column, int r) const { return sink.screen.cell(column, r).attribute; }
};
