// The agenda of sdbcal over generated schedule files of 100,000 and 1,000,000 entries, for an
// 11-day and a 366-day window: the whole command (load, occurrences, sort, text written to a
// string), beside the load alone over the same file, so that "vs_load" is what the agenda
// adds to reading the file. The 1,000,000-entry file (about 50 MB) is registered only when the
// environment variable SDB_BENCH_LARGE is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_world.h"
#include "data/dates.h"
#include "host/base/clock.h"
#include "host/base/encoding.h"
#include "host/terminal/console_out.h"
#include "sdbcal/agenda.h"
#include "sdbcal/schedule.h"

namespace {

namespace fs = std::filesystem;

// The day the runs take as today; the generated dates lie around it.
struct BenchClock : Clock {
  HostDate today() override { return HostDate{2026, 12, 20}; }
  int32_t secondsOfDay() override { return 9 * 3600; }
};

// The benchmarks' shared file of count entries, around the clock's today.
std::string scheduleFile(int count) { return benchScheduleFile(count); }

// Seconds of one load of the file alone (the best of three), measured once per size.
double loadSeconds(int count) {
  static std::map<int, double> measured;
  auto found = measured.find(count);
  if (found != measured.end()) return found->second;
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    Schedule schedule;
    std::string errors;
    auto start = std::chrono::steady_clock::now();
    loadSchedule({scheduleFile(count)}, todayDayNumber(), schedule, errors);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return measured.emplace(count, best).first->second;
}

void agendaRun(benchmark::State& state) {
  BenchClock clock;
  setClock(&clock);
  int count = static_cast<int>(state.range(0));
  std::string days = std::to_string(state.range(1));
  const std::string& file = scheduleFile(count);
  double load = loadSeconds(count);
  size_t lines = 0;
  double seconds = 0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    std::string errors;
    auto start = std::chrono::steady_clock::now();
    setStdoutCapture(&out);
    int code = agendaCommand({"--from", "2026/12/20", "--days", days, file}, errors);
    setStdoutCapture(nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) state.SkipWithError(errors.c_str());
  }
  lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  setClock(nullptr);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["load_s"] = load;
  if (state.iterations() > 0)
    state.counters["vs_load"] = seconds / static_cast<double>(state.iterations()) / load;
  state.SetLabel(std::to_string(count) + " entries, " + days + " days");
}

void registerAll() {
  std::vector<int> sizes{100000};
  if (std::getenv("SDB_BENCH_LARGE") != nullptr) sizes.push_back(1000000);
  for (int size : sizes) {
    for (int days : {11, 366}) {
      benchmark::RegisterBenchmark("Agenda", agendaRun)
          ->Args({size, days})
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
}

const bool registered = (registerAll(), true);

}  // namespace
