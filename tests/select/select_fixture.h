// Shared set-up of the selection tests: a fixed base date and windows, records on the
// program heap in masterList, and the console stream captured into a screen model.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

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
  return encodeDate(DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}
// A month and day that recurs every year.
inline DayNumber yearly(int month, int day) { return date(0, month, day); }

constexpr DayNumber SameAsStart = INT_MIN;

// What a schedule line would give; the keys are resolved against baseDate as the loader does.
struct RecordFields {
  DayNumber start = 0;
  DayNumber end = SameAsStart;
  int16_t weekday = 7;
  TimeOfDay time = -1;
  bool marked = false;
  int16_t slot = 1;
  const char* category = nullptr;  // UTF-8
  const char* text = nullptr;      // UTF-8
};

inline HeapString heapText(const char* utf8) {
  if (utf8 == nullptr) return nullptr;
  std::string sjis = utf8ToSjis(utf8);
  return newHeapString(sjis.data(), sjis.size());
}

// A record built from the fields, not linked into any list.
inline ScheduleRecord* makeRecord(const RecordFields& fields) {
  ScheduleRecord* record = allocateRecord();
  record->startDate = fields.start;
  record->endDate = fields.end == SameAsStart ? fields.start : fields.end;
  record->startKey = resolveDate(record->startDate, baseDate);
  record->endKey = resolveDate(record->endDate, baseDate);
  record->startTime = fields.time;
  record->endTime = -1;
  record->weekday = fields.weekday;
  record->marked = fields.marked;
  record->slot = fields.slot;
  record->category = heapText(fields.category);
  record->text = heapText(fields.text);
  return record;
}

class SelectTest : public ::testing::Test {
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

  // Appends a record to masterList.
  ScheduleRecord* add(const RecordFields& fields) {
    ScheduleRecord* record = makeRecord(fields);
    insertNode(masterList, masterCursor, nullptr, record);
    record->owner = masterCursor;
    return record;
  }

  static std::vector<ScheduleRecord*> view() {
    std::vector<ScheduleRecord*> records;
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) records.push_back(node->record);
    return records;
  }

  static void setKey(char* key, const char* utf8) { copyText(key, utf8ToSjis(utf8).c_str()); }

  CapturingSink sink;
};
