// Reading SDB.ENV and the command line: where the file is found, which names fill which slots,
// the switches, the numeric sections and their end rules, the messages that end the program.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "data/run_state.h"
#include "host/base/encoding.h"
#include "host/base/paths.h"
#include "support/files.h"
#include "support/session.h"

namespace {

// Expected days and windows below are written as offsets from this day, so a case can be checked
// by adding its switch values. Weekday 2 is also where the weekday window starts.
constexpr DayNumber Tuesday = 727218;  // 1992/01/21, weekday 2

// Lines joined with CR LF, as the configuration file is written.
std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Holds only what the session itself reports. The values read from the configuration stay in
// globals such as fileSlots, nonEdit and baseDate, which the tests check directly after the run.
// The next call of configure() overwrites them, so a test comparing two runs must copy the first
// run's values in between.
struct ConfigRun {
  SessionResult session;
  std::string cwd;  // the working directory of the run, in Shift-JIS
};

// Runs readConfiguration as start-up does: shell state at its first values, then the date
// and the windows of start-up steps 2 to 7 (date window +10, weekday window +2).
ConfigRun configure(std::map<std::string, std::string> files, std::vector<std::string> arguments = {},
                    std::optional<std::string> sdb = std::nullopt, std::string directory = "") {
  SessionSpec setup;
  setup.files = std::move(files);
  setup.arguments = std::move(arguments);
  setup.directory = std::move(directory);
  // Without a value the variable is left out of the setup, which is a different case from setting
  // it to an empty string.
  if (sdb) setup.environment["SDB"] = *sdb;
  ConfigRun run;
  run.session = runSession(setup, [&] {
    // The globals outlive a run, so the reset has to come first. Otherwise a switch set by one
    // case, such as nonEdit, would still be on in the next. The dates follow the reset and precede
    // the reading, because the switches change them.
    resetShellState();
    // Taken inside the session, where the run's own working directory is current, and before the
    // reading, so that it is known even when the reading ends the program.
    run.cwd = currentDirectory();
    baseDate = Tuesday;
    dateWindow = DateWindow{Tuesday, Tuesday + 10};
    weekdayWindow = WeekdayWindow{2, 4};
    readConfiguration();
  });
  return run;
}

// The exit code can't tell this: a missing file, too many files and the usage text all end the
// program with 0.
bool returned(const ConfigRun& run) { return !run.session.programEnded; }

// Both bounds are inclusive, hence the + 1 for the end pointer: entries(columnStarts, 0, 8) gives
// nine values. Widening to int lets the result be compared with the plain int lists of the cases.
std::vector<int> entries(const int16_t* table, int first, int last) {
  return std::vector<int>(table + first, table + last + 1);
}

// Each line ends with LF alone, the blank second one too. The tests compare the whole output with
// this text, so anything printed besides it fails them.
std::string usageText() {
  const char* lines[] = {
      "簡易ｽｹｼﾞｭｰﾙ･ﾃﾞｰﾀﾍﾞｰｽ SDB ver 0.16 (92/1/22)",
      "",
      "  SDB [file names] [-sw]",
      "    -?:  Help",
      "    -X:  Non Edit",
      "    -Mn: Line mode",
      "    -Wn: Week width",
      "    -Dn: Date width",
      "    -.n: Base Date",
      "    -C: Cursor control",
      "    -N: Normal CRT",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}

}  // namespace

TEST(ConfigurationFile, IsFoundThroughTheSdbDirectoryAndTheEqualsArgument) {
  struct Case {
    const char* what;
    std::optional<std::string> sdb;  // "<cwd>" stands for the working directory
    std::vector<std::string> arguments;
    std::string expectedFile;  // relative to the working directory, or absolute
  } cases[] = {
      {"no SDB: the current directory", std::nullopt, {}, "SDB.ENV"},
      {"relative SDB", "cfg", {}, "cfg/SDB.ENV"},
      {"SDB with a separator", "cfg/", {}, "cfg/SDB.ENV"},
      {"absolute SDB", "<cwd>/cfg", {}, "cfg/SDB.ENV"},
      {"= first names a file there", "cfg", {"=MY.ENV"}, "cfg/MY.ENV"},
      {"= second is ignored", "cfg", {"-X", "=MY.ENV"}, "cfg/SDB.ENV"},
      {"= with an absolute name", "cfg", {"=<cwd>/other/O.ENV"}, "other/O.ENV"},
      {"dots are resolved", std::nullopt, {"=cfg/./x/../MY.ENV"}, "cfg/MY.ENV"},
  };
  for (const Case& c : cases) {
    // Made before the run because the absolute cases need its path in SDB or in an argument before
    // configure() is called.
    ScratchDir scratch("sdb-config-");
    std::string cwd = scratch.dir.string();
    // Works on its own copy and replaces the first mark only; 5 is the length of "<cwd>". With
    // /tmp/t as the directory, "=<cwd>/other/O.ENV" becomes "=/tmp/t/other/O.ENV".
    auto place = [&](std::string s) {
      size_t at = s.find("<cwd>");
      if (at != std::string::npos) s.replace(at, 5, cwd);
      return s;
    };
    // The explicit optional type is needed, since a string and nullopt have no common type for the
    // conditional operator.
    std::optional<std::string> sdb = c.sdb ? std::optional<std::string>(place(*c.sdb)) : std::nullopt;
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(place(a));
    // Every candidate file exists and names its own schedule file, so the one read shows.
    std::map<std::string, std::string> files;
    for (const char* name : {"SDB.ENV", "cfg/SDB.ENV", "cfg/MY.ENV", "other/O.ENV"}) {
      // Names in section 1 are relative to the working directory, not to the configuration file.
      // Reading cfg/MY.ENV therefore puts <cwd>/cfg/MY.ENV.dat into slot 1, which the check of
      // slot 1 relies on.
      files[name] = crlf({std::string(name) + ".dat", "*"});
    }
    ConfigRun run = configure(files, arguments, sdb, cwd);
    std::string expected = cwd + "/" + c.expectedFile;
    EXPECT_TRUE(returned(run)) << c.what;
    EXPECT_EQ(configPath, expected) << c.what;
    EXPECT_EQ(fileSlots[1].name, cwd + "/" + c.expectedFile + ".dat") << c.what;
    // The directory is empty without SDB and otherwise ends with a separator, whether SDB was
    // given as "cfg" or "cfg/". The test for empty comes first because size() - 1 would wrap
    // around on an empty string and substr would throw.
    EXPECT_EQ(configDirectory.empty() ? "" : configDirectory.substr(configDirectory.size() - 1),
              c.sdb ? "/" : "")
        << c.what;
  }
}

TEST(ConfigurationFile, MissingFileIsReportedAndEndsWithZero) {
  ConfigRun run = configure({}, {}, std::string("nowhere"));
  EXPECT_EQ(run.session.exitCode, 0);
  EXPECT_TRUE(run.session.programEnded);
  EXPECT_EQ(run.session.output, run.cwd + "/nowhere/SDB.ENV is not found.\n");
}

TEST(FileSlotNames, SectionOneIsRelativeToTheCurrentDirectoryArgumentsToSdb) {
  std::map<std::string, std::string> files = {{"cfg/SDB.ENV", crlf({"a.dat", "b.dat", "*"})}};
  // A name with a second "/" is an absolute path, not a switch.
  ConfigRun run = configure(files, {"w.dat", "/abs/x.dat", "/x"}, std::string("cfg"));
  ASSERT_TRUE(returned(run));
  EXPECT_EQ(fileSlots[1].name, run.cwd + "/a.dat");
  EXPECT_EQ(fileSlots[2].name, run.cwd + "/b.dat");
  EXPECT_EQ(fileSlots[3].name, run.cwd + "/cfg/w.dat");
  EXPECT_EQ(fileSlots[4].name, "/abs/x.dat");
  EXPECT_TRUE(nonEdit);
  EXPECT_EQ(currentSlot, 3);  // the slot of the first name on the command line

  // The same files without arguments: the start slot falls back to 1, and slot 3, filled by w.dat
  // in the run before, is empty again.
  run = configure(files, {}, std::string("cfg"));
  EXPECT_EQ(currentSlot, 1);
  EXPECT_EQ(fileSlots[3].name, "");
}

// Names are compared after their dots are resolved, though no folder "sub" was made. a.dat takes
// number 1, ./a.dat uses up 2 and leaves it empty, b.dat gets 3, and sub/../a.dat from the command
// line uses up 4.
TEST(FileSlotNames, RepeatedNameUsesUpASlotNumber) {
  ConfigRun run = configure({{"SDB.ENV", crlf({"a.dat", "./a.dat", "b.dat", "*"})}}, {"sub/../a.dat"});
  ASSERT_TRUE(returned(run));
  EXPECT_EQ(fileSlots[1].name, run.cwd + "/a.dat");
  EXPECT_EQ(fileSlots[2].name, "");
  EXPECT_EQ(fileSlots[3].name, run.cwd + "/b.dat");
  EXPECT_EQ(fileSlots[4].name, "");
  // The command line would have started at slot 4, which stayed empty.
  EXPECT_EQ(currentSlot, 1);
}

// Since a repeated name also uses up a number, 1.dat given again after five files counts as the
// sixth and ends the program just as 6.dat does.
TEST(FileSlotNames, ASixthFileEndsWithTooManyFiles) {
  std::string five = crlf({"1.dat", "2.dat", "3.dat", "4.dat", "5.dat", "*"});
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a new name", {"6.dat"}},
      {"a repeated name past slot 5", {"1.dat"}},
  };
  for (const Case& c : cases) {
    ConfigRun run = configure({{"SDB.ENV", five}}, c.arguments);
    EXPECT_TRUE(run.session.programEnded) << c.what;
    EXPECT_EQ(run.session.exitCode, 0) << c.what;
    EXPECT_EQ(run.session.output, "Too many files.\n") << c.what;
  }
  // The limit itself: exactly five names are accepted and the last one lands in slot 5.
  ConfigRun run = configure({{"SDB.ENV", five}});
  EXPECT_TRUE(returned(run));
  EXPECT_EQ(fileSlots[5].name, run.cwd + "/5.dat");
}

