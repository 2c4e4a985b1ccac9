// Shared set-up of the table tests: a fixed base date, records on the program heap in
// masterList and viewList, and the console stream captured into a screen model.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/records.h"
#include "data/state.h"
#include "host/console_out.h"
#include "host/encoding.h"
#include "host/heap.h"
#include "host/screen_model.h"
#include "select/state.h"
#include "shell/state.h"
#include "table/cursor.h"
#include "table/layout.h"
#include "table/state.h"

// Keeps the console bytes and feeds them to a screen model.
struct TableSink : ConsoleSink {
  ScreenModel screen;
  std::string bytes;
  void send(const char* data, size_t count) override {
    bytes.append(data, count);
    screen.feed(data, count);
  }
};

inline DayNumber date(int year, int month, int day) {
  return encodeDate(DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}
// A month and day that recurs every year.
inline DayNumber yearly(int month, int day) { return date(0, month, day); }
// A day of the month that recurs every month.
inline DayNumber monthly(int day) { return day; }

inline TimeOfDay clock(int hours, int minutes, int seconds = 0) { return hours * 3600 + minutes * 60 + seconds; }

constexpr DayNumber SameAsStart = INT_MIN;

// What a schedule line would give; the keys are resolved against baseDate as the loader does.
struct RecordSpec {
  DayNumber start = 0;
  DayNumber end = SameAsStart;
  int16_t weekday = 7;
  TimeOfDay time = -1;
  TimeOfDay endTime = -1;
  bool marked = false;
  int16_t slot = 1;
  const char* category = nullptr;  // UTF-8
  const char* option = nullptr;    // UTF-8; "" gives an empty heap string, not an absent one
  const char* text = nullptr;      // UTF-8
};

inline HeapString heapText(const char* utf8) {
  if (utf8 == nullptr) return nullptr;
  std::string bytes = utf8ToSjis(utf8);
  return newHeapString(bytes.data(), bytes.size());
}

// A record built from setup, not linked into any list.
inline ScheduleRecord* makeRecord(const RecordSpec& setup) {
  ScheduleRecord* record = allocateRecord();
  record->startDate = setup.start;
  record->endDate = setup.end == SameAsStart ? setup.start : setup.end;
  record->startKey = resolveDate(record->startDate, baseDate);
  record->endKey = resolveDate(record->endDate, baseDate);
  record->startTime = setup.time;
  record->endTime = setup.endTime;
  record->weekday = setup.weekday;
  record->marked = setup.marked;
  record->slot = setup.slot;
  record->category = heapText(setup.category);
  record->option = heapText(setup.option);
  record->text = heapText(setup.text);
  return record;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapReleaseAll();
    heapSetBudget(DefaultHeapBudget);
    resetDataState();
    resetShellState();
    resetSelectState();
    resetTableState();
    resetCalendarState();
    resetConsoleOutput();
    installFastConsole();
    setConsoleSink(&sink);
    baseDate = date(1992, 1, 22);
    dateWindow = DateWindow{baseDate, baseDate + 10};
    weekdayWindow = WeekdayWindow{3, 5};
  }

  void TearDown() override {
    setConsoleSink(nullptr);
    resetConsoleOutput();
    resetDataState();
    resetTableState();
    heapReleaseAll();
  }

  // Appends a record to masterList only (as the loader does).
  ScheduleRecord* addToMaster(const RecordSpec& setup) {
    ScheduleRecord* record = makeRecord(setup);
    insertNode(masterList, masterCursor, nullptr, record);
    record->owner = masterCursor;
    return record;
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
    return sjisToUtf8(sink.screen.rowBytes(r).substr(static_cast<size_t>(column - 1), static_cast<size_t>(width)));
  }

  uint16_t attributeAt(int column, int r) const { return sink.screen.cell(column, r).attribute; }

  TableSink sink;
};
