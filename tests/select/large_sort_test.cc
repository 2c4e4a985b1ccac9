// The exchange sort's result on views large enough for its radix sort, with keys that differ in
// every byte: the start key near both ends of its range, every weekday and times wrapped below 0.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "data/records.h"
#include "select/search.h"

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

}  // namespace
