// The program's spine through whole runs: start-up order and first values, the main menu, the
// file-change prompt, the mode loop's paths and the exit sequence.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/dates.h"
#include "data/run_state.h"
#include "host/files/disk.h"
#include "host/terminal/signals.h"
#include "support/files.h"
#include "support/forwarding_disk.h"
#include "support/scenario.h"

namespace {

using Keys::ctrl;
using Keys::enter;
using Keys::esc;

// SDB.ENV with the menu's attributes told apart: normal items (entry 7) in colour 6, the
// selected item (entry 8) reverse in colour 7.
const char* const menuColoursEnv =
    "*\n*\n*\n*\n"  // no files, no slot 0, no options, nothing ignored
    "*\n"           // calendar attributes
    "7\n7\n7\n7\n7\n7\n6\n23\n*\n";

constexpr uint16_t NormalItem = 6;
constexpr uint16_t SelectedItem = 0x17;

// The rows of the menu (2 to 5) whose item is drawn selected.
std::vector<int> selectedMenuRows(const SessionResult& result) {
  std::vector<int> rows;
  for (int row = 2; row <= 5; ++row) {
    if (attributeAt(result, 55, row) == SelectedItem) rows.push_back(row);
  }
  return rows;
}

// A run that leaves the table (ESC) and then types menuKeys; the keys run out in the menu.
SessionResult menuAfter(const std::string& menuKeys) {
  SessionSpec setup = programSpec(esc + menuKeys);
  setup.files["SDB.ENV"] = menuColoursEnv;
  return runProgram(setup);
}

DayNumber dayOf(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}

TEST(MainMenu, ShowsFourItemsWithTheCurrentModeSelected) {
  SessionResult result = menuAfter("");
  expectAt(result, 55, 2, "0:終了");
  expectAt(result, 55, 3, "1:記入");
  expectAt(result, 55, 4, "2:検索");
  expectAt(result, 55, 5, "3:ﾌｧｲﾙ");
  // Coming back from the table, the table's item is selected, over its whole text.
  for (int column = 55; column <= 60; ++column) EXPECT_EQ(attributeAt(result, column, 3), SelectedItem);
  for (int row : {2, 4, 5}) {
    for (int column = 55; column <= 60; ++column) EXPECT_EQ(attributeAt(result, column, row), NormalItem);
  }
}

TEST(MainMenu, KeysMoveTheHighlightWithoutWrappingAround) {
  const struct {
    const char* name;
    std::string keys;
    int row;
  } cases[] = {
      {"up", Keys::up, 2},
      {"^E twice stops at the first item", ctrl('E') + ctrl('E'), 2},
      {"^S", ctrl('S'), 2},
      {"^X", ctrl('X'), 4},
      {"right", Keys::right, 4},
      {"down five times stops at the last item", Keys::down + Keys::down + Keys::down + Keys::down, 5},
      {"^D twice then ^E", ctrl('D') + ctrl('D') + ctrl('E'), 4},
      {"digit 3", "3", 5},
      {"digit 0", "0", 2},
      {"digit 2 then up", "2" + Keys::up, 3},
      {"other keys change nothing", "4a" + Keys::tab + Keys::pageDown + Keys::home, 3},
  };
  for (const auto& c : cases) {
    SessionResult result = menuAfter(c.keys);
    EXPECT_EQ(selectedMenuRows(result), std::vector<int>{c.row}) << c.name;
    EXPECT_TRUE(result.keysRanOut) << c.name << ": a digit or move must not leave the menu";
    expectAt(result, 55, 2, "0:終了");
  }
}

TEST(MainMenu, EscQuitsAtOnceWhateverIsHighlighted) {
  for (const std::string& before : {std::string(), std::string("3"), std::string("1")}) {
    SessionResult result = runProgram(programSpec(esc + before + esc + "unread"));
    EXPECT_EQ(result.exitCode, 0) << "after \"" << before << "\"";
    EXPECT_TRUE(result.programEnded);
    EXPECT_EQ(result.keysRead, 2 + before.size());
    EXPECT_EQ(result.messages, "");
  }
}

TEST(MainMenu, ReturnOnQuitEndsWithTheExitSequence) {
  SessionResult result = runProgram(programSpec(esc + "0" + enter));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.keysRanOut);
  // "Now Data saving." is written, then the screen is cleared.
  std::string saving = "\x1b[1;55HNow Data saving.";
  size_t at = result.console.rfind(saving);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(result.console.substr(at + saving.size()), "\x1b[2J");
  expectRow(result, 1, "");
}