// Both lines of section 2 write to the same slot, so a.dat replaces h1.dat. Slot 1 holds the same
// path and is kept.
TEST(FileSlotNames, SectionTwoNamesSlotZeroAndTheLastLineWins) {
  ConfigRun run = configure({{"SDB.ENV", crlf({"a.dat", "*", "h1.dat", "a.dat", "*"})}});
  ASSERT_TRUE(returned(run));
  EXPECT_EQ(fileSlots[0].name, run.cwd + "/a.dat");
  EXPECT_EQ(fileSlots[1].name, run.cwd + "/a.dat");  // slot 0 takes no part in the repeat rule
  EXPECT_EQ(currentSlot, 1);
}

TEST(FileSlotNames, FullPathsAreNeverCut) {
  // The temporary directory's path length varies; fill the name up to exactly 255 bytes.
  ScratchDir scratch("sdb-config-");
  std::string cwd = scratch.dir.string();
  // The 1 is for the separator: a directory of 30 bytes leaves 224 for the name, and 30 + 1 + 224
  // = 255. The directory's path must itself be shorter than 255 bytes, or the unsigned subtraction
  // wraps around.
  std::string fits(255 - cwd.size() - 1, 'n');
  ConfigRun run = configure({{"SDB.ENV", crlf({fits, "*"})}}, {}, std::nullopt, cwd);
  EXPECT_TRUE(returned(run));
  EXPECT_EQ(fileSlots[1].name, cwd + "/" + fits);

  // One byte more, 256, ends the program with code 3 instead of shortening the name. The message
  // must hold the name in full. This one comes from the command line, the fitting one from section
  // 1.
  ConfigRun longer = configure({{"SDB.ENV", crlf({"a.dat", "*"})}}, {fits + "x"}, std::nullopt, cwd);
  EXPECT_EQ(longer.session.exitCode, 3);
  EXPECT_NE(longer.session.messages.find(fits + "x"), std::string::npos) << longer.session.messages;
}

