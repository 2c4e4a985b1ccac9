// The exchange sort's result on views large enough for its radix sort, with keys that differ in
// every byte: the start key near both ends of its range, every weekday and times wrapped below 0;
// and on large views of schedule-like keys, with groups of equal keys of many hundred records,
// in every starting order, also through sortView.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "data/records.h"
#include "select/search.h"
#include "select_fixture.h"

namespace {

// The exchange procedure as it is described.
void exchangeByTranscription(std::vector<ScheduleRecord*>& records) {
  for (size_t i = 0; i < records.size(); i++)
    for (size_t j = i + 1; j < records.size(); j++)
      if (sortsBefore(records[j], records[i])) std::swap(records[i], records[j]);
}

TEST(LargeExchangeSortTest, MatchesTheTranscription) {
  const DayNumber days[] = {INT32_MIN, -1, 0, 15, 1200, 727219, 740000, 0x01020304, INT32_MAX};
  const TimeOfDay times[] = {INT32_MIN, -100000, -1, 0, 1, 9 * 3600, 86399, 0x7F000000, INT32_MAX};
  std::mt19937 random(2026);
  for (int size : {600, 2500}) {
    for (int spread : {3, 9}) {  // few keys (long runs of equal ones) or many
      std::vector<ScheduleRecord> pool(size);
      std::vector<ScheduleRecord*> records(size);
      for (int i = 0; i < size; i++) {
        pool[i] = ScheduleRecord{};
        pool[i].startKey = days[random() % spread];
        pool[i].weekday = static_cast<int16_t>(random() % (spread == 3 ? 2 : 8));
        pool[i].startTime = times[random() % spread];
        records[i] = &pool[i];
      }
      std::vector<ScheduleRecord*> expected = records;
      exchangeByTranscription(expected);
      exchangeSort(records.data(), size);
      ASSERT_EQ(records, expected) << "size " << size << ", spread " << spread;
    }
  }
}

// Keys as a schedule has them: days close together, weekdays (negative ones too) or none, no time
// or a few times, hours apart or (fewer seconds apart than there are records) seconds apart; few
// distinct keys give groups of many hundred equal keys.
TEST(LargeExchangeSortTest, ScheduleKeysInEveryOrder) {
  std::mt19937 random(1992);
  enum Shape { Shuffled, Ascending, Descending, NearlyAscending, Blocks };
  for (int size : {300, 1500, 4000}) {
    for (TimeOfDay step : {9 * 3600, 7}) {
      for (int keys : {2, 5, 40, 400}) {
        for (Shape shape : {Shuffled, Ascending, Descending, NearlyAscending, Blocks}) {
          std::vector<ScheduleRecord> pool(size);
          std::vector<int> codes(size);
          for (int& code : codes) code = static_cast<int>(random() % keys);
          if (shape == Ascending || shape == NearlyAscending) std::sort(codes.begin(), codes.end());
          if (shape == Descending) std::sort(codes.rbegin(), codes.rend());
          if (shape == NearlyAscending)
            for (int i = 0; i < size / 20; i++) std::swap(codes[random() % size], codes[random() % size]);
          if (shape == Blocks)  // runs of one key, the runs in no order
            for (int i = 0; i < size; i++) codes[i] = static_cast<int>((i / 97 * 7919) % keys);
          std::vector<ScheduleRecord*> records(size);
          for (int i = 0; i < size; i++) {
            ScheduleRecord& r = pool[i];
            r = ScheduleRecord{};
            const int code = codes[i];
            r.startKey = 740000 + code / 12;
            r.weekday = static_cast<int16_t>(code % 12 / 3 == 3 ? 7 : code % 12 / 3 - 1);
            r.startTime = code % 3 == 0 ? -1 : step * (code % 3);
            records[i] = &r;
          }
          std::vector<ScheduleRecord*> expected = records;
          exchangeByTranscription(expected);
          exchangeSort(records.data(), size);
          ASSERT_EQ(records, expected)
              << "size " << size << ", step " << step << ", keys " << keys << ", shape " << shape;
        }
      }
    }
  }
}

class LargeSortViewTest : public SelectTest {};

// sortView on a large view of dated, monthly, yearly and weekly entries: the start keys resolved
// against the window's start, then the exchange procedure's order on the list.
TEST_F(LargeSortViewTest, MatchesTheTranscriptionOnTheList) {
  std::mt19937 random(2026);
  for (int i = 0; i < 3000; i++) {
    const int kind = static_cast<int>(random() % 4);
    DayNumber start = 0;
    if (kind == 0) start = date(1992, 1, 22) + static_cast<int>(random() % 20);
    if (kind == 1) start = static_cast<DayNumber>(1 + random() % 28);  // a day of every month
    if (kind == 2) start = yearly(1 + static_cast<int>(random() % 3), 1 + static_cast<int>(random() % 28));
    const int16_t weekday = static_cast<int16_t>(kind == 3 || random() % 10 == 0 ? random() % 7 : 7);
    const TimeOfDay time = random() % 2 == 0 ? -1 : 3600 * static_cast<int>(8 + random() % 3);
    addToMaster({.start = start, .weekday = weekday, .time = time});
  }
  for (DateWindow window : {DateWindow{0, 0}, DateWindow{date(1992, 2, 3), 0}, DateWindow{15, 0}}) {
    dateWindow = window;
    runSearch();
    std::vector<ScheduleRecord*> expected = view();
    const DayNumber reference = resolveDate(window.from, baseDate);
    for (ScheduleRecord* r : expected) r->startKey = resolveDate(r->startDate, reference);
    exchangeByTranscription(expected);
    sortView();
    ASSERT_EQ(view(), expected) << "window from " << window.from;
  }
}

}  // namespace