TEST(MainMenu, ThreeThenReturnOpensTheFileChangePrompt) {
  SessionResult result = runProgram(programSpec(esc + "3" + enter));
  expectAt(result, 55, 2, "ﾌｧｲﾙ変更");
  // Slot 1 defaults to SKED.DAT, shown filled with blanks to 24 columns.
  EXPECT_EQ(result.screen.rowBytes(9).substr(54, 24), "SKED.DAT" + std::string(16, ' '));
  EXPECT_EQ(result.screen.cursorColumn(), 55);
  EXPECT_EQ(result.screen.cursorRow(), 9);
  EXPECT_TRUE(result.keysRanOut);
}

TEST(MainMenu, EveryPathComesBackToTheMenu) {
  // Each ESC leaves the table or the conditions screen; the last one quits from the menu, so
  // a path that does not come back to the menu leaves keys unread or runs out of them.
  const struct {
    const char* name;
    std::string keys;
  } paths[] = {
      {"table and back", esc + "1" + enter + esc + esc},
      {"conditions, search, table", esc + "2" + enter + esc + esc + esc},
      {"file change, table", esc + "3" + enter + enter + esc + esc},
  };
  for (const auto& p : paths) {
    SessionResult result = runProgram(programSpec(p.keys + "unread"));
    EXPECT_EQ(result.exitCode, 0) << p.name;
    EXPECT_EQ(result.keysRead, p.keys.size()) << p.name;
  }
}

// A run that opens the file-change prompt with this SDB.ENV and then types promptKeys.
SessionResult promptAfter(const std::string& env, const std::string& promptKeys) {
  SessionSpec setup = programSpec(esc + "3" + enter + promptKeys);
  setup.files["SDB.ENV"] = env;
  return runProgram(setup);
}

std::string promptName(const SessionResult& result) { return result.screen.rowBytes(9).substr(54, 24); }

std::string filled(const std::string& name) { return name + std::string(24 - name.size(), ' '); }

TEST(FileChangePrompt, MovesOnlyOverNamedSlots) {
  // A repeated name leaves slot 3 empty: slots 1, 2 and 4 are named.
  const std::string env = "/a.dat\n/b.dat\n/a.dat\n/d.dat\n*\n";
  const struct {
    const char* name;
    std::string keys;
    std::string shown;
  } cases[] = {
      {"starts at slot 1", "", "/a.dat"},
      {"down", ctrl('X'), "/b.dat"},
      {"an empty slot is never skipped", ctrl('X') + ctrl('X') + Keys::right, "/b.dat"},
      {"back up", ctrl('D') + ctrl('S'), "/a.dat"},
      {"slot 0 is empty", ctrl('E'), "/a.dat"},
      {"ESC does not cancel", ctrl('X') + esc, "/b.dat"},
  };
  for (const auto& c : cases) {
    SessionResult result = promptAfter(env, c.keys);
    EXPECT_EQ(promptName(result), filled(c.shown)) << c.name;
    EXPECT_TRUE(result.keysRanOut) << c.name;
  }
}

TEST(FileChangePrompt, ReachesANamedSlotZero) {
  SessionResult result = promptAfter("*\n/zero.dat\n*\n", ctrl('E') + ctrl('E'));
  EXPECT_EQ(promptName(result), filled("/zero.dat"));
}

TEST(FileChangePrompt, ShowsTheFirst24BytesOfALongPath) {
  std::string longName = "/" + std::string(40, 'n') + ".dat";
  SessionResult result = promptAfter(longName + "\n*\n", "");
  EXPECT_EQ(promptName(result), longName.substr(0, 24));
  expectAt(result, 79, 9, " ");  // nothing past the 24 columns
}

