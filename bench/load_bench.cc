// Loading, searching and sorting realistic schedule files, and a whole "-X" run of the real
// binary, each beside a plain read-and-split-lines pass over the same bytes measured in the same
// run: the counter "vs_split" is the case's time divided by that floor. The whole run is also
// measured against a separate read-and-split program and reports the peak memory (max RSS) per
// entry and against the file's size, the slowest of its runs against the median and the
// processors it used; the load reports the processors it used.
//
// Files of 1,000, 10,000 and 100,000 entries are always registered; 1,000,000 only when the
// environment variable SDB_BENCH_LARGE is set (the file is 50 MB and each run takes seconds).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_world.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "host/base/heap.h"
#include "host/terminal/console_out.h"
#include "select/search.h"
#include "select/state.h"
#include "shell/file_set.h"
#include "shell/loader.h"

namespace {

namespace fs = std::filesystem;

// The benchmarks' shared file of count entries, and its folder.
std::string scheduleFile(int count) { return benchScheduleFile(count); }
const std::string& fixtureDirectory(int count) { return benchFolder(count); }

// The floor: the file read in 1 MiB blocks and split into lines with memchr. Returns the
// number of lines, so that nothing is optimised away.
size_t readAndSplit(const std::string& path) {
  static std::vector<char> block(1 << 20);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t lines = 0;
  size_t carry = 0;  // bytes of an unfinished line at the block's start
  for (;;) {
    ssize_t n = ::read(fd, block.data() + carry, block.size() - carry);
    if (n <= 0) break;
    const char* p = block.data();
    const char* end = p + carry + n;
    const char* lf;
    while ((lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      benchmark::DoNotOptimize(p);
      ++lines;
      p = lf + 1;
    }
    carry = static_cast<size_t>(end - p);
    std::memmove(block.data(), p, carry);
  }
  ::close(fd);
  return lines + (carry > 0 ? 1 : 0);
}

// The best of a few read-and-split passes over the file, in seconds.
double splitFloorSeconds(const std::string& path) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readAndSplit(path));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Sets the ratio of the case's time per iteration to the floor measured in the same run.
void reportAgainstFloor(benchmark::State& state, double floorSeconds, double caseSeconds) {
  state.counters["floor_ms"] = floorSeconds * 1e3;
  state.counters["vs_split"] = caseSeconds / floorSeconds;
}

// A fresh program state: today is the generator's base day, SKED.DAT of count entries in slot 1,
// the window open (every entry selected).
void resetWorld(int count) {
  freshProgramState();
  baseDate = encodeDate({BenchBaseYear, 1, 1});
  dateWindow = DateWindow{0, 0};
  weekdayWindow = WeekdayWindow{0, 6};
  fileSlots[1].name = scheduleFile(count);
}

// The CPU time of this process so far, all its threads, in seconds.
double processCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double fileBytes(int count) { return static_cast<double>(fs::file_size(scheduleFile(count))); }

// Loads the file of state.range(0) entries with the given choice of helper thread.
void loadCase(benchmark::State& state, ParallelLoading helper) {
  const int count = static_cast<int>(state.range(0));
  parallelLoading = helper;
  const double floorSeconds = splitFloorSeconds(scheduleFile(count));
  double total = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetWorld(count);
    state.ResumeTiming();
    const double cpuBefore = processCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    loadAllSlots();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += processCpuSeconds() - cpuBefore;
  }
  state.counters["processors"] = cpu / total;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes(count)));
  state.SetItemsProcessed(state.iterations() * count);
  reportAgainstFloor(state, floorSeconds, total / static_cast<double>(state.iterations()));
  heapReleaseAll();
  parallelLoading = ParallelLoading::LargeFiles;
}

// The load as the program does it: with a helper thread parsing when the file is large and a
// second processor is there.
void BM_LoadAllSlots(benchmark::State& state) { loadCase(state, ParallelLoading::LargeFiles); }

