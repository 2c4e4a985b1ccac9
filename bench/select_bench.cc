// Benchmarks of the search and the sort over generated record lists with the window open,
// in three orders, beside the loading and parsing of as many schedule lines; and the search and
// the sort of a loaded file of mixed entries with the start-up window and with the window open.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_world.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/terminal/console_out.h"
#include "select/search.h"
#include "select/state.h"
#include "shell/file_set.h"

namespace {

enum Order { ByDate = 0, Reversed = 1, Shuffled = 2 };

// A fresh program state: base 1992/01/22, the window open (every entry selected).
void resetWorld() {
  freshProgramState();
  baseDate = encodeDate({1992, 1, 22});
  dateWindow = DateWindow{0, 0};
  weekdayWindow = WeekdayWindow{3, 5};
}

// Ten entries a day, three times a day (none, 09:00, 13:00), so about three records share a key;
// every 16th entry is weekly. The keys come in date order, reversed, or shuffled.
std::vector<ScheduleRecord*> makeRecords(int count, Order order) {
  std::vector<ScheduleRecord*> records;
  records.reserve(count);
  for (int i = 0; i < count; i++) {
    ScheduleRecord* r = allocateRecord();
    bool weekly = i % 16 == 15;
    r->startDate = weekly ? 0 : baseDate + i / 10;
    r->endDate = r->startDate;
    r->startKey = weekly ? baseDate : r->startDate;
    r->endKey = r->startKey;
    static const TimeOfDay times[3] = {-1, 9 * 3600, 13 * 3600};
    r->startTime = times[i % 3];
    r->endTime = -1;
    r->weekday = static_cast<int16_t>(weekly ? i % 7 : 7);
    r->slot = 1;
    records.push_back(r);
  }
  // Weekly entries sort on the window's first day; date order puts them first.
  std::stable_sort(records.begin(), records.end(),
                   [](const ScheduleRecord* a, const ScheduleRecord* b) { return sortsBefore(a, b); });
  if (order == Reversed) std::reverse(records.begin(), records.end());
  if (order == Shuffled) std::shuffle(records.begin(), records.end(), std::mt19937(1992));
  for (ScheduleRecord* r : records) {
    linkMaster(r, nullptr);
  }
  return records;
}

void setLabel(benchmark::State& state) {
  static const char* const names[3] = {"by date", "reversed", "shuffled"};
  state.SetLabel(names[state.range(1)]);
}

void BM_Search(benchmark::State& state) {
  resetWorld();
  makeRecords(static_cast<int>(state.range(0)), static_cast<Order>(state.range(1)));
  for (auto _ : state) runSearch();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  setLabel(state);
  heapReleaseAll();
}

// The sort of a freshly searched view.
void BM_Sort(benchmark::State& state) {
  resetWorld();
  makeRecords(static_cast<int>(state.range(0)), static_cast<Order>(state.range(1)));
  timeSortOfSearched(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  setLabel(state);
  heapReleaseAll();
}

// The exchange procedure as written, for comparison (quadratic).
void BM_SortTranscription(benchmark::State& state) {
  resetWorld();
  std::vector<ScheduleRecord*> records =
      makeRecords(static_cast<int>(state.range(0)), static_cast<Order>(state.range(1)));
  std::vector<ScheduleRecord*> work;
  for (auto _ : state) {
    work = records;
    for (size_t i = 0; i < work.size(); i++)
      for (size_t j = i + 1; j < work.size(); j++)
        if (sortsBefore(work[j], work[i])) std::swap(work[i], work[j]);
    benchmark::DoNotOptimize(work.data());
  }
  setLabel(state);
  heapReleaseAll();
}

// Schedule lines like the generated records: a date, a time, a category and a short text.
std::vector<std::string> makeLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (int i = 0; i < count; i++) {
    DateParts d = decodeDate(encodeDate({1992, 1, 22}) + i / 10);
    char line[96];
    std::snprintf(line, sizeof line, "%04d/%02d/%02d %s @WORK meeting number %d", d.year, d.month, d.day,
                  i % 3 == 0 ? "" : (i % 3 == 1 ? "09:00" : "13:00"), i);
    lines.push_back(line);
  }
  return lines;
}

// Parsing lines into records and appending them to masterList, as the loader does.
void BM_ParseLines(benchmark::State& state) {
  std::vector<std::string> lines = makeLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    resetWorld();
    state.ResumeTiming();
    for (const std::string& line : lines) {
      std::copy(line.begin(), line.end() + 1, lineBuffer);
      ScheduleRecord* record = allocateRecord();
      parseScheduleLine(record, lineBuffer, baseDate);
      record->slot = 1;
      linkMaster(record, nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  heapReleaseAll();
}

// Loading a schedule file of that many lines through the file set.
void BM_LoadFile(benchmark::State& state) {
  char directory[] = "/tmp/sdb_select_bench_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string name = std::string(directory) + "/SKED.DAT";
  {
    std::ofstream file(name, std::ios::binary);
    for (const std::string& line : makeLines(static_cast<int>(state.range(0)))) file << line << "\r\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    resetWorld();
    fileSlots[1].name = name;
    state.ResumeTiming();
    loadAllSlots();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  heapReleaseAll();
  std::remove(name.c_str());
  std::remove(directory);
}

// 100,000 entries, and 1,000,000 when SDB_BENCH_LARGE is set; each with both windows.
void mixedSizes(benchmark::internal::Benchmark* b) {
  for (int64_t open : {0, 1}) {
    b->Args({100000, open});
    if (std::getenv("SDB_BENCH_LARGE") != nullptr) b->Args({1000000, open});
  }
}

// --- A loaded file of mixed entries: dated, ranged, monthly, yearly and weekly, shuffled. ---

// Loads the benchmarks' file of count entries into slot 1 with today BenchBaseYear/01/01 and the
// start-up windows (today to today + 10, three weekdays from today's), or the window open.
void loadMixed(int count, bool open) {
  resetWorld();
  baseDate = encodeDate({BenchBaseYear, 1, 1});
  dateWindow = open ? DateWindow{0, 0} : DateWindow{baseDate, baseDate + 10};
  weekdayWindow = WeekdayWindow{static_cast<int16_t>(baseDate % 7), static_cast<int16_t>((baseDate + 2) % 7)};
  fileSlots[1].name = benchScheduleFile(count);
  loadAllSlots();
}

void setWindowLabel(benchmark::State& state) {
  state.SetLabel(state.range(1) != 0 ? "open" : "start-up window");
}

void BM_SearchMixed(benchmark::State& state) {
  loadMixed(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) runSearch();
  int64_t selected = 0;
  for (ListNode* n = viewList.first; n != nullptr; n = n->next) ++selected;
  state.counters["selected"] = static_cast<double>(selected);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  setWindowLabel(state);
  heapReleaseAll();
}

// The floor of the search: a walk along masterList that reads one field of each record.
void BM_WalkMixed(benchmark::State& state) {
  loadMixed(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    int64_t sum = 0;
    for (MasterNode* n = masterList.first; n != nullptr; n = n->next) sum += recordOf(n)->startDate;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  heapReleaseAll();
}

// The sort of the searched view.
void BM_SortMixed(benchmark::State& state) {
  loadMixed(static_cast<int>(state.range(0)), state.range(1) != 0);
  const size_t selected = timeSortOfSearched(state);
  state.counters["selected"] = static_cast<double>(selected);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(selected));
  setWindowLabel(state);
  heapReleaseAll();
}

void sizesAndOrders(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 10000, 100000})
    for (int64_t order : {ByDate, Reversed, Shuffled}) b->Args({n, order});
}

BENCHMARK(BM_Search)->Apply(sizesAndOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Apply(sizesAndOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTranscription)
    ->Args({1000, Shuffled})
    ->Args({10000, ByDate})
    ->Args({10000, Reversed})
    ->Args({10000, Shuffled})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLines)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkMixed)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(100000);
      if (std::getenv("SDB_BENCH_LARGE") != nullptr) b->Arg(1000000);
    })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMixed)->Apply(mixedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortMixed)->Apply(mixedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
