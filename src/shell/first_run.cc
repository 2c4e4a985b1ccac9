// The long options --version, --help and --init, and the hint after a missing SDB.ENV. They
// are looked for before the configuration file, so they work where there is none yet.
#include "shell/first_run.h"

#include "data/run_state.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/terminal/console_out.h"
#include "shell/config.h"
#include "shell/version.h"

namespace {

// The schedule file a starter configuration names for slot 1.
constexpr char StarterSchedule[] = "schedule.dat";

// The starter file before its slot-1 line ...
constexpr const char* StarterHead[] = {
    ";; SDB.ENV: the configuration of sdb, written by sdb --init. See sdb.env(5).",
    ";; The file is Shift-JIS text with CR LF line ends. It has eight sections in a fixed",
    ";; order, each ended by a line that starts with \"*\"; lines that start with \";\" are",
    ";; comments and empty lines are skipped. In sections 5 to 8 every line starts with a",
    ";; number (decimal, or \"$\" and hex digits) in its first column; the words after the",
    ";; number are notes. A numeric section ends after its full count of numbers, so keep",
    ";; every line and change only the numbers.",
    ";",
    "; 1: schedule files for slots 1 to 5, one name a line; new entries go to the first.",
    ";    A name is taken from the folder sdb is started in; a full path works anywhere.",
};

// ... and after it.
constexpr const char* StarterTail[] = {
    "*",
    "; 2: the file of slot 0, whose entries mark their days in the calendar (remove the",
    ";    \";\" to use one).",
    ";holiday.dat",
    "*",
    "; 3: switch lines, applied before the command line's (the first character is",
    ";    skipped, so write -D30). For example, a date window of 30 days:",
    ";-D30",
    "*",
    "; 4: free notes, ignored.",
    "*",
    "; 5: calendar attributes 1-20. An attribute is a colour, 1 blue, 2 green, 3 cyan,",
    ";    4 red, 5 magenta, 6 yellow, 7 normal (9-14 the same as a background, 15",
    ";    reverse), plus $10 reverse, $20 blink, $40 underline, $80 bold: $17 is reverse.",
    "7       1 month titles",
    "7       2 weekday header",
    "$10     3 today: added to its day (reverse)",
    "$40     4 days of slot-0 entries (underline)",
    "7       5 unused",
    "4       6 Sunday",
    "7       7 Monday",
    "7       8 Tuesday",
    "7       9 Wednesday",
    "7      10 Thursday",
    "7      11 Friday",
    "7      12 Saturday",
    "7      13 cells before the first day of a month",
    "7      14 unused",
    "7      15 unused",
    "7      16 unused",
    "7      17 unused",
    "7      18 unused",
    "7      19 unused",
    "7      20 unused",
    "; 6: screen attributes 1-20.",
    "7       1 table header",
    "7       2 table cells and key legends",
    "$17     3 the cell under the cursor (reverse)",
    "$47     4 the cell being edited (underline)",
    "7       5 search condition",
    "$17     6 search condition, selected (reverse)",
    "7       7 menu item",
    "$17     8 menu item, selected (reverse)",
    "7       9 the date editor's brackets in the calendar",
    "7      10 unused",
    "7      11 unused",
    "7      12 unused",
    "7      13 unused",
    "7      14 unused",
    "7      15 unused",
    "7      16 unused",
    "7      17 unused",
    "7      18 unused",
    "7      19 unused",
    "7      20 unused",
    "; 7: spare attributes 1-10 (read, no effect).",
    "7       1",
    "7       2",
    "7       3",
    "7       4",
    "7       5",
    "7       6",
    "7       7",
    "7       8",
    "7       9",
    "7      10",
    "; 8: the first screen columns of the table's eight columns (each one blank apart).",
    "1       start date",
    "10      end date",
    "19      weekday",
    "24      time",
    "31      !",
    "33      * (an option is set)",
    "35      category",
    "40      text (to column 79)",
};

// Lines added to the usage text by --help.
constexpr const char* HelpLines[] = {
    "    --help:    Help (this text)",
    "    --version: Version",
    "    --init:    Write a starter SDB.ENV",
    "",
    "  Manual: man sdb; the files: man sdb.env, man sdb-schedule",
};

// --version: the program's name and the version of the build.
void printVersion() {
  // Printed before any configuration is read, so the version can be shown even where SDB.ENV is
  // absent or broken.
  hostMessageLine(std::string("sdb ") + ProgramVersion);
  // Control does not come back from here, which is what makes the first long option found in
  // runLongOption the only one that acts.
  endProgram(0);
}

// --help: the usage text, the long options and where to read more.
void printHelp() {
  // printUsageLines is used here and not showUsage, because showUsage ends the program itself and
  // the long options below would never be printed.
  printUsageLines();
  for (const char* line : HelpLines) hostMessageLine(line);
  endProgram(0);
}

// Writes a starter configuration to configPath, never over anything that is there.
void writeStarter() {
  // Names in section 1 are read from the current folder, so with SDB set the schedule file
  // is named with its full path, beside the configuration.
  std::string schedule = StarterSchedule;
  // With no configuration directory the bare name stays, and it is then looked up in whatever
  // folder sdb is started in.
  if (!configDirectory.empty()) {
    std::string full = expandFullPath(joinPath(configDirectory, StarterSchedule));
    // A full path longer than CountedStringMax is dropped and the bare name kept; a path of
    // exactly that length is still accepted.
    if (full.size() <= CountedStringMax) schedule = full;
  }
  std::string whyNot;
  int errorNumber = 0;
  const std::string shown = shownName(configPath);
  // The whole text is built first and handed over in one call, and createNewFile itself reports a
  // file that is already there, so no separate check beforehand is needed. Only Created leads on
  // to the messages below the switch.
  switch (createNewFile(configPath, starterConfiguration(schedule), whyNot, errorNumber)) {
    case NewFileOutcome::Created:
      break;
    case NewFileOutcome::AlreadyThere:
      // No break follows because fatalEnd does not return; if it did, control would run on into
      // the Failed case and report a second, wrong cause.
      fatalEnd(errorNumber, "sdb: " + shown + " is there already; it was left as it is.");
    case NewFileOutcome::Failed:
      fatalEnd(errorNumber, "sdb: cannot write " + shown + ": " + whyNot);
  }
  hostMessageLine("Wrote a starter configuration: " + configPath);
  // The comparison is by content, so it holds both when no configuration directory was set and
  // when the full path was too long; the user is then told that the schedule depends on the
  // starting folder.
  if (schedule == StarterSchedule) {
    hostMessageLine("New entries go to schedule.dat in the folder sdb is started in.");
  } else {
    hostMessageLine("New entries go to " + schedule + ".");
  }
  endProgram(0);
}

}  // namespace