TEST(FileChangePrompt, ReturnChoosesTheSlotAndGoesToTheTable) {
  SessionSpec setup = programSpec(esc + "3" + enter + ctrl('X') + enter + esc + esc);
  setup.files["SDB.ENV"] = "/a.dat\n/b.dat\n*\n";
  SessionResult result = runProgram(setup);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.keysRanOut);
  EXPECT_EQ(currentSlot, 2);
}

TEST(StartUp, GivesTheFirstValuesInOrder) {
  SessionSpec setup = programSpec(esc + esc);
  setup.date = HostDate{1992, 1, 22};
  setup.heapBudget = 123456;
  setup.arguments = {"-.3", "-D5"};
  SessionResult result = runProgram(setup);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.messages;
  DayNumber today = dayOf(1992, 1, 22);
  EXPECT_EQ(freeMemoryAtStart, 123456);
  // The windows are set from today before the switches move the base date.
  EXPECT_EQ(baseDate, today + 3);
  EXPECT_EQ(dateWindow.from, today);
  EXPECT_EQ(dateWindow.to, today + 5);
  EXPECT_EQ(weekdayWindow.from, today % 7);
  EXPECT_EQ(weekdayWindow.to, (today + 2) % 7);
  // New records get the moved base date.
  EXPECT_EQ(newRecordDate, today + 3);
  EXPECT_EQ(fileSlots[1].name, "SKED.DAT");
  EXPECT_EQ(currentSlot, 1);
}

TEST(StartUp, ARunDoesNotInheritTheLastRunsState) {
  SessionSpec first = programSpec("");
  first.arguments = {"-X", "-M1", "-C", "/a.dat"};
  runProgram(first);
  ASSERT_EQ(lastLine, 19);
  SessionResult second = runProgram(programSpec(esc + esc));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(lastLine, 24);
  EXPECT_FALSE(nonEdit);
  EXPECT_FALSE(cursorControl);
  EXPECT_EQ(fileSlots[1].name, "SKED.DAT");
  EXPECT_EQ(second.console.find("\x1b[>"), std::string::npos);  // no line mode, no cursor hiding
}

TEST(StartUp, AMissingConfigurationEndsBeforeTheConsoleIsTouched) {
  SessionSpec setup;  // no SDB.ENV
  setup.keys = esc + esc;
  SessionResult result = runProgram(setup);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.console, "");
  EXPECT_NE(result.output.find("SDB.ENV is not found."), std::string::npos);
  EXPECT_EQ(result.keysRead, 0u);
}

TEST(NonEdit, ShowsOnceAndEndsWithoutReadingAKey) {
  SessionSpec setup = programSpec(esc + esc);
  setup.arguments = {"-X"};
  SessionResult result = runProgram(setup);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.keysRead, 0u);
  expectAt(result, 55, 1, "Now Data saving.");
  // The exit puts the cursor at the start of row 24 instead of clearing the screen.
  std::string end = "Now Data saving.\x1b[24;1H";
  EXPECT_EQ(result.console.substr(result.console.size() - end.size()), end);
  EXPECT_EQ(result.screen.cursorRow(), 24);
  EXPECT_EQ(result.screen.cursorColumn(), 1);
}

// The disk of a run that gets SIGTERM from itself as soon as a read finds the end of the
// schedule file: after the last block read, where a non-edit run looks for no signal on its own.
struct SignalAtTheEnd : ForwardingDisk {
  int schedule = -1;
  bool sent = false;
  int open(const std::string& path, int flags, mode_t mode) override {
    int fd = ForwardingDisk::open(path, flags, mode);
    if (path.size() >= 8 && path.compare(path.size() - 8, 8, "SKED.DAT") == 0) schedule = fd;
    return fd;
  }
  ssize_t read(int fd, void* bytes, size_t count) override {
    ssize_t n = ForwardingDisk::read(fd, bytes, count);
    if (n == 0 && fd == schedule && !sent) {
      sent = true;
      kill(getpid(), SIGTERM);
    }
    return n;
  }
};

