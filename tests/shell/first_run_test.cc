// The long options and the first run: --version and --help without a configuration file,
// --init writing the starter SDB.ENV (and never over anything), the hint after a missing
// SDB.ENV, and the DOS-style switches that keep their meaning.
#include "shell/first_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/run_state.h"
#include "shell/program.h"
#include "shell/version.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;

std::string examplesFile(const std::string& name) {
  return readFile(fs::path(SDB_SOURCE_DIR) / "examples" / name);
}

// The whole program with these arguments in a directory holding files (no SDB.ENV unless given).
SessionResult run(std::vector<std::string> arguments, std::map<std::string, std::string> files = {},
                  std::optional<std::string> sdb = std::nullopt, std::string directory = "") {
  SessionSpec setup;
  setup.arguments = std::move(arguments);
  setup.files = std::move(files);
  setup.directory = std::move(directory);
  if (sdb) setup.environment["SDB"] = *sdb;
  return runProgram(setup);
}

const std::string usageHead = "簡易ｽｹｼﾞｭｰﾙ･ﾃﾞｰﾀﾍﾞｰｽ SDB ver 0.16 (92/1/22)\n";

}  // namespace

TEST(LongOptions, VersionAndHelpWorkWithoutAConfigurationFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files;
  } cases[] = {
      {{}, {}},
      {{"-X"}, {}},                             // switches before it are not applied
      {{"=MY.ENV", "-D30"}, {}},                // nor a configuration file named with "="
      {{}, {{"SDB.ENV", "*\r\n*\r\n-?\r\n"}}},  // a configuration that would show the usage is not read
  };
  for (const Case& c : cases) {
    for (const char* option : {"--version", "--help"}) {
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back(option);
      SessionResult result = run(arguments, c.files);
      std::string what = std::string(option) + " after " + std::to_string(c.arguments.size()) + " arguments";
      EXPECT_EQ(result.exitCode, 0) << what;
      EXPECT_EQ(result.console, "") << what;
      if (std::string(option) == "--version") {
        EXPECT_EQ(result.output, std::string("sdb ") + ProgramVersion + "\n") << what;
      } else {
        EXPECT_EQ(result.output.substr(0, usageHead.size()), usageHead) << what;
        EXPECT_NE(result.output.find("    -N: Normal CRT\n    --help:"), std::string::npos) << what;
        EXPECT_NE(result.output.find("--init"), std::string::npos) << what;
        EXPECT_NE(result.output.find("man sdb"), std::string::npos) << what;
      }
    }
  }
  EXPECT_STRNE(ProgramVersion, "");
}

TEST(LongOptions, DosSwitchesKeepTheirMeaning) {
  const std::map<std::string, std::string> env = {{"SDB.ENV", "*\r\n*\r\n*\r\n*\r\n"}};
  // The usage text ends with the line of -N, without the long options.
  const std::string usageTail = "    -N: Normal CRT\n";
  for (const char* argument : {"-?", "/?", "-H", "-version", "--Version", "--ini", "---help"}) {
    SessionResult result = run({argument}, env);
    EXPECT_EQ(result.exitCode, 0) << argument;
    EXPECT_EQ(result.output.substr(0, usageHead.size()), usageHead) << argument;
    EXPECT_EQ(result.output.substr(result.output.size() - usageTail.size()), usageTail) << argument;
    EXPECT_EQ(result.files.size(), 1u) << argument;
  }
  // Without SDB.ENV a DOS switch still stops at the missing file.
  SessionResult missing = run({"-?"});
  EXPECT_NE(missing.output.find("SDB.ENV is not found."), std::string::npos);
  EXPECT_FALSE(missing.hasFile("SDB.ENV"));
}

TEST(FirstRun, AMissingConfigurationKeepsItsLineAndSaysHowToMakeOne) {
  struct Case {
    std::vector<std::string> arguments;
    std::string command;
  } cases[] = {
      {{}, "sdb --init"},
      {{"-X", "work.dat"}, "sdb --init"},
      {{"=MY.ENV"}, "sdb =MY.ENV --init"},
  };
  for (const Case& c : cases) {
    SessionResult result = run(c.arguments);
    std::string name = c.command == "sdb --init" ? "SDB.ENV" : "MY.ENV";
    EXPECT_EQ(result.exitCode, 0) << c.command;
    EXPECT_EQ(result.output, result.directory + "/" + name + " is not found.\n") << c.command;
    EXPECT_NE(result.messages.find("run: " + c.command + " "), std::string::npos) << result.messages;
    EXPECT_TRUE(result.files.empty()) << c.command;
  }
}

