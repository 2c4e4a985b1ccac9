// The in-process test harness: every seam of the host layer set from a SessionSpec, the entry
// run with ProgramEnd caught, every seam put back.
#include "support/session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "console/screen.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/paths.h"
#include "host/terminal/console_out.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// A clock that stands still: every query in a run gets the date and seconds of the SessionSpec,
// however long the run takes.
struct FixedClock : Clock {
  HostDate date;
  int32_t seconds;
  FixedClock(HostDate d, int32_t s) : date(d), seconds(s) {}
  HostDate today() override { return date; }
  int32_t secondsOfDay() override { return seconds; }
};

// Records the raw console stream and feeds the screen model with it.
struct RecordingSink : ConsoleSink {
  std::string bytes;
  void send(const char* data, size_t count) override {
    bytes.append(data, count);
    // The screen model is shared by the process; runSession resets it before the run and takes its
    // state into the result afterwards.
    hostScreen().feed(data, count);
  }
};

std::string makeTemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sdb-session.XXXXXX";
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer that ends
  // in a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return std::string();
  return name.data();
}

void writeFixtures(const fs::path& directory, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    fs::path path = directory / name;
    std::error_code ignored;
    // A fixture name may hold a folder, as in "SUB/A.TXT", so the parent folders are made before
    // the file is written.
    fs::create_directories(path.parent_path(), ignored);
    writeFile(path, bytes);
  }
}

std::map<std::string, std::string> readFiles(const fs::path& directory) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // The error_code forms are used so that a folder that cannot be read ends the walk instead of
  // throwing; the files found so far are still returned.
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    // The key is relative to the directory and uses forward slashes, the same form the fixture
    // names take, so a test can look a file up by the name it gave.
    files[fs::relative(it->path(), directory, error).generic_string()] = readFile(it->path());
  }
  return files;
}

// Puts every seam back when the run ends, also when a test assertion unwinds through it.
struct SeamsInPlace {
  std::string previousDirectory;
  ~SeamsInPlace() {
    setClock(nullptr);
    setKeySource(nullptr);
    setConsoleSink(nullptr);
    setStdoutCapture(nullptr);
    hostSetNonEdit(false);
    setRecoveryHook(nullptr);
    clearHostEnvironment();
    setHostArguments({});
    resetConsoleOutput();
    heapSetBudget(DefaultHeapBudget);
    // An empty previousDirectory means that it was not known when the run began, and then the
    // working directory is left alone.
    if (!previousDirectory.empty() && chdir(previousDirectory.c_str()) != 0) {
      // The old directory is gone; stay where we are.
    }
  }
};

}  // namespace

std::string SessionResult::file(const std::string& name) const {
  auto found = files.find(name);
  return found == files.end() ? std::string() : found->second;
}

SessionResult runSession(const SessionSpec& setup, const std::function<void()>& entry) {
  SessionResult result;
  bool temporary = setup.directory.empty();
  result.directory = temporary ? makeTemporaryDirectory() : setup.directory;
  std::error_code ignored;
  fs::create_directories(result.directory, ignored);
  writeFixtures(result.directory, setup.files);

  heapReleaseAll();
  heapSetBudget(setup.heapBudget);
  // The screen and the exit messages outlive a session, so what an earlier one left must go before
  // this one starts.
  hostScreen().reset();
  clearExitMessages();
  setRecoveryHook(nullptr);

  FixedClock clock(setup.date, setup.secondsOfDay);
  ScriptedKeys keys(setup.keys);
  RecordingSink sink;
  std::string output;
  {
    // The clock, keys, sink and output are declared outside this block, so they are still alive
    // when the destructor of seams takes the pointers to them away. The block also ends before the
    // results are gathered, so the process has left the temporary directory by the time it is
    // removed.
    SeamsInPlace seams;
    seams.previousDirectory = fs::current_path(ignored).string();
    setClock(&clock);
    setKeySource(&keys);
    setConsoleSink(&sink);
    setStdoutCapture(&output);
    std::vector<std::string> arguments;
    for (const std::string& argument : setup.arguments) arguments.push_back(sjisNameFromHost(argument));
    setHostArguments(arguments);
    clearHostEnvironment();
    // SDB is unset before the variables of the set-up are applied, so that a value given there
    // wins.
    setHostEnvironment("SDB", std::nullopt);
    for (const auto& [name, value] : setup.environment) {
      setHostEnvironment(name.c_str(),
                         value ? std::optional<std::string>(sjisNameFromHost(*value)) : std::nullopt);
    }
    if (chdir(result.directory.c_str()) != 0) {
      result.exitCode = -1;
      result.messages = "session: cannot enter " + result.directory + "\n";
      return result;
    }
    resetConsoleOutput();
    if (setup.fastConsole) installFastConsole();
    // Only ProgramEnd is caught. An entry that returns normally leaves exitCode at 0 and
    // programEnded false; another exception passes on to the caller, with the seams put back as it
    // unwinds.
    try {
      entry();
    } catch (const ProgramEnd& end) {
      result.exitCode = end.code;
      result.programEnded = true;
    }
  }
  result.screen = hostScreen();
  result.console = sink.bytes;
  result.output = output;
  result.messages = exitMessages();
  result.keysRanOut = keys.ranOut;
  result.keysRead = keys.next;
  // The files must be read before the temporary directory is removed below.
  result.files = readFiles(result.directory);
  if (temporary && !setup.keepDirectory) fs::remove_all(result.directory, ignored);
  return result;
}
