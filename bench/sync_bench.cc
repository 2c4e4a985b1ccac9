// sdbcal sync of a realistic schedule of 10,000 entries with nothing changed since the last
// sync, beside sdbcal export of the same file: both as whole runs of the sdbcal program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int SyncedEntries = 10000;

// Runs sdbcal with args, its standard output and error thrown away; its exit code.
int runSdbcal(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(SDBCAL_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int code = -1;
  if (posix_spawn(&pid, SDBCAL_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return code;
}

// A folder with the bench schedule, synced once with a vdir beside it; made anew per process.
const fs::path& syncedFolder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("sdb-bench-sync-" + std::to_string(SyncedEntries));
    fs::remove_all(f);
    fs::create_directories(f);
    fs::copy_file(benchScheduleFile(SyncedEntries), f / "SKED.DAT");
    runSdbcal({"sync", "--vdir", (f / "vdir").string(), (f / "SKED.DAT").string()});
    return f;
  }();
  return folder;
}

void BM_SdbcalSyncUnchanged(benchmark::State& state) {
  const fs::path& f = syncedFolder();
  const std::vector<std::string> args{"sync", "--vdir", (f / "vdir").string(), (f / "SKED.DAT").string()};
  for (auto _ : state) {
    if (runSdbcal(args) != 0) state.SkipWithError("sdbcal sync failed");
  }
  state.counters["entries"] = SyncedEntries;
}

void BM_SdbcalExportSameFile(benchmark::State& state) {
  const fs::path& f = syncedFolder();
  const std::vector<std::string> args{"export", (f / "SKED.DAT").string()};
  for (auto _ : state) {
    if (runSdbcal(args) != 0) state.SkipWithError("sdbcal export failed");
  }
  state.counters["entries"] = SyncedEntries;
}

BENCHMARK(BM_SdbcalSyncUnchanged)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SdbcalExportSameFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