TEST(FirstRun, InitWritesTheStarterAndTheProgramThenStarts) {
  ScratchDir scratch("sdb-first-run-");
  std::string directory = scratch.dir.string();
  SessionResult init = run({"--init"}, {}, std::nullopt, directory);
  EXPECT_EQ(init.exitCode, 0) << init.messages;
  EXPECT_EQ(init.console, "");
  EXPECT_EQ(init.output, "Wrote a starter configuration: " + directory +
                             "/SDB.ENV\nNew entries go to schedule.dat in the folder sdb is started in.\n");
  // The file is the starter shipped with the examples: Shift-JIS (here plain ASCII), CR LF.
  const std::string starter = examplesFile("SDB.ENV.starter");
  ASSERT_FALSE(starter.empty());
  EXPECT_EQ(init.file("SDB.ENV"), starter);
  EXPECT_EQ(starter, starterConfiguration("schedule.dat"));
  EXPECT_EQ(starter.find('\n'), starter.find("\r\n") + 1);
  for (size_t at = starter.find('\n'); at != std::string::npos; at = starter.find('\n', at + 1)) {
    ASSERT_EQ(starter[at - 1], '\r') << "at byte " << at;
  }

  SessionResult start = run({"-X"}, {}, std::nullopt, directory);
  EXPECT_EQ(start.exitCode, 0) << start.output << start.messages;
  EXPECT_EQ(start.output, "");
  EXPECT_NE(rowText(start, 10).find("開始日"), std::string::npos);
  // What the starter sets: slot 1, no slot 0, the visible highlights, the default columns.
  EXPECT_EQ(fileSlots[1].name, directory + "/schedule.dat");
  EXPECT_EQ(fileSlots[0].name, "");
  EXPECT_EQ(fileSlots[2].name, "");
  EXPECT_EQ(calendarAttributes[BaseDateAttribute], 0x10);  // today, combined into its day cell
  EXPECT_EQ(calendarAttributes[SundayAttribute], 4);       // Sunday
  EXPECT_EQ(calendarAttributes[FillerAttribute], 7);
  EXPECT_EQ(calendarAttributes[20], 7);
  EXPECT_EQ(screenAttributes[CursorCellAttribute], 0x17);         // the cursor cell
  EXPECT_EQ(screenAttributes[InputAttribute], 0x47);              // the cell being edited
  EXPECT_EQ(screenAttributes[SelectedConditionAttribute], 0x17);  // the selected search condition
  EXPECT_EQ(screenAttributes[SelectedMenuItemAttribute], 0x17);   // the selected menu item
  EXPECT_EQ(screenAttributes[BracketAttribute], 7);
  EXPECT_EQ(screenAttributes[20], 7);
  EXPECT_EQ(std::vector<int>(spareAttributes + 1, spareAttributes + 11), std::vector<int>(10, 7));
  EXPECT_EQ(std::vector<int>(columnStarts, columnStarts + 9),
            (std::vector<int>{1, 10, 19, 24, 31, 33, 35, 40, 81}));
  EXPECT_EQ(dateWindow.to, dateWindow.from + 10);  // no switch line is active
}