// The in-process run draws on no real terminal: the signals have nothing to give back.
struct NoTerminal final : SignalTerminal {
  void suspend() override {}
  void resume() override {}
  void restoreInHandler() override {}
};

TEST(NonEdit, ASignalAfterTheLastBlockReadEndsTheRunWithCodeOne) {
  // In a child of its own: the handlers and the signal seen stay there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NoTerminal terminal;
        installSignalHandlers(terminal);
        SignalAtTheEnd disk;
        setDisk(&disk);
        SessionSpec setup = programSpec("");
        setup.arguments = {"-X"};
        setup.files["SKED.DAT"] = "1992/01/23 an entry\r\n";
        SessionResult result = runProgram(setup);
        setDisk(nullptr);
        std::fputs(result.messages.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(disk.sent ? result.exitCode : 99);
      },
      testing::ExitedWithCode(1), "ended before quitting: terminated \\(SIGTERM\\)");
}

TEST(LineMode, TwentyLinesDuringTheRunTwentyFiveRestoredBeforeTheCursorIsPlaced) {
  SessionSpec setup = programSpec("");
  setup.arguments = {"-X", "-M1"};
  SessionResult result = runProgram(setup);
  ASSERT_EQ(result.console.substr(0, 5), "\x1b[>3h");
  std::string end = "Now Data saving.\x1b[>3l\x1b[24;1H";
  EXPECT_EQ(result.console.substr(result.console.size() - end.size()), end);
  EXPECT_EQ(result.screen.rows(), 25);
}

TEST(CursorControl, CursorHiddenExceptWhileWaitingAndShownAtExit) {
  SessionSpec setup = programSpec(esc + esc);
  setup.arguments = {"-C"};
  SessionResult result = runProgram(setup);
  EXPECT_EQ(result.exitCode, 0);
  const std::string show = "\x1b[>5l", hide = "\x1b[>5h";
  // Hidden at start, shown and hidden around each of the two waits, shown at the end.
  std::string brackets;
  for (size_t at = result.console.find("\x1b[>5"); at != std::string::npos;
       at = result.console.find("\x1b[>5", at + 1)) {
    brackets += result.console[at + 4] == 'l' ? "+" : "-";
  }
  EXPECT_EQ(brackets, "-+-+-+");
  EXPECT_EQ(result.console.substr(result.console.size() - show.size()), show);
  EXPECT_TRUE(result.screen.cursorVisible());
}

TEST(NormalConsole, TheByteStreamGoesToStandardOutput) {
  SessionSpec setup = programSpec(esc + "2" + esc);
  setup.arguments = {"-N"};
  SessionResult result = runProgram(setup);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.console, "");
  EXPECT_NE(result.output.find("\x1b[4;55H" + sjis("2:検索")), std::string::npos);
  EXPECT_EQ(result.output.substr(result.output.size() - 4), "\x1b[2J");
}

// The real program with "-N" and its standard output on a full disk: the first console
// write fails, and the program ends with run-time error 101 and a report on standard error.
TEST(NormalConsole, AFailedWriteIsTheFatalEnd) {
  ScratchDir scratch("sdb-full-");
  const std::filesystem::path& directory = scratch.dir;
  writeFile(directory / "SDB.ENV", "");
  std::string command =
      "cd '" + directory.string() + "' && '" SDB_BINARY "' -N </dev/null >/dev/full 2>err.txt";
  int status = std::system(command.c_str());
  std::string report = readFile(directory / "err.txt");
  bool saved = std::filesystem::exists(directory / "SKED.DAT");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(report.find("101"), std::string::npos) << report;
  EXPECT_FALSE(saved);
}

TEST(Ending, RunningOutOfKeysEndsNonZero) {
  SessionResult result = runProgram(programSpec(""));
  EXPECT_TRUE(result.keysRanOut);
  EXPECT_TRUE(result.programEnded);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.messages, "");
  // Nothing of the exit sequence ran.
  EXPECT_EQ(result.console.find("Now Data saving."), std::string::npos);
}

}  // namespace