TEST(Switches, EachLetterAndItsStopRule) {
  // A number takes the rest of its argument: -D30X gives a width of 0 and never reaches the X,
  // while -XD30 applies both. Switches before a bad letter stay in force, as the X of -X-C does.
  // The weekday end is taken modulo 7 with the sign kept: 2 + 5 = 7 gives 0, and 2 - 10 = -8 gives
  // -1. -M1 selects 19 lines and -M2 24; -M3 and a bare -M change nothing.
  struct Case {
    std::vector<std::string> arguments;
    bool usage;
    bool nonEdit, cursorControl, normalConsole;
    int lastLine;
    DayNumber dateTo;
    int weekTo;
    DayNumber base;
  } cases[] = {
      {{"-XCN"}, false, true, true, true, 24, Tuesday + 10, 4, Tuesday},
      {{"/xcn"}, false, true, true, true, 24, Tuesday + 10, 4, Tuesday},
      {{"-D30X"}, false, false, false, false, 24, Tuesday, 4, Tuesday},
      {{"-XD30"}, false, true, false, false, 24, Tuesday + 30, 4, Tuesday},
      {{"-D-3"}, false, false, false, false, 24, Tuesday - 3, 4, Tuesday},
      {{"-X-C"}, true, true, false, false, 24, Tuesday + 10, 4, Tuesday},
      {{"-M1"}, false, false, false, false, 19, Tuesday + 10, 4, Tuesday},
      {{"-M1", "-M3"}, false, false, false, false, 19, Tuesday + 10, 4, Tuesday},
      {{"-M1", "-M"}, false, false, false, false, 19, Tuesday + 10, 4, Tuesday},
      {{"-M1", "/m2"}, false, false, false, false, 24, Tuesday + 10, 4, Tuesday},
      {{"-W-10"}, false, false, false, false, 24, Tuesday + 10, -1, Tuesday},
      {{"-W5"}, false, false, false, false, 24, Tuesday + 10, 0, Tuesday},
      {{"-.5", "-D3", "-W1"}, false, false, false, false, 24, Tuesday + 3, 3, Tuesday + 5},
      {{"-.5", "-.-2"}, false, false, false, false, 24, Tuesday + 10, 4, Tuesday + 3},
      {{"-"}, false, false, false, false, 24, Tuesday + 10, 4, Tuesday},
      {{"-?"}, true, false, false, false, 24, Tuesday + 10, 4, Tuesday},
      {{"-Q"}, true, false, false, false, 24, Tuesday + 10, 4, Tuesday},
      {{"-X", "-\x82\xa0"}, true, true, false, false, 24, Tuesday + 10, 4, Tuesday},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.arguments);
    ConfigRun run = configure({{"SDB.ENV", crlf({"a.dat", "*"})}}, c.arguments);
    EXPECT_EQ(run.session.programEnded, c.usage) << what;
    EXPECT_EQ(run.session.output, c.usage ? usageText() : "") << what;
    EXPECT_EQ(run.session.exitCode, 0) << what;
    EXPECT_EQ(nonEdit, c.nonEdit) << what;
    EXPECT_EQ(cursorControl, c.cursorControl) << what;
    EXPECT_EQ(normalConsole, c.normalConsole) << what;
    EXPECT_EQ(lastLine, c.lastLine) << what;
    // No switch moves the start of a window. After -.5 the base date is Tuesday + 5, but -D3 still
    // counts from the window's start and ends it at Tuesday + 3.
    EXPECT_EQ(dateWindow.from, Tuesday) << what;
    EXPECT_EQ(dateWindow.to, c.dateTo) << what;
    EXPECT_EQ(weekdayWindow.from, 2) << what;
    EXPECT_EQ(weekdayWindow.to, c.weekTo) << what;
    EXPECT_EQ(baseDate, c.base) << what;
  }
}

