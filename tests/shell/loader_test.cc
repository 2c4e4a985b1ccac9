// The loader with a helper thread making entries against the loader alone: the same entries,
// heap figures, stopping line and exit for large and small files of every kind of line, for
// files that end early with an end mark, for heap budgets that stop loading anywhere in the
// file, for a helper that runs out of memory, and for a heap that leaves huge pages.
#include "shell/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "calendar/calendar.h"
#include "calendar/state.h"
#include "file_set_run.h"
#include "host/base/heap.h"
#include "select/search.h"
#include "select/state.h"

namespace {

// A file of count lines of every kind the reader and the parser know: written dates, ranges,
// recurring dates, times, tag words in any order, Shift-JIS texts, lines over 1,023 bytes, CR
// and 0 bytes inside lines, empty lines, LF without CR, and no line end at the very end.
std::string mixedFile(int count, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const starts[] = {"2026/03/14 ",   "2026/03/14-2026/03/20 ",
                                       "0000/00/15 ",   "0000/12/25 ",
                                       "0000/00/00 ",   "26/3/1 ",
                                       "  2026/01/01 ", "",
                                       "-5 ",           "99999/1/1 "};
  static const char* const times[] = {"", "10:00 ", "09:30-11:00 ", "8:5:7 ", "25:99 ", "10:00- "};
  static const char* const tags[] = {"",      "! ", "=3 ", "@\x89\xef\x8b\x63 ", "?memo ", "! =9 @a ?b @c ",
                                     "=  ! ", "@ "};
  static const char* const texts[] = {"\x92\xe8\x97\xe1\x89\xef", "text", "", "a b  c", "10"};
  std::string file;
  for (int i = 0; i < count; ++i) {
    std::string line = std::string(starts[pick(10)]) + times[pick(6)] + tags[pick(8)] + texts[pick(5)];
    const int odd = pick(200);
    if (odd == 0) line += std::string(1500 + pick(600), 'L');  // split by the line buffer
    if (odd == 1) line.insert(line.size() / 2, 1, '\r');       // a CR inside
    if (odd == 2) line.insert(line.size() / 2, 1, '\0');       // a 0 byte inside
    if (odd == 3) line += std::string(1000 + pick(30), 'x');   // around the longest line
    if (odd == 4) line.clear();                                // an empty line
    file += line + (pick(10) == 0 ? "\n" : "\r\n");
  }
  file.pop_back();  // the last line without its LF
  return file;
}

// Everything the user can see of a load: each entry's fields and texts with their block sizes,
// the heap in use, the exit and its messages. With slowHugePages, the heap maps new chunks only
// and counts every first touch of a huge page as slow; leftHugePages tells whether it then left them.
std::string loadedState(const std::string& bytes, ParallelLoading mode, int64_t budget, int& exitCode,
                        uint32_t helperChunks = UINT32_MAX, bool slowHugePages = false,
                        bool* leftHugePages = nullptr) {
  std::string state;
  parallelLoading = mode;
  helperChunkLimit = helperChunks;
  if (slowHugePages) {
    heapReleaseAll();
    heapUnmapSpareChunks();
    heapSetSlowHugeTouch(0);
  }
  SessionResult run = runFileSet(
      {{"a.dat", bytes}}, {"", "a.dat"},
      [&] {
        for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
          const ScheduleRecord* r = recordOf(node);
          state += std::to_string(r->startKey) + " " + std::to_string(r->endKey) + " " +
                   std::to_string(r->startDate) + " " + std::to_string(r->endDate) + " " +
                   std::to_string(r->startTime) + " " + std::to_string(r->endTime) + " " +
                   std::to_string(r->weekday) + " " + std::to_string(r->marked) + " " +
                   std::to_string(r->slot) + " [" + (r->category ? r->category.get() : "") + "] [" +
                   (r->option ? r->option.get() : "") + "] [" + (r->text ? r->text.get() : "") + "] " +
                   std::to_string(heapBlockSize(r->category)) + " " +
                   std::to_string(heapBlockSize(r->option)) + " " + std::to_string(heapBlockSize(r->text)) +
                   " " + std::to_string(ownerOf(r) == node) + "\n";
        }
        state += "used " + std::to_string(heapUsedBytes()) + "\n";
        if (leftHugePages != nullptr) *leftHugePages = heapHugePagesSlow();
      },
      budget);
  parallelLoading = ParallelLoading::LargeFiles;
  helperChunkLimit = UINT32_MAX;
  heapSetSlowHugeTouch(-1);
  exitCode = run.exitCode;
  std::string messages = run.messages;
  for (size_t at; (at = messages.find(run.directory)) != std::string::npos;)
    messages.replace(at, run.directory.size(), "D");
  return state + messages;
}

