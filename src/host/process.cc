// The real process around the program: arguments in Shift-JIS, the terminal set up and
// restored on every way out, the final screen as a listing, the messages for standard
// error, and the exit code.
#include "host/process.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "host/console_out.h"
#include "host/encoding.h"
#include "host/end.h"
#include "host/environment.h"
#include "host/renderer.h"
#include "host/screen_model.h"
#include "host/terminal.h"

namespace {

// Runs entry and turns every way out of it into an exit code; the terminal is restored
// before anything leaves this function, an unexpected exception included.
int runEntry(void (*entry)()) {
  try {
    entry();
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (...) {
    restoreTerminal();
    throw;
  }
  return 0;
}

}  // namespace

int runAsProcess(int argc, char** argv, void (*entry)()) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(utf8ToSjisOrKeep(argv[i]));
  setHostArguments(std::move(arguments));
  terminalStart();

  int code = runEntry(entry);
  restoreTerminal();

  // The screen emulation was not on view: its final screen is the program's output.
  if (terminalScreenUsed() && (!stdoutIsTerminal() || terminalNonEdit())) {
    std::string listing = screenListing(hostScreen(), stdoutIsTerminal());
    if (!writeAllBytes(STDOUT_FILENO, listing.data(), listing.size()) && code == 0) {
      sayAtExit("sdb: the screen could not be written to standard output");
      code = DiskWriteError;
    }
  }
  std::string messages = exitMessages();
  if (!messages.empty() && messages.back() != '\n') messages += '\n';
  writeAllBytes(STDERR_FILENO, messages.data(), messages.size());
  return code;
}