TEST(Switches, OptionLinesSkipTheirFirstCharacterAndComeBeforeTheCommandLine) {
  // The first character is dropped whatever it is: "X" leaves nothing, "XX" leaves the switch X,
  // and "  -X" leaves a blank where a letter is expected, which brings up the usage text. M is
  // replaced by the later value, whereas the base date adds up: 2 + 3 = 5.
  struct Case {
    const char* what;
    std::string optionLine;
    std::vector<std::string> arguments;
    bool usage;
    bool nonEdit;
    int lastLine;
    DayNumber base;
  } cases[] = {
      {"X alone does nothing", "X", {}, false, false, 24, Tuesday},
      {"XX sets non-edit", "XX", {}, false, true, 24, Tuesday},
      {"a blank as second character", "  -X", {}, true, false, 24, Tuesday},
      {"the command line overrides M", "-M1", {"-M2"}, false, false, 24, Tuesday},
      {"the command line adds to .", "-.2", {"-.3"}, false, false, 24, Tuesday + 5},
  };
  for (const Case& c : cases) {
    // The first star ends section 1 and the second an empty section 2, so the option line is the
    // only line of section 3.
    ConfigRun run = configure({{"SDB.ENV", crlf({"a.dat", "*", "*", c.optionLine, "*"})}}, c.arguments);
    EXPECT_EQ(run.session.programEnded, c.usage) << c.what;
    EXPECT_EQ(run.session.output, c.usage ? usageText() : "") << c.what;
    EXPECT_EQ(nonEdit, c.nonEdit) << c.what;
    EXPECT_EQ(lastLine, c.lastLine) << c.what;
    EXPECT_EQ(baseDate, c.base) << c.what;
  }
}