// leftHugePages, when given, tells whether every load on the slow road left huge pages.
void expectSameLoads(const std::string& bytes, int64_t budget, bool* leftHugePages = nullptr) {
  int aloneExit = 0;
  const std::string alone = loadedState(bytes, ParallelLoading::LineByLine, budget, aloneExit);
  // One thread making a piece of each block; with a helper as the program chooses and always; a
  // helper that finds no memory for its first entry or runs out of it after a chunk, whose lines
  // the program's thread then makes; and huge pages slow to touch, alone and with a helper, so
  // that both threads' chunks go to ordinary pages.
  const struct {
    ParallelLoading mode;
    uint32_t helperChunks;
    bool slowHugePages;
  } ways[] = {{ParallelLoading::Never, UINT32_MAX, false},
              {ParallelLoading::Always, UINT32_MAX, false},
              {ParallelLoading::LargeFiles, UINT32_MAX, false},
              {ParallelLoading::Always, 0, false},
              {ParallelLoading::Always, 1, false},
              {ParallelLoading::Never, UINT32_MAX, true},
              {ParallelLoading::Always, UINT32_MAX, true}};
  if (leftHugePages != nullptr) *leftHugePages = true;
  for (const auto& way : ways) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(way.mode)) + " chunks " +
                 std::to_string(way.helperChunks) + (way.slowHugePages ? " slow huge pages" : ""));
    int exit = 0;
    bool left = false;
    const std::string helped =
        loadedState(bytes, way.mode, budget, exit, way.helperChunks, way.slowHugePages, &left);
    if (way.slowHugePages && leftHugePages != nullptr) *leftHugePages = *leftHugePages && left;
    EXPECT_EQ(exit, aloneExit);
    ASSERT_EQ(helped, alone);  // one long text: compared whole, reported once
  }
}

}  // namespace

TEST(ParallelLoad, LoadsWhatTheLoaderAloneLoads) {
  // Large enough for a helper on its own account, and crossing several read blocks.
  const std::string big = mixedFile(60000, 1);
  ASSERT_GT(big.size(), 2u << 20);
  bool leftHugePages = false;
  expectSameLoads(big, DefaultHeapBudget, &leftHugePages);
  EXPECT_TRUE(leftHugePages);
  // Small files, helped only when asked to.
  for (unsigned seed = 2; seed < 6; ++seed) expectSameLoads(mixedFile(300, seed), DefaultHeapBudget);
  // An end mark in the second block: the lines after it are not entries.
  std::string marked = big;
  marked.insert((1u << 20) + 12345, 1, '\x1a');
  expectSameLoads(marked, DefaultHeapBudget);
}

TEST(ParallelLoad, StopsAtTheSameLineForAnyBudget) {
  const std::string big = mixedFile(40000, 7);
  std::mt19937 random(3);
  // Budgets that stop loading early, in the middle and near the end of the file.
  for (int64_t budget : {int64_t{600}, int64_t{100000}, int64_t{2000000}, int64_t{3500000}}) {
    SCOPED_TRACE(budget);
    expectSameLoads(big, budget + static_cast<int64_t>(random() % 1000));
  }
  // A small file, split between the two threads in its one block: budgets that stop loading
  // at the first lines, anywhere, and near the last ones, where the most the helper's lines may
  // count no longer fits and the program's thread checks every line itself.
  const std::string small = mixedFile(400, 9);
  for (int64_t budget = 700; budget < 70000; budget += 3000 + static_cast<int64_t>(random() % 4000)) {
    SCOPED_TRACE(budget);
    expectSameLoads(small, budget);
  }
  // Lines whose entries count more than the floor: budgets close enough together that the load
  // also comes to a line with more than the floor free but less than its entry counts.
  std::string longLines;
  for (int i = 0; i < 40; ++i)
    longLines += "2026/03/14 " + std::string(300 + random() % 700, 'a' + i % 26) + "\r\n";
  for (int64_t budget = 700; budget < 12000; budget += 150 + static_cast<int64_t>(random() % 100)) {
    SCOPED_TRACE(budget);
    expectSameLoads(longLines, budget);
  }
}

