// What the benchmarks share: one realistic schedule file per size (the same bytes for every
// benchmark, made once and kept in the temporary folder), a fresh program state whose console
// output is thrown away, and the timed sort of a searched view.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/terminal/console_out.h"
#include "select/search.h"
#include "select/state.h"
#include "shell/file_set.h"
#include "support/generated_schedule.h"

// The generated entries lie around this year; the in-process runs take its first day as today.
constexpr int BenchBaseYear = 2026;

// A folder with an empty SDB.ENV and SKED.DAT of count realistic entries. The generator is
// deterministic, so a folder made by an earlier run (its marker written last) is taken as it is.
inline const std::string& benchFolder(int count) {
  namespace fs = std::filesystem;
  static std::map<int, std::string> made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  const fs::path directory = fs::temp_directory_path() / ("sdb-bench-" + std::to_string(count));
  if (!fs::exists(directory / "complete")) {
    fs::create_directories(directory);
    std::ofstream(directory / "SDB.ENV", std::ios::binary) << "";
    std::ofstream(directory / "SKED.DAT", std::ios::binary) << realisticSchedule(count, BenchBaseYear);
    std::ofstream(directory / "complete") << "";
  }
  return made.emplace(count, directory.string()).first->second;
}

// The SKED.DAT of benchFolder(count).
inline std::string benchScheduleFile(int count) { return benchFolder(count) + "/SKED.DAT"; }

// Every part of the program's state as at start, the heap empty with its usual budget, the
// console's bytes thrown away.
inline void freshProgramState() {
  struct NullSink : ConsoleSink {
    void send(const char*, size_t) override {}
  };
  static NullSink nullSink;
  heapReleaseAll();
  heapSetBudget(DefaultHeapBudget);
  resetDataState();
  resetShellState();
  resetSelectState();
  resetConsoleOutput();
  installFastConsole();
  setConsoleSink(&nullSink);
}

// Runs the search, then times sortView of the searched view, its order put back before each
// run; adds the seconds the sorts took to seconds when given. The number of records in the view.
inline size_t timeSortOfSearched(benchmark::State& state, double* seconds = nullptr) {
  runSearch();
  std::vector<ScheduleRecord*> searched;
  for (ListNode* n = viewList.first; n != nullptr; n = n->next) searched.push_back(n->record);
  for (auto _ : state) {
    state.PauseTiming();
    size_t i = 0;
    for (ListNode* n = viewList.first; n != nullptr; n = n->next) n->record = searched[i++];
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    sortView();
    if (seconds != nullptr)
      *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return searched.size();
}