TEST(NumericSections, EndOnTheirStarLineOrOnTheirCount) {
  const std::string head = crlf({"a.dat", "*", "*", "*", "*"});  // sections 1 to 4
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(std::to_string(i));
  std::string twentyLines;
  for (const std::string& n : twenty) twentyLines += n + "\r\n";
  // 7 is what the attribute entries hold after the reset, so a 7 in an expected list means that
  // the entry was not written.
  std::vector<int> sevens20(20, 7), sevens10(10, 7);
  // Nine values, though the section reads eight: the last, 81, is not read from the file and is
  // expected in all three cases.
  std::vector<int> defaultColumns = {1, 10, 19, 24, 31, 33, 35, 40, 81};

  struct Case {
    const char* what;
    std::string body;  // after section 4
    std::vector<int> calendar, screen, spare, columns;
  };
  std::vector<Case> cases;
  {
    std::vector<int> screen = sevens20;
    // $17 is hexadecimal and equals the 23 on the next line. The star then ends the section and
    // writes 0 to the entry whose turn it was, the third.
    screen[0] = 23, screen[1] = 23, screen[2] = 0;
    std::vector<int> spare = sevens10;
    spare[0] = 0;
    std::vector<int> calendar = sevens20;
    calendar[0] = 0;
    cases.push_back({"a star first sets its entry to 0",
                     crlf({"*", "$17", "23", "*", "*", "2", "12", "22", "32", "42", "52", "62", "72"}),
                     calendar,
                     screen,
                     spare,
                     {2, 12, 22, 32, 42, 52, 62, 72, 81}});
  }
  {
    std::vector<int> calendar(twenty.size());
    // Twenty numbers end the section by count, with its star still unread. That star becomes the
    // first line of the screen section, sets its first entry to 0 and ends it, so 40 and 41 go to
    // the spare entries. The file stops there and the columns keep their defaults.
    for (int i = 0; i < 20; ++i) calendar[i] = i + 1;
    std::vector<int> screen = sevens20;
    screen[0] = 0;
    std::vector<int> spare = sevens10;
    spare[0] = 40, spare[1] = 41, spare[2] = 0;
    cases.push_back({"a full section's star is read one section late",
                     twentyLines + crlf({"*", "40", "41", "*"}), calendar, screen, spare, defaultColumns});
  }
  {
    std::vector<int> calendar = sevens20;
    // Digits count up to the first other character, so 12abc is 12 and abc is 0. Values are cut to
    // 16 bits with a sign: 70000 - 65536 = 4464, and $FFFF is -1. " -5" gives 0, and the last 0 is
    // the star's.
    calendar[0] = 12, calendar[1] = 0, calendar[2] = 4464, calendar[3] = -1, calendar[4] = 0, calendar[5] = 0;
    std::vector<int> screen = sevens20;
    screen[0] = 0;
    std::vector<int> spare = sevens10;
    spare[0] = 0;
    // LF alone ends lines as well; comments and empty lines are skipped in every section.
    cases.push_back({"number forms",
                     "12abc\n;comment\n\nabc\n70000\n$FFFF\n -5\n*\n*\n*\n1\n2\n3\n4\n5\n6\n7\n8\n*\n",
                     calendar,
                     screen,
                     spare,
                     {1, 2, 3, 4, 5, 6, 7, 8, 81}});
  }
  for (const Case& c : cases) {
    ConfigRun run = configure({{"SDB.ENV", head + c.body}});
    EXPECT_TRUE(returned(run)) << c.what;
    EXPECT_EQ(entries(calendarAttributes, 1, 20), c.calendar) << c.what;
    EXPECT_EQ(entries(screenAttributes, 1, 20), c.screen) << c.what;
    EXPECT_EQ(entries(spareAttributes, 1, 10), c.spare) << c.what;
    EXPECT_EQ(entries(columnStarts, 0, 8), c.columns) << c.what;
  }
}