// The same load on the program's thread alone.
void BM_LoadAllSlotsOneThread(benchmark::State& state) { loadCase(state, ParallelLoading::Never); }

void BM_SearchLoaded(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const double floorSeconds = splitFloorSeconds(scheduleFile(count));
  resetWorld(count);
  loadAllSlots();
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    runSearch();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * count);
  reportAgainstFloor(state, floorSeconds, total / static_cast<double>(state.iterations()));
  heapReleaseAll();
}

// The sort of the searched view.
void BM_SortLoaded(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const double floorSeconds = splitFloorSeconds(scheduleFile(count));
  resetWorld(count);
  loadAllSlots();
  double total = 0;
  timeSortOfSearched(state, &total);
  state.SetItemsProcessed(state.iterations() * count);
  reportAgainstFloor(state, floorSeconds, total / static_cast<double>(state.iterations()));
  heapReleaseAll();
}

// The children of the whole-run case are started by a small process forked before anything is
// loaded: a child forked from the benchmark itself would count the benchmark's resident pages
// in its peak memory. Requests and replies go through two pipes.
struct Launcher {
  int request = -1;  // to the launcher: kind byte, then a NUL-terminated path
  int reply = -1;    // from the launcher: ok flag, seconds, max RSS in bytes

  Launcher();
};

// What the launcher runs in a child: 'X' the real binary (or SDB_BENCH_SDB) with "-X" in the folder path, 'S'
// the read-and-split floor over the file path, 'P' the separate read-and-split program over it.
// The child's exit status.
[[noreturn]] void launchedChild(char kind, const std::string& path) {
  if (kind == 'S') _exit(readAndSplit(path) > 0 ? 0 : 1);
  int null = ::open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  if (kind == 'P') {
    execl(SDB_SPLIT_FLOOR, "sdb_split_floor", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setenv("SDB", path.c_str(), 1);
  // SDB_BENCH_SDB names another binary to measure (an earlier build, to compare with).
  const char* binary = std::getenv("SDB_BENCH_SDB");
  execl(binary != nullptr && *binary != '\0' ? binary : SDB_BINARY, "sdb", "SKED.DAT", "-X",
        static_cast<char*>(nullptr));
  _exit(127);
}

struct LaunchReply {
  int ok;
  double seconds;
  double maxRssBytes;
  double cpuSeconds;  // user and system time of the child, all its threads
};

Launcher::Launcher() {
  int toLauncher[2];
  int fromLauncher[2];
  if (pipe(toLauncher) != 0 || pipe(fromLauncher) != 0) return;
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid > 0) {
    ::close(toLauncher[0]);
    ::close(fromLauncher[1]);
    request = toLauncher[1];
    reply = fromLauncher[0];
    return;
  }
  ::close(toLauncher[1]);
  ::close(fromLauncher[0]);
  FILE* in = fdopen(toLauncher[0], "r");
  for (;;) {
    int kind = std::fgetc(in);
    if (kind == EOF) _exit(0);
    std::string path;
    for (int c; (c = std::fgetc(in)) != EOF && c != 0;) path += static_cast<char>(c);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) launchedChild(static_cast<char>(kind), path);
    int status = 0;
    struct rusage usage {};
    LaunchReply answer{0, 0, 0, 0};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
      answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      answer.maxRssBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
      answer.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      answer.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (::write(fromLauncher[1], &answer, sizeof answer) != sizeof answer) _exit(1);
  }
}

Launcher launcher;