TEST(FirstRun, InitWritesIntoTheSdbDirectoryOrTheEqualsFile) {
  ScratchDir scratch("sdb-first-run-");
  std::string directory = scratch.dir.string();
  fs::create_directory(directory + "/cfg");
  SessionResult init = run({"--init"}, {}, std::string("cfg"), directory);
  EXPECT_EQ(init.exitCode, 0) << init.messages;
  EXPECT_FALSE(init.hasFile("SDB.ENV"));
  // Names in section 1 are read from the current folder, so the schedule is named in full.
  EXPECT_EQ(init.file("cfg/SDB.ENV"), starterConfiguration(directory + "/cfg/schedule.dat"));
  EXPECT_NE(init.output.find("New entries go to " + directory + "/cfg/schedule.dat.\n"), std::string::npos);

  SessionResult named = run({"=MY.ENV", "--init"}, {}, std::string("cfg"), directory);
  EXPECT_EQ(named.exitCode, 0) << named.messages;
  EXPECT_EQ(named.file("cfg/MY.ENV"), init.file("cfg/SDB.ENV"));

  // From another folder, the program finds both and names the schedule beside them.
  fs::create_directory(directory + "/elsewhere");
  SessionResult start = run({"-X"}, {}, directory + "/cfg", directory + "/elsewhere");
  EXPECT_EQ(start.exitCode, 0) << start.output << start.messages;
  EXPECT_EQ(fileSlots[1].name, directory + "/cfg/schedule.dat");
}

TEST(FirstRun, InitNeverWritesOverAnythingThere) {
  ScratchDir scratch("sdb-first-run-");
  std::string directory = scratch.dir.string();
  fs::create_symlink("target.env", directory + "/SDB.ENV");  // a dangling link
  fs::create_directory(directory + "/d");
  fs::create_directory(directory + "/d/SDB.ENV");
  struct Case {
    std::string what;
    std::map<std::string, std::string> files;
    std::optional<std::string> sdb;
  } cases[] = {
      {"a file", {{"SDB.ENV", "mine\r\n"}}, std::nullopt},
      {"a dangling link", {}, directory},
      {"a directory", {}, directory + "/d"},
  };
  for (const Case& c : cases) {
    SessionResult result = run({"--init"}, c.files, c.sdb, c.files.empty() ? directory : "");
    EXPECT_EQ(result.exitCode, 80) << c.what;
    EXPECT_EQ(result.output, "") << c.what;
    EXPECT_NE(result.messages.find("SDB.ENV is there already; it was left as it is."), std::string::npos)
        << c.what << ": " << result.messages;
    if (!c.files.empty()) {
      EXPECT_EQ(result.file("SDB.ENV"), "mine\r\n") << c.what;
    }
  }
  EXPECT_TRUE(fs::is_symlink(directory + "/SDB.ENV"));
  EXPECT_FALSE(fs::exists(directory + "/target.env"));
  EXPECT_TRUE(fs::is_empty(directory + "/d/SDB.ENV"));
}

TEST(FirstRun, InitIntoAMissingFolderFailsWithPathNotFound) {
  SessionResult result = run({"--init"}, {}, std::string("no/such/folder"));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.messages.find("cannot write " + result.directory + "/no/such/folder/SDB.ENV: "),
            std::string::npos)
      << result.messages;
  EXPECT_TRUE(result.files.empty());
}

// --init on a disk that keeps only what was synced: the starter survives a power cut just
// after the run, and a failed sync of the file or of its folder fails the run and leaves no file.
TEST(FirstRun, InitSyncsTheStarterAndItsFolder) {
  auto initOn = [](FakeDisk& disk) {
    disk.makeFolder("/cfg");
    return runSession(SessionSpec{}, [&] {
      configDirectory = "/cfg";
      configPath = "/cfg/SDB.ENV";
      DiskInPlace inPlace(disk);
      runLongOption({"--init"});
    });
  };
  FakeDisk disk;
  SessionResult init = initOn(disk);
  ASSERT_EQ(init.exitCode, 0) << init.messages;
  ASSERT_NE(disk.current("/cfg/SDB.ENV"), nullptr);
  EXPECT_EQ(disk.durable(),
            (std::map<std::string, std::string>{{"/cfg/SDB.ENV", *disk.current("/cfg/SDB.ENV")}}));

  std::vector<size_t> syncs;
  for (size_t i = 0; i < disk.calls().size(); ++i) {
    if (disk.calls()[i].name == "fsync") syncs.push_back(i);
  }
  ASSERT_EQ(syncs.size(), 2u) << "the file and its folder";
  for (size_t index : syncs) {
    SCOPED_TRACE("fsync of " + disk.calls()[index].path);
    FakeDisk failing;
    failing.failCall(index, EIO);
    SessionResult failed = initOn(failing);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.messages.find("cannot write"), std::string::npos) << failed.messages;
    EXPECT_TRUE(failing.files().empty());
  }
}
