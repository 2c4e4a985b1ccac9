// The exchange sort's result on views large enough for its radix sort, with keys that differ in
// every byte: the start key near both ends of its range, every weekday and times wrapped below 0;
// and on large views of schedule-like keys, with groups of equal keys of many hundred records,
// in every starting order, also through sortView; each with the work on one thread and shared
// with the helper thread. Views on both sides of the size from which a helper takes part come
// out of two threads as out of one.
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

// The sort's settings every test runs under: the default (these views are too small for the
// helper) and the helper for every view.
constexpr ParallelSort Modes[] = {ParallelSort::LargeViews, ParallelSort::Always};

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
      for (ParallelSort mode : Modes) {
        ParallelSortSetting setting(mode);
        std::vector<ScheduleRecord*> sorted = records;
        exchangeSort(sorted.data(), size);
        ASSERT_EQ(sorted, expected) << "size " << size << ", spread " << spread << ", mode " << int(mode);
      }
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
          for (ParallelSort mode : Modes) {
            ParallelSortSetting setting(mode);
            std::vector<ScheduleRecord*> sorted = records;
            exchangeSort(sorted.data(), size);
            ASSERT_EQ(sorted, expected) << "size " << size << ", step " << step << ", keys " << keys
                                        << ", shape " << shape << ", mode " << int(mode);
          }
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
  for (ParallelSort mode : Modes) {
    ParallelSortSetting setting(mode);
    for (DateWindow window : {DateWindow{0, 0}, DateWindow{date(1992, 2, 3), 0}, DateWindow{15, 0}}) {
      dateWindow = window;
      runSearch();
      std::vector<ScheduleRecord*> expected = view();
      const DayNumber reference = resolveDate(window.from, baseDate);
      for (ScheduleRecord* r : expected) r->startKey = resolveDate(r->startDate, reference);
      exchangeByTranscription(expected);
      for (ScheduleRecord* r : expected) r->startKey = 0;  // so that the sort resolves every start
      sortView();
      ASSERT_EQ(view(), expected) << "window from " << window.from << ", mode " << int(mode);
    }
  }
}

// Views too large for the transcription, on both sides of the size from which the helper takes
// part, with few distinct keys (groups of thousands) or many: the order of two threads is the
// order of one, also when the helper is used for every view.
TEST(LargeExchangeSortTest, TwoThreadsGiveTheOrderOfOne) {
  std::mt19937 random(22);
  for (uint32_t size : {SortHelperMinimum - 1, SortHelperMinimum, 3 * SortHelperMinimum + 5}) {
    for (int keys : {3, 60, 5000}) {
      for (int shape = 0; shape < 3; shape++) {  // shuffled, nearly ascending, in runs of one key
        std::vector<ScheduleRecord> pool(size);
        std::vector<ScheduleRecord*> records(size);
        for (uint32_t i = 0; i < size; i++) {
          int code = static_cast<int>(random() % keys);
          if (shape == 1 && random() % 16 != 0) code = static_cast<int>(uint64_t{i} * keys / size);
          if (shape == 2) code = static_cast<int>((i / 301 * 7919) % keys);
          ScheduleRecord& r = pool[i];
          r = ScheduleRecord{};
          r.startKey = 740000 + code / 12;
          r.weekday = static_cast<int16_t>(code % 12 / 3 == 3 ? 7 : code % 12 / 3);
          r.startTime = code % 3 == 0 ? -1 : 3600 * (code % 3);
          records[i] = &r;
        }
        std::vector<ScheduleRecord*> alone = records;
        {
          ParallelSortSetting setting(ParallelSort::Never);
          exchangeSort(alone.data(), static_cast<int32_t>(size));
        }
        ASSERT_TRUE(std::is_sorted(alone.begin(), alone.end(), sortsBefore));
        for (ParallelSort mode : Modes) {
          ParallelSortSetting setting(mode);
          std::vector<ScheduleRecord*> shared = records;
          exchangeSort(shared.data(), static_cast<int32_t>(size));
          ASSERT_EQ(shared, alone) << "size " << size << ", keys " << keys << ", shape " << shape << ", mode "
                                   << int(mode);
        }
      }
    }
  }
}

}  // namespace