// Goes through the arguments in order and compares each one whole. The first match ends the
// program: with -D30 --help --init the help is printed and no file is written. Arguments that
// match nothing are passed over without a message, so a return means that none of the three
// options was given and the normal start can go on.
void runLongOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--version") printVersion();
    if (argument == "--help") printHelp();
    if (argument == "--init") writeStarter();
  }
}

// Builds the command to suggest from the arguments of the run that found no configuration. Only a
// first argument that starts with "=" is carried over: =work gives "sdb =work --init", while -D30
// gives plain "sdb --init".
void sayHowToMakeConfiguration(const std::vector<std::string>& arguments) {
  std::string command = "sdb --init";
  // The list must be tested for being empty before its first element is touched; the order of
  // these conditions matters.
  if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] == '=') {
    // The argument is held as Shift-JIS and is converted so that it reads properly in the message.
    command = "sdb " + sjisToUtf8OrKeep(arguments[0]) + " --init";
  }
  // The line is handed to sayAtExit, so the caller still has to end the program.
  sayAtExit("sdb: to write a starter configuration file there, run: " + command + " (see man sdb)");
}

// Joins the head, the schedule name and the tail in that order. The name has to stand directly
// before the tail, whose first line "*" closes section 1. It is inserted unchanged, so it must be
// a single line in the encoding of the file; writeStarter also keeps it within CountedStringMax.
std::string starterConfiguration(const std::string& scheduleName) {
  std::string text;
  // Each line, the last one included, gets CR LF here, so the tables above must hold their lines
  // without line ends.
  for (const char* line : StarterHead) text += std::string(line) + "\r\n";
  text += scheduleName + "\r\n";
  for (const char* line : StarterTail) text += std::string(line) + "\r\n";
  return text;
}
