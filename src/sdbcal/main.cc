// The sdbcal executable: its commands over sdb's schedule files, chosen from one table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/base/allocation_exit.h"
#include "sdbcal/agenda.h"
#include "sdbcal/export.h"
#include "sdbcal/import.h"
#include "sdbcal/output.h"
#include "sdbcal/sync.h"
#include "shell/version.h"

namespace {

// One command: its name, what runs it (the arguments after the name; messages for standard
// error appended to errors; the exit code) and its line of the usage text.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args, std::string& errors);
  const char* usage;
};

// Every command, in the order of the usage text. A new command is one more row here.
const Command commands[] = {
    {"agenda", agendaCommand, "sdbcal agenda [--from DATE] [--days N] [--json] [FILE...]"},
    {"export", exportCommand, "sdbcal export [--from DATE] [--to DATE] [FILE...]"},
    {"import", importCommand, "sdbcal import [--into FILE] [--from DATE] [--to DATE] CALENDAR.ics"},
    {"sync", syncCommand, "sdbcal sync --vdir DIR [--into FILE] [FILE...]"},
};

// The usage text: a line for each command.
std::string usageText() {
  std::string text = "usage: sdbcal COMMAND [OPTIONS] [FILE...]\n";
  for (const Command& command : commands) text += std::string("  ") + command.usage + "\n";
  return text +
         "  sdbcal --help | --version\n"
         "Without FILE, the schedule files of SDB.ENV (in $SDB) are read, as sdb reads them.\n"
         "\"sdbcal COMMAND --help\" describes a command.\n";
}

// Writes a message to standard error.
void sayError(const std::string& text) { std::fputs(text.c_str(), stderr); }

// The exit code once everything buffered for standard output is written: a write that failed
// (a full disk, a closed pipe) turns a success into exit status 1, as any other output fault.
int afterOutput(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    sayError("sdbcal: writing to the standard output failed\n");
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  setAllocationFailureReport(OutOfMemoryReport);
  // The C++ runtime's own way to fail (an over-aligned allocation) ends the same way.
  std::set_new_handler([] {
    std::fputs(OutOfMemoryReport, stderr);
    std::_Exit(1);
  });
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    sayError("sdbcal: a command is needed\n" + usageText());
    return 2;
  }
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usageText().c_str(), stdout);
    return afterOutput(0);
  }
  if (command == "--version") {
    std::printf("sdbcal %s\n", ProgramVersion);
    return afterOutput(0);
  }
  std::string errors = "sdbcal: unknown command \"" + command + "\"\n" + usageText();
  int code = 2;
  for (const Command& c : commands) {
    if (command != c.name) continue;
    errors.clear();
    code = c.run(args, errors);
    break;
  }
  sayError(errors);
  return afterOutput(code);
}