TEST(ConfigurationFile, EndingEarlyKeepsWhatWasRead) {
  // The end of the text counts as the end of the configuration, not as an error, and values read
  // up to then stay. The end mark does the same: the star and the 9 behind it are not read, so the
  // second screen entry remains 7.
  struct Case {
    const char* what;
    std::string content;
    std::string slotOne;  // relative to the working directory; empty = none
    bool nonEdit;
    std::vector<int> screen;  // entries 1 to 3
  } cases[] = {
      {"empty file", "", "", false, {7, 7, 7}},
      {"section 1 without its star or line end", "a.dat", "a.dat", false, {7, 7, 7}},
      {"inside section 3", crlf({"a.dat", "*", "*", "-X"}), "a.dat", true, {7, 7, 7}},
      {"inside section 6", crlf({"a.dat", "*", "*", "*", "*", "*", "5", "6"}), "a.dat", false, {5, 6, 7}},
      {"at an end mark",
       crlf({"a.dat", "*", "*", "*", "*", "*", "5"}) + "\x1a"
                                                       "*\r\n9\r\n",
       "a.dat",
       false,
       {5, 7, 7}},
  };
  for (const Case& c : cases) {
    ConfigRun run = configure({{"SDB.ENV", c.content}});
    EXPECT_TRUE(returned(run)) << c.what;
    EXPECT_EQ(fileSlots[1].name, c.slotOne.empty() ? "" : run.cwd + "/" + c.slotOne) << c.what;
    EXPECT_EQ(nonEdit, c.nonEdit) << c.what;
    EXPECT_EQ(entries(screenAttributes, 1, 3), c.screen) << c.what;
  }
}

TEST(ConfigurationFile, LongLinesAreCutTo255Bytes) {
  // Past 255 bytes the line is skipped: neither applied nor read as a line of its own.
  std::string optionLine = "-" + std::string(254, 'C') + "-XX";
  ConfigRun run = configure({{"SDB.ENV", crlf({"a.dat", "*", "*", optionLine, "*"})}});
  EXPECT_TRUE(returned(run));
  EXPECT_TRUE(cursorControl);
  EXPECT_FALSE(nonEdit);
}