// The conditions of one search.
struct SearchCase {
  DateWindow days;
  WeekdayWindow weekdays;
  const char* category;
  const char* text;
};

// What a change between the load and the first search is.
enum class AfterLoad { Nothing, TextKeyChanged, WindowChanged, EntryAdded };

// The view of the first search after a load with the given conditions, then the view of the
// same search walking masterList: the record of each view node and the heap in use.
std::pair<std::string, std::string> firstSearchAndWalk(const std::string& bytes, ParallelLoading mode,
                                                       const SearchCase& c, AfterLoad change) {
  auto view = [] {
    std::string out;
    const ListNode* previous = nullptr;
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) {
      out += std::to_string(reinterpret_cast<uintptr_t>(recordOf(node))) + " ";
      if (node->prev.get() != previous) out += "(bad link) ";
      previous = node;
    }
    if (viewList.last != previous || viewCursor != previous) out += "(bad end) ";
    return out + "used " + std::to_string(heapUsedBytes());
  };
  std::string first;
  std::string walked;
  parallelLoading = mode;
  SessionSpec setup;
  setup.files = {{"a.dat", bytes}};
  runSession(setup, [&] {
    resetShellState();
    resetDataState();
    resetSelectState();
    baseDate = encodeDate(DateParts{2026, 3, 10});
    dateWindow = c.days;
    weekdayWindow = c.weekdays;
    std::strcpy(categoryKey, c.category);
    std::strcpy(textKey, c.text);
    fileSlots[1].name = currentDirectory() + "/a.dat";
    beginPreselection();
    loadAllSlots();
    if (change == AfterLoad::TextKeyChanged) std::strcpy(textKey, "a");
    if (change == AfterLoad::WindowChanged) dateWindow.to += 1;
    if (change == AfterLoad::EntryAdded) addEntry("text added");
    runSearch();
    first = view();
    dropPreselection();
    runSearch();
    walked = view();
  });
  parallelLoading = ParallelLoading::LargeFiles;
  return {first, walked};
}

// The first search is made while the file loads; it must select what a walk over the loaded
// list selects, in the same order and with the same heap figures, and it must not be taken
// once the list or the conditions changed after the load.
TEST(PreselectedSearch, FirstSearchSelectsWhatAWalkSelects) {
  const DayNumber base = encodeDate(DateParts{2026, 3, 10});
  const SearchCase cases[] = {
      {{base, base + 10}, {2, 4}, "", ""},  // the start-up window
      {{base, 0}, {0, 6}, "", ""},          // open to the future
      {{0, 0}, {0, 0}, "", ""},             // open at both ends
      {{base - 400, base + 30}, {5, 1}, "", ""},
      {{base, base + 365}, {0, 6}, "\x89\xef", ""},
      {{base - 30, base + 30}, {0, 6}, "", "text"},
      {{base + 5, base}, {3, 3}, "a", "b"},
  };
  const std::string small = mixedFile(3000, 11);
  const std::string big = mixedFile(60000, 12);
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.days.from - base) + ".." + std::to_string(c.days.to - base));
    for (ParallelLoading mode :
         {ParallelLoading::LineByLine, ParallelLoading::Never, ParallelLoading::Always}) {
      for (AfterLoad change :
           {AfterLoad::Nothing, AfterLoad::TextKeyChanged, AfterLoad::WindowChanged, AfterLoad::EntryAdded}) {
        const auto [first, walked] = firstSearchAndWalk(&c == cases ? big : small, mode, c, change);
        EXPECT_EQ(first, walked) << "change " << static_cast<int>(change) << " mode "
                                 << static_cast<int>(mode);
      }
    }
  }
}

