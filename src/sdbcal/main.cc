// The sdbcal executable: the agenda, export and import commands over sdb's schedule files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/allocation_exit.h"
#include "sdbcal/agenda.h"
#include "sdbcal/export.h"
#include "sdbcal/import.h"
#include "sdbcal/output.h"
#include "shell/version.h"

namespace {

const char* const usage =
    "usage: sdbcal COMMAND [OPTIONS] [FILE...]\n"
    "  sdbcal agenda [--from DATE] [--days N] [--json] [FILE...]\n"
    "  sdbcal export [--from DATE] [--to DATE] [FILE...]\n"
    "  sdbcal import [--into FILE] [--from DATE] [--to DATE] CALENDAR.ics\n"
    "  sdbcal --help | --version\n"
    "Without FILE, the schedule files of SDB.ENV (in $SDB) are read, as sdb reads them.\n"
    "\"sdbcal COMMAND --help\" describes a command.\n";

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
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    sayError(std::string("sdbcal: a command is needed\n") + usage);
    return 2;
  }
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usage, stdout);
    return afterOutput(0);
  }
  if (command == "--version") {
    std::printf("sdbcal %s\n", ProgramVersion);
    return afterOutput(0);
  }
  std::string errors;
  int code = 2;
  if (command == "agenda") {
    code = agendaCommand(args, errors);
  } else if (command == "export") {
    code = exportCommand(args, errors);
  } else if (command == "import") {
    code = importCommand(args);
  } else {
    errors = "sdbcal: unknown command \"" + command + "\"\n" + usage;
  }
  sayError(errors);
  return afterOutput(code);
}