// Runs kind on path in a child of the launcher; false when it did not end normally.
bool runChild(char kind, const std::string& path, double& seconds, double& maxRssBytes,
              double* cpuSeconds = nullptr) {
  std::string message(1, kind);
  message += path;
  message += '\0';
  if (launcher.request < 0 ||
      ::write(launcher.request, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
    return false;
  }
  LaunchReply answer{};
  if (::read(launcher.reply, &answer, sizeof answer) != sizeof answer) return false;
  seconds = answer.seconds;
  maxRssBytes = answer.maxRssBytes;
  if (cpuSeconds != nullptr) *cpuSeconds = answer.cpuSeconds;
  return answer.ok != 0;
}

// The goals of a whole run by size, printed beside the figures: the median run against the
// separate read-and-split program and against the in-process floor, the peak memory against
// the file, the slowest run against the median (0 where no goal is set).
struct WholeRunGoals {
  int entries;
  double vsProgram;
  double vsInProcess;
  double rssVsFile;
  double slowestVsMedian;
};
constexpr WholeRunGoals WholeRunGoalTable[] = {
    {1000, 1.5, 0, 0, 0},
    {10000, 1.8, 0, 0, 0},
    {1000000, 2.0, 4.0, 1.8, 1.5},
};

std::string goalText(double goal) {
  if (goal == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "<=%.1f", goal);
  return text;
}

// The real binary with "-X" on the generated file, its output thrown away, 30 times, against
// the separate read-and-split program (the best of 5 runs; both started by the same launcher,
// so both pay for a process), a forked child that reads and splits, and the same pass in this
// process. Reports the median run against each floor, the slowest against the median, the peak
// memory and the processors used (CPU time over wall time), each goal in the label.
void BM_WholeNonEditRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string directory = fixtureDirectory(count);
  const std::string path = scheduleFile(count);
  double floorSeconds = 1e9;
  double programSeconds = 1e9;
  double floorRss = 0;
  for (int i = 0; i < 5; ++i) {
    double s = 0;
    double p = 0;
    double rss = 0;
    if (!runChild('S', path, s, floorRss) || !runChild('P', path, p, rss)) {
      state.SkipWithError("the read-and-split child failed");
      return;
    }
    floorSeconds = std::min(floorSeconds, s);
    programSeconds = std::min(programSeconds, p);
  }
  const double inProcessSeconds = splitFloorSeconds(path);
  std::vector<double> runs;
  double total = 0;
  double cpu = 0;
  double peak = 0;
  for (auto _ : state) {
    double s = 0;
    double rss = 0;
    double c = 0;
    if (!runChild('X', directory, s, rss, &c)) {
      state.SkipWithError("sdb -X did not end normally");
      return;
    }
    runs.push_back(s);
    total += s;
    cpu += c;
    peak = std::max(peak, rss);
    state.SetIterationTime(s);
  }
  std::sort(runs.begin(), runs.end());
  const double median = runs[runs.size() / 2];
  reportAgainstFloor(state, floorSeconds, total / static_cast<double>(state.iterations()));
  state.counters["median_ms"] = median * 1e3;
  state.counters["program_ms"] = programSeconds * 1e3;
  state.counters["vs_program"] = median / programSeconds;
  state.counters["inprocess_ms"] = inProcessSeconds * 1e3;
  state.counters["vs_inprocess"] = median / inProcessSeconds;
  state.counters["slowest_vs_median"] = runs.back() / median;
  state.counters["processors"] = cpu / total;
  state.counters["rss_MB"] = peak / 1e6;
  state.counters["rss_per_entry"] = peak / count;
  state.counters["rss_vs_file"] = peak / fileBytes(count);
  state.counters["floor_rss_MB"] = floorRss / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes(count)));
  for (const WholeRunGoals& goals : WholeRunGoalTable) {
    if (goals.entries != count) continue;
    state.SetLabel("goals: vs_program " + goalText(goals.vsProgram) + ", vs_inprocess " +
                   goalText(goals.vsInProcess) + ", rss_vs_file " + goalText(goals.rssVsFile) +
                   ", slowest_vs_median " + goalText(goals.slowestVsMedian));
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 10000, 100000}) b->Arg(n);
  if (std::getenv("SDB_BENCH_LARGE") != nullptr) b->Arg(1000000);
  b->ArgName("entries");
}

BENCHMARK(BM_LoadAllSlots)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAllSlotsOneThread)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLoaded)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortLoaded)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeNonEditRun)->Apply(sizes)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