// readConfigurationFrom, the reader for another program, stops where sdb's start-up stops, with
// the same messages and exit code in its result, but writes nothing and never ends the program.
TEST(ConfigurationFile, TheReaderForAnotherProgramStopsAsSdbDoesWithoutEnding) {
  // Both runs of a case share this directory, so their full paths can be compared as they are.
  ScratchDir scratch("sdb-config-");
  const std::string cwd = scratch.dir.string();
  const std::string five = crlf({"1.dat", "2.dat", "3.dat", "4.dat", "5.dat", "*"});
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
    std::optional<std::string> sdb;
  } cases[] = {
      {"a good set", {{"SDB.ENV", crlf({"a.dat", "*", "h.dat", "*", "-X", "*"})}}, {"w.dat", "-.3"}, {}},
      {"no configuration file", {}, {}, std::string("nowhere")},
      {"too many files", {{"SDB.ENV", five}}, {"6.dat"}, {}},
      {"a bad switch line", {{"SDB.ENV", crlf({"a.dat", "*", "*", "-Q", "*"})}}, {}, {}},
      {"a bad switch argument", {{"SDB.ENV", crlf({"a.dat", "*"})}}, {"-Z"}, {}},
      {"a configuration that is a folder", {{"cfg/SDB.ENV/x", ""}}, {}, std::string("cfg")},
      {"a name too long", {{"SDB.ENV", crlf({"a.dat", "*"})}}, {std::string(300, 'n')}, {}},
  };
  for (const Case& c : cases) {
    ConfigRun sdb = configure(c.files, c.arguments, c.sdb, cwd);
    // Copied now, because the second run resets and refills the same globals.
    const std::vector<std::string> sdbSlots = {fileSlots[0].name, fileSlots[1].name, fileSlots[2].name};
    const bool sdbSwitches[] = {nonEdit, baseDate == Tuesday + 3};

    SessionSpec setup;
    setup.files = c.files;
    setup.directory = cwd;
    if (c.sdb) setup.environment["SDB"] = *c.sdb;
    ConfigStop stop;
    bool read = false;
    SessionResult other = runSession(setup, [&] {
      resetShellState();
      // Only the base date is set here, not the two windows, so the windows are not among the
      // values compared.
      baseDate = Tuesday;
      // The arguments are handed over directly and not through the session's setup, as the first
      // run's are.
      read = readConfigurationFrom(c.arguments, stop);
    });
    EXPECT_FALSE(other.programEnded) << c.what;
    EXPECT_EQ(other.output, "") << c.what;
    EXPECT_EQ(other.messages, "") << c.what;
    EXPECT_EQ(read, !sdb.session.programEnded) << c.what;
    if (read) {
      EXPECT_EQ((std::vector<std::string>{fileSlots[0].name, fileSlots[1].name, fileSlots[2].name}), sdbSlots)
          << c.what;
      EXPECT_EQ(nonEdit, sdbSwitches[0]) << c.what;
      EXPECT_EQ(baseDate == Tuesday + 3, sdbSwitches[1]) << c.what;
      // The stop is examined only when the reading failed.
      continue;
    }
    // Fatal means a nonzero exit code. The endings with 0, such as too many files or a bad switch,
    // are not fatal although the reading stops there too.
    EXPECT_EQ(stop.fatal, sdb.session.exitCode != 0) << c.what;
    EXPECT_EQ(stop.noConfiguration, sdb.session.messages.find("sdb --init") != std::string::npos) << c.what;
    // The two kinds of ending go to different places: a fatal one is a single line among the
    // session's messages, the others are lines of its normal output.
    if (stop.fatal) {
      EXPECT_EQ(stop.code, sdb.session.exitCode) << c.what;
      ASSERT_EQ(stop.lines.size(), 1u) << c.what;
      EXPECT_EQ(stop.lines[0] + "\n", sdb.session.messages) << c.what;
    } else {
      std::string shown;
      // The lines of the stop are converted before the comparison because the session's output is
      // in UTF-8.
      for (const std::string& line : stop.lines) shown += sjisToUtf8OrKeep(line) + "\n";
      EXPECT_EQ(shown, sdb.session.output) << c.what;
    }
  }
}
