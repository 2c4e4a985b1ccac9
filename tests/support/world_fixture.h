// The program state most screen tests start from: a fixed base date and windows, records built
// on the program heap and put into masterList, and the console stream captured into a screen
// model. The select and table fixtures build on it.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "host/base/heap.h"
#include "host/terminal/console_out.h"
#include "host/terminal/screen_model.h"
#include "select/state.h"

// Keeps the console bytes and feeds them to a screen model.
struct CapturingSink : ConsoleSink {
  ScreenModel screen;
  std::string bytes;
  void send(const char* data, size_t count) override {
    bytes.append(data, count);
    screen.feed(data, count);
  }
};

inline DayNumber date(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}
// A month and day that recurs every year.
inline DayNumber yearly(int month, int day) { return date(0, month, day); }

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

// Empty data, shell and select state on a released heap, the console captured, base date
// 1992/01/22 with the windows of a demo session; the data and heap released again at the end.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapReleaseAll();
    resetDataState();
    resetShellState();
    resetSelectState();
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
    heapReleaseAll();
  }

  // Appends a record to masterList only (as the loader does).
  ScheduleRecord* addToMaster(const RecordSpec& setup) {
    ScheduleRecord* record = makeRecord(setup);
    linkMaster(record, nullptr);
    return record;
  }

  CapturingSink sink;
};
