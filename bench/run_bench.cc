// A whole non-edit run ("-X") through the in-process harness: configuration, loading, search,
// sort, table and calendar, over generated schedule files of 1,000 to 100,000 entries in three
// file orders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shell/program.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

enum Order { ByDate = 0, Reversed = 1, Shuffled = 2 };

// The day number of 1992/01/22, the harness's fixed date.
constexpr int BaseDay = 727219;

// Entry i: ten entries a day from 1992/01/22 on, with no time, 09:00 or 13:00, so that about
// three entries share each sort key.
std::string entryLine(int i) {
  static const char* const times[3] = {"", "09:00 ", "13:00 "};
  // Days counted from 1992/01/22 through a simple civil calendar walk.
  static const int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 1992;
  int month = 1;
  int day = 22 + i / 10;
  for (;;) {
    int length = monthLengths[month - 1];
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ++length;
    if (day <= length) break;
    day -= length;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  char line[96];
  std::snprintf(line, sizeof line, "%04d/%02d/%02d %s@work entry number %d\r\n", year, month, day,
                times[i % 3], i);
  return line;
}

// A directory with SDB.ENV and SKED.DAT holding count entries in the given order; made once
// per case and kept for the process, so that the timed runs do not write files.
const std::string& fixtureDirectory(int count, Order order) {
  static std::map<std::pair<int, int>, std::string> made;
  auto key = std::make_pair(count, static_cast<int>(order));
  auto found = made.find(key);
  if (found != made.end()) return found->second;

  std::vector<int> indexes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) indexes[static_cast<size_t>(i)] = i;
  if (order == Reversed) std::reverse(indexes.begin(), indexes.end());
  if (order == Shuffled) std::shuffle(indexes.begin(), indexes.end(), std::mt19937(12345));

  fs::path directory =
      fs::temp_directory_path() / ("sdb-run-bench-" + std::to_string(count) + "-" + std::to_string(order));
  fs::create_directories(directory);
  std::ofstream(directory / "SDB.ENV", std::ios::binary) << "";
  std::ofstream file(directory / "SKED.DAT", std::ios::binary);
  for (int i : indexes) file << entryLine(i);
  return made.emplace(key, directory.string()).first->second;
}

void wholeNonEditRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Order order = static_cast<Order>(state.range(1));
  SessionSpec setup;
  setup.directory = fixtureDirectory(count, order);
  setup.keepDirectory = true;
  // "-D" with minus the base day makes the window's end 0, that is open: every entry from the
  // base day on is selected, and the weekday window is off.
  setup.arguments = {"-X", "-D-" + std::to_string(BaseDay)};
  // The table must show the selection: the base day's entries first, a full table.
  {
    SessionResult check = runSession(setup, programMain);
    if (check.screen.rowText(11).rfind("92/ 1/22", 0) != 0 || check.screen.rowText(24).empty()) {
      state.SkipWithError("the table does not show the generated entries");
      return;
    }
  }
  for (auto _ : state) {
    SessionResult result = runSession(setup, programMain);
    if (result.exitCode != 0 || result.keysRead != 0) {
      state.SkipWithError("the run did not end normally");
      break;
    }
    benchmark::DoNotOptimize(result.screen.generation());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(wholeNonEditRun)
    ->ArgNames({"entries", "order"})
    ->ArgsProduct({{1000, 10000, 100000}, {ByDate, Reversed, Shuffled}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
