// The sort of viewList: its keys, its order of equal keys, and a differential test of the fast
// ordering against a plain transcription of the exchange procedure.
#include <random>

#include "select/search.h"
#include "select_fixture.h"

namespace {

class SortTest : public SelectTest {
 protected:
  // Runs the search and the sort as the main loop does.
  void searchAndSort() {
    runSearch();
    sortView();
  }
};

TEST_F(SortTest, SortsBeforeComparesDateThenWeekdayThenTime) {
  struct Case {
    DayNumber dayA;
    int16_t weekdayA;
    TimeOfDay timeA;
    DayNumber dayB;
    int16_t weekdayB;
    TimeOfDay timeB;
    bool before;
  };
  const Case cases[] = {
      {10, 7, 9999, 11, 0, 0, true}, {11, 0, 0, 10, 7, 9999, false}, {10, 2, 9999, 10, 7, 0, true},
      {10, 7, 0, 10, 2, 0, false},   {10, 7, -1, 10, 7, 0, true},    {10, 7, 0, 10, 7, -1, false},
      {10, 7, 5, 10, 7, 5, false},   {-3, 7, 5, 2, 7, 5, true},
  };
  for (const Case& c : cases) {
    ScheduleRecord a{};
    ScheduleRecord b{};
    a.startKey = c.dayA, a.weekday = c.weekdayA, a.startTime = c.timeA;
    b.startKey = c.dayB, b.weekday = c.weekdayB, b.startTime = c.timeB;
    EXPECT_EQ(sortsBefore(&a, &b), c.before) << c.dayA << "/" << c.weekdayA << "/" << c.timeA;
  }
}

// X and Y have equal keys, Z a smaller one: the exchange sort gives Z, Y, X.
TEST_F(SortTest, EqualKeysChangePlacesAsTheExchangeGivesThem) {
  ScheduleRecord* x = addToMaster({.start = date(1992, 1, 25), .text = "X"});
  ScheduleRecord* y = addToMaster({.start = date(1992, 1, 25), .text = "Y"});
  ScheduleRecord* z = addToMaster({.start = date(1992, 1, 23), .text = "Z"});
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{z, y, x}));
}

// On one day: a weekday before none, and without a weekday no time before 09:00.
TEST_F(SortTest, DayOrderWeekdayThenUntimedThenTimed) {
  weekdayWindow = WeekdayWindow{2, 5};
  ScheduleRecord* nine = addToMaster({.start = date(1992, 1, 25), .time = 9 * 3600});
  ScheduleRecord* untimed = addToMaster({.start = date(1992, 1, 25)});
  ScheduleRecord* tuesday = addToMaster({.start = date(1992, 1, 25), .weekday = 2, .time = 10 * 3600});
  ScheduleRecord* earlier = addToMaster({.start = date(1992, 1, 24), .time = 23 * 3600});
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{earlier, tuesday, untimed, nine}));
}

// A weekly entry takes the window's first day, before that day's entries without a weekday.
TEST_F(SortTest, WeeklyEntrySortsOnTheWindowStart) {
  ScheduleRecord* later = addToMaster({.start = date(1992, 1, 23)});
  ScheduleRecord* today = addToMaster({.start = date(1992, 1, 22), .time = 8 * 3600});
  ScheduleRecord* weekly = addToMaster({.start = 0, .weekday = 5, .time = 12 * 3600});
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{weekly, today, later}));
  EXPECT_EQ(weekly->startKey, date(1992, 1, 22));
}

// startKey is resolved against the window's start (baseDate when it is open); records the search
// did not select keep theirs.
TEST_F(SortTest, StartKeysAreResolvedAgainstTheWindowStart) {
  ScheduleRecord* monthly = addToMaster({.start = 12});
  ScheduleRecord* yearlyEntry = addToMaster({.start = yearly(2, 14)});
  ScheduleRecord* undated = addToMaster({.start = 0});
  ScheduleRecord* complete = addToMaster({.start = date(1992, 2, 20)});
  ScheduleRecord* outside = addToMaster({.start = 5});
  dateWindow = DateWindow{date(1992, 2, 10), date(1992, 2, 25)};
  outside->startKey = 12345;
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{undated, monthly, yearlyEntry, complete}));
  EXPECT_EQ(monthly->startKey, date(1992, 2, 12));
  EXPECT_EQ(yearlyEntry->startKey, date(1992, 2, 14));
  EXPECT_EQ(undated->startKey, date(1992, 2, 10));
  EXPECT_EQ(complete->startKey, date(1992, 2, 20));
  EXPECT_EQ(outside->startKey, 12345);  // its 1992/03/05 is after the window

  // A recurring window start stands for its next occurrence after baseDate: 1992/02/15.
  dateWindow = DateWindow{15, 0};
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{undated, complete, outside, monthly, yearlyEntry}));
  EXPECT_EQ(undated->startKey, date(1992, 2, 15));
  EXPECT_EQ(outside->startKey, date(1992, 3, 5));
  EXPECT_EQ(monthly->startKey, date(1992, 3, 12));
  EXPECT_EQ(yearlyEntry->startKey, date(1993, 2, 14));

  // An open window start resolves against baseDate.
  dateWindow = DateWindow{0, 0};
  searchAndSort();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{undated, outside, monthly, yearlyEntry, complete}));
  EXPECT_EQ(undated->startKey, baseDate);
  EXPECT_EQ(outside->startKey, date(1992, 2, 5));
  EXPECT_EQ(monthly->startKey, date(1992, 2, 12));
  EXPECT_EQ(yearlyEntry->startKey, date(1992, 2, 14));
}