// The calendar's marked days of the first calendar after a load into slot 0 (and a file in slot
// 1, whose entries mark nothing) with the marks made during the load, then the same calendar
// walking masterList: every cell's attribute of both months.
std::pair<std::string, std::string> firstCalendarAndWalk(const std::string& bytes, ParallelLoading mode,
                                                         DayNumber base, AfterLoad change) {
  auto cells = [] {
    std::string out;
    for (int k = 1; k <= CalendarMonths; ++k) {
      for (int c = 1; c <= CalendarCells; ++c) out += std::to_string(dayCellAttribute[k][c]) + " ";
    }
    return out;
  };
  std::string first;
  std::string walked;
  parallelLoading = mode;
  SessionSpec setup;
  setup.files = {{"a.dat", bytes}, {"b.dat", bytes.substr(0, bytes.size() / 3)}};
  runSession(setup, [&] {
    resetShellState();
    resetDataState();
    resetCalendarState();
    calendarAttributes[RecordDayAttribute] = 0x4F;  // unlike every other cell's
    baseDate = base;
    fileSlots[0].name = currentDirectory() + "/a.dat";
    fileSlots[1].name = currentDirectory() + "/b.dat";
    beginLoadMarks(baseDate);
    loadAllSlots();
    if (change == AfterLoad::EntryAdded) {
      newRecordDate = base + 40;  // a day in the second month that no entry of the file marks
      currentSlot = 0;
      addEntry("text added");
      recordOf(masterList.last)->startDate = recordOf(masterList.last)->endDate = base + 40;
      recordOf(masterList.last)->startKey = recordOf(masterList.last)->endKey = base + 40;
    }
    showCalendar(baseDate);
    first = cells();
    calendarFirstDay = 0;
    dropLoadMarks();
    showCalendar(baseDate);
    walked = cells();
  });
  parallelLoading = ParallelLoading::LargeFiles;
  return {first, walked};
}

// The first calendar's days are marked while the files load; they must be those a walk over the
// loaded list marks, and the marks must not be taken once the list changed after the load.
TEST(LoadMarks, FirstCalendarMarksWhatAWalkMarks) {
  // Few days marked in 2026/03 and 2026/04, by lines spread over the whole file among lines of
  // other years: single days, a range over the month's end, a marked Sunday, a day of every
  // month.
  auto sparseFile = [](int count) {
    std::string file;
    for (int i = 0; i < count; ++i) {
      char line[64];
      if (i % 997 == 500) {
        std::snprintf(line, sizeof line, "2026/03/%02d entry %d\r\n", 1 + i / 997 % 27, i);
      } else if (i % 4999 == 2000) {
        std::snprintf(line, sizeof line, "2026/03/28-2026/04/03 range %d\r\n", i);
      } else if (i == count / 2) {
        std::snprintf(line, sizeof line, "2026/03/15 ! sunday\r\n0000/00/%02d monthly\r\n", 20 + count % 7);
      } else {
        std::snprintf(line, sizeof line, "2020/%02d/%02d other %d\r\n", 1 + i % 12, 1 + i % 28, i);
      }
      file += line;
    }
    return file;
  };
  const std::string small = sparseFile(3000);
  const std::string big = sparseFile(90000);
  // Months where the file's written dates fall and where only its recurring dates do.
  for (const DayNumber base : {encodeDate(DateParts{2026, 3, 10}), encodeDate(DateParts{2026, 1, 31}),
                               encodeDate(DateParts{1999, 12, 1})}) {
    for (ParallelLoading mode :
         {ParallelLoading::LineByLine, ParallelLoading::Never, ParallelLoading::Always}) {
      for (AfterLoad change : {AfterLoad::Nothing, AfterLoad::EntryAdded}) {
        for (const std::string* bytes : {&small, &big}) {
          SCOPED_TRACE(std::to_string(base) + " mode " + std::to_string(static_cast<int>(mode)) + " change " +
                       std::to_string(static_cast<int>(change)) + " size " + std::to_string(bytes->size()));
          const auto [first, walked] = firstCalendarAndWalk(*bytes, mode, base, change);
          EXPECT_EQ(first, walked);
        }
      }
    }
  }
}
