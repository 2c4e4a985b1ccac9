// The real process around the program: arguments in Shift-JIS, the terminal set up and
// restored on every way out, the final screen as a listing, the messages for standard
// error, and the exit code.
#include "host/process.h"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/paths.h"
#include "host/terminal/console_out.h"
#include "host/terminal/renderer.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminal.h"

namespace {

// Memory set aside at start and given back when an allocation fails, so that the way out
// (restoring the terminal, the messages) can still allocate.
constexpr size_t ReserveSize = 1 << 20;
void* reserve = nullptr;

// The report of a failed allocation, written without allocating.
constexpr char OutOfMemoryReport[] = "sdb: heap overflow (error 203)\n";

// The C++ runtime could not allocate: the reserve goes back to the system and the failure
// ends the program as run-time error 203 (caught in runEntry).
void onAllocationFailure() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

// The process's terminal as the signals act on it: a stop gives it back, a continue takes it
// again with the screen emulation redrawn, a fault restores it before the process dies.
struct ProcessTerminal final : SignalTerminal {
  void suspend() override { terminalSuspend(); }
  void resume() override { terminalResume(hostScreen()); }
  void restoreInHandler() override { restoreTerminalInHandler(); }
};
ProcessTerminal processTerminal;

// Runs entry and turns every way out of it into an exit code; the terminal is restored
// before anything leaves this function, an unexpected exception included. outOfMemory is
// set when an allocation failed.
int runEntry(int (*entry)(), bool& outOfMemory) {
  try {
    return entry();
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return HeapOverflow;
  } catch (...) {
    restoreTerminal();
    throw;
  }
}

// Everything after the entry: the terminal restored, the final screen when it was not on
// view, the messages. Returns the exit code.
int finish(int code) {
  restoreTerminal();
  // The screen emulation was not on view: its final screen is the program's output.
  if (terminalScreenUsed() && (!stdoutIsTerminal() || terminalNonEdit())) {
    std::string listing = screenListing(hostScreen(), stdoutIsTerminal());
    if (!writeAllBytes(STDOUT_FILENO, listing.data(), listing.size()) && code == 0) {
      sayAtExit("sdb: the screen could not be written to standard output");
      code = DiskWriteError;
    }
  }
  // A run whose only output is message lines (--version, --help, the usage) fails as any
  // other run whose output cannot be written.
  if (code == 0 && hostMessageLineFailed()) {
    sayAtExit("sdb: standard output could not be written");
    code = DiskWriteError;
  }
  const std::string& messages = exitMessages();
  writeAllBytes(STDERR_FILENO, messages.data(), messages.size());
  if (!messages.empty() && messages.back() != '\n') writeAllBytes(STDERR_FILENO, "\n", 1);
  return code;
}

}  // namespace

int runAsProcess(int argc, char** argv, int (*entry)()) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(sjisNameFromHost(argv[i]));
  setHostArguments(std::move(arguments));
  reserve = std::malloc(ReserveSize);
  std::set_new_handler(onAllocationFailure);
  openClosedStandardStreams();
  installSignalHandlers(processTerminal);
  terminalStart();

  bool outOfMemory = false;
  int code = runEntry(entry, outOfMemory);
  try {
    code = finish(code);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    code = HeapOverflow;
  }
  if (outOfMemory) {
    // Again, in case the failure came before the terminal was restored; the fallback
    // sends fixed bytes and allocates nothing.
    try {
      restoreTerminal();
    } catch (const std::bad_alloc&) {
      restoreTerminalInHandler();
    }
    writeAllBytes(STDERR_FILENO, OutOfMemoryReport, sizeof OutOfMemoryReport - 1);
  }
  return code;
}