TEST_F(SortTest, ShowsAndErasesItsMessage) {
  addToMaster({.start = date(1992, 1, 25)});
  runSearch();
  sink.bytes.clear();
  sortView();
  EXPECT_EQ(sink.bytes.find("\x1b[1;55HNow sorting."), 0u);
  EXPECT_EQ(sink.bytes.substr(19), "\x1b[1;55H\x1b[0K");
  EXPECT_EQ(sink.screen.rowText(1), "");
}

// The exchange procedure, written out as it is described, on an array.
void exchangeByTranscription(std::vector<ScheduleRecord*>& records) {
  for (size_t i = 0; i < records.size(); i++)
    for (size_t j = i + 1; j < records.size(); j++)
      if (sortsBefore(records[j], records[i])) std::swap(records[i], records[j]);
}

// Views of many sizes and shapes with few distinct keys, so that equal keys are everywhere; with
// the work on one thread and shared with the helper thread.
TEST(ExchangeSortTest, MatchesTheTranscription) {
  std::mt19937 random(1992);
  std::vector<ScheduleRecord> pool(400);
  int trials = 0;
  for (int size : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 20, 33, 64, 100, 257, 400}) {
    for (int keys : {1, 2, 3, 5, 10, 40, 1000}) {
      for (int shape = 0; shape < 4; shape++) {
        for (int round = 0; round < 6; round++) {
          std::vector<ScheduleRecord*> records(size);
          for (int i = 0; i < size; i++) {
            ScheduleRecord& r = pool[i];
            r = ScheduleRecord{};
            int key = static_cast<int>(random() % keys);
            // Ascending, descending, shuffled, and ascending with a few records out of place.
            if (shape == 0) key = i * keys / (size + 1);
            if (shape == 1) key = (size - i) * keys / (size + 1);
            if (shape == 3 && random() % 8 != 0) key = i * keys / (size + 1);
            // Keys in ascending order of (startKey, weekday, startTime).
            r.startKey = 727219 + key / 6;
            r.weekday = static_cast<int16_t>(key % 6 / 2 == 2 ? 7 : key % 6 / 2);
            r.startTime = key % 2 == 0 ? -1 : 9 * 3600;
            records[i] = &r;
          }
          std::vector<ScheduleRecord*> expected = records;
          exchangeByTranscription(expected);
          for (ParallelSort mode : {ParallelSort::LargeViews, ParallelSort::Always}) {
            ParallelSortSetting setting(mode);
            std::vector<ScheduleRecord*> sorted = records;
            exchangeSort(sorted.data(), size);
            ASSERT_EQ(sorted, expected)
                << "size " << size << ", keys " << keys << ", shape " << shape << ", mode " << int(mode);
          }
          trials++;
        }
      }
    }
  }
  EXPECT_EQ(trials, 17 * 7 * 4 * 6);
}

// Exhaustive over every sequence of up to 7 records with keys 0..3.
TEST(ExchangeSortTest, MatchesTheTranscriptionOnEverySmallView) {
  std::vector<ScheduleRecord> pool(7);
  for (int size = 1; size <= 7; size++) {
    int combinations = 1;
    for (int i = 0; i < size; i++) combinations *= 4;
    for (int code = 0; code < combinations; code++) {
      std::vector<ScheduleRecord*> records(size);
      for (int i = 0, rest = code; i < size; i++, rest /= 4) {
        pool[i] = ScheduleRecord{};
        pool[i].startKey = rest % 4;
        records[i] = &pool[i];
      }
      std::vector<ScheduleRecord*> expected = records;
      exchangeByTranscription(expected);
      exchangeSort(records.data(), size);
      ASSERT_EQ(records, expected) << "size " << size << ", code " << code;
    }
  }
}

// sortView leaves the same order in viewList as the procedure on its nodes.
TEST_F(SortTest, SortViewMatchesTheTranscriptionOnTheList) {
  std::mt19937 random(22);
  for (int i = 0; i < 300; i++) {
    int day = static_cast<int>(random() % 8);
    int16_t weekday = static_cast<int16_t>(random() % 3 == 0 ? random() % 7 : 7);
    TimeOfDay time = random() % 2 == 0 ? -1 : 3600 * static_cast<int>(random() % 3);
    addToMaster({.start = day == 7 ? 0 : date(1992, 1, 22) + day, .weekday = weekday, .time = time});
  }
  dateWindow = DateWindow{0, 0};
  runSearch();
  std::vector<ScheduleRecord*> expected = view();
  for (ScheduleRecord* r : expected) r->startKey = resolveDate(r->startDate, baseDate);
  exchangeByTranscription(expected);
  ListNode* firstNode = viewList.first;
  sortView();
  EXPECT_EQ(view(), expected);
  EXPECT_EQ(viewList.first, firstNode);  // the nodes stay; their records move
}

}  // namespace
