// The whole program in-process on a fake terminal of a chosen size: the line mode it starts in,
// the notice of a terminal too small for the screen (no key but the quit keys acts while it
// shows), and the screen coming back whole when the terminal is large enough again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/terminal/console_out.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/terminal.h"
#include "shell/program.h"
#include "support/real_binary.h"
#include "support/scenario.h"
#include "support/vt_terminal.h"
#include "support/waiting_keys.h"

namespace fs = std::filesystem;

namespace {

const fs::path Examples = fs::path(SDB_SOURCE_DIR) / "examples";

std::map<std::string, std::string> demoFiles() {
  return {{"SDB.ENV", readFile(Examples / "SDB.ENV")},
          {"schedule.dat", readFile(Examples / "schedule.dat")},
          {"holiday.dat", readFile(Examples / "holiday.dat")}};
}

const std::string quitKeys = Keys::esc + "0" + Keys::enter;

struct FakeTerminal : TerminalOutput {
  VtTerminal vt{100, 30};
  bool write(const char* bytes, size_t count) override {
    vt.feed(std::string(bytes, count));
    return true;
  }
  // The terminal's rows 1..rows as text, trailing blanks dropped, joined by "\n".
  std::string text(int rows) const {
    std::string all;
    for (int row = 1; row <= rows; ++row) {
      std::string line;
      for (int column = 1; column <= 100; ++column) line += vt.cell(column, row).text;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      all += line + "\n";
    }
    return all;
  }
};

// What a run saw at each wait for a key (before key n is handed out, and after the last).
struct Wait {
  int modelRows;
  std::string model;       // the screen emulation's text
  std::string shown;       // the fake terminal's text
  std::string difference;  // "" when the terminal shows exactly the model
};

struct SizedRun {
  SessionResult result;
  std::vector<Wait> waits;
};

// Runs the program on a fake terminal of columns x rows with the keys, one string per key.
// resizes maps the index of a key to the terminal size set just before it is handed out.
SizedRun runOn(int columns, int rows, const std::vector<std::string>& arguments,
               const std::vector<std::string>& keys, std::map<std::string, std::string> files = demoFiles(),
               const std::map<size_t, std::pair<int, int>>& resizes = {}) {
  SizedRun run;
  FakeTerminal terminal;
  int height = rows;
  WaitingKeys source(keys, [&] {
    auto resize = resizes.find(source.key);
    if (resize != resizes.end()) {
      height = resize->second.second;
      resizeTerminalOutput(hostScreen(), resize->second.first, height);
    }
    const ScreenModel& model = hostScreen();
    run.waits.push_back(
        {model.rows(), model.text(), terminal.text(height), vtDifference(terminal.vt, model)});
  });
  SessionSpec setup;
  setup.files = std::move(files);
  setup.arguments = arguments;
  setTerminalOutput(&terminal, columns, rows);
  run.result = runSession(setup, [&source] {
    setConsoleSink(nullptr);  // the default sink: the screen emulation, rendered
    setKeySource(&source);
    programMain();
  });
  setKeySource(nullptr);
  setTerminalOutput(nullptr, 80, 25);
  return run;
}

bool hasNotice(const std::string& shown) {
  return shown.find("sdb needs a terminal of") != std::string::npos;
}

TEST(ScreenSize, TheLineModeFollowsTheTerminalUnlessASwitchChoseIt) {
  const std::string env25 = "*\r\n*\r\n-M2\r\n*\r\n";  // an option line choosing 25 lines
  struct Case {
    int columns;
    int rows;
    std::vector<std::string> arguments;
    bool m2InConfiguration;
    int modelRows;
    bool notice;
  };
  const Case cases[] = {
      {80, 25, {}, false, 25, false},     {80, 24, {}, false, 20, false},      {80, 20, {}, false, 20, false},
      {120, 22, {}, false, 20, false},    {80, 24, {"-M2"}, false, 25, true},  {80, 24, {}, true, 25, true},
      {80, 24, {"-M1"}, true, 20, false}, {80, 30, {"-M1"}, false, 20, false}, {80, 19, {}, false, 25, true},
      {79, 24, {}, false, 25, true},      {80, 24, {"-M3"}, false, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " " +
                 (c.arguments.empty() ? "" : c.arguments[0]) +
                 (c.m2InConfiguration ? " -M2 in SDB.ENV" : ""));
    std::map<std::string, std::string> files = demoFiles();
    if (c.m2InConfiguration) files = {{"SDB.ENV", env25}};
    SizedRun run = runOn(c.columns, c.rows, c.arguments, {quitKeys}, files);
    ASSERT_FALSE(run.waits.empty());
    EXPECT_EQ(run.waits[0].modelRows, c.modelRows);
    EXPECT_EQ(hasNotice(run.waits[0].shown), c.notice) << run.waits[0].shown;
    if (!c.notice) {
      EXPECT_EQ(run.waits[0].difference, "");
    }
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_TRUE(run.result.programEnded);
    EXPECT_FALSE(run.result.keysRanOut) << "the quit keys did not quit";
  }
}

TEST(ScreenSize, NoKeyButTheQuitKeysActsWhileTheNoticeShows) {
  // Keys that would add an entry, open the menu or quit halfway, typed blind.
  std::vector<std::string> keys = {
      Keys::insert, Keys::tab,       Keys::tab,  "ABC",       Keys::enter,
      Keys::del,    Keys::ctrl('J'), Keys::esc,  Keys::enter, "0",
      Keys::enter,  Keys::esc,       "1",        Keys::enter, Keys::esc + Keys::esc,
      "0",          Keys::down,      Keys::enter};
  for (int i = 0; i < 7; ++i) keys.insert(keys.begin() + 2, Keys::tab);
  keys.push_back(quitKeys);
  const std::map<std::string, std::string> before = demoFiles();
  SizedRun run = runOn(80, 15, {}, keys);
  ASSERT_EQ(run.waits.size(), keys.size());  // the quit keys, the last ones, ended the run
  EXPECT_TRUE(hasNotice(run.waits[0].shown)) << run.waits[0].shown;
  EXPECT_NE(run.waits[0].shown.find("sdb -M1"), std::string::npos) << run.waits[0].shown;
  EXPECT_NE(run.waits[0].shown.find("To quit: ESC, then 0 and Return."), std::string::npos);
  for (const Wait& wait : run.waits) {
    EXPECT_EQ(wait.model, run.waits[0].model) << "a key changed the screen behind the notice";
    EXPECT_EQ(wait.shown, run.waits[0].shown);
  }
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_FALSE(run.result.keysRanOut);
  for (const auto& [name, bytes] : before) EXPECT_EQ(run.result.file(name), bytes) << name;
  EXPECT_EQ(run.result.files.size(), before.size()) << "a file was added (a recovery file?)";
}

TEST(ScreenSize, TheScreenComesBackAsItWasWhenTheTerminalGrowsAgain) {
  // Down twice, the terminal shrinks below 25 rows, keys are typed, it grows again.
  const std::vector<std::string> keys = {Keys::down, Keys::down, "X",     Keys::del,
                                         Keys::up,   Keys::esc,  quitKeys};
  SizedRun run = runOn(80, 25, {}, keys, demoFiles(), {{2, {80, 24}}, {5, {90, 26}}});
  ASSERT_EQ(run.waits.size(), keys.size());
  EXPECT_EQ(run.waits[1].modelRows, 25);  // the layout chosen at start stays
  EXPECT_TRUE(hasNotice(run.waits[2].shown)) << run.waits[2].shown;
  EXPECT_TRUE(hasNotice(run.waits[4].shown));
  EXPECT_EQ(run.waits[2].model, run.waits[1].model);
  EXPECT_EQ(run.waits[4].model, run.waits[1].model);
  EXPECT_EQ(run.waits[5].difference, "");  // drawn whole, exactly the screen of before
  EXPECT_EQ(run.waits[5].model, run.waits[1].model);
  // ESC was typed on a screen on view: the menu shows, and the quit keys end the run.
  EXPECT_NE(run.waits[6].model.find("0:終了"), std::string::npos);
  EXPECT_EQ(run.result.exitCode, 0);
  for (const auto& [name, bytes] : demoFiles()) EXPECT_EQ(run.result.file(name), bytes) << name;
}

TEST(ScreenSize, QuittingBehindTheNoticeKeepsAnEditThatWasOpen) {
  // The text column of the first entry, two characters typed into it; then the terminal
  // shrinks before the edit is ended.
  std::vector<std::string> edit(7, Keys::tab);
  edit.push_back("X");
  edit.push_back("Y");
  // The same edit ended with Return and saved through the menu, on a terminal of full size.
  std::vector<std::string> seen = edit;
  seen.push_back(Keys::enter);
  seen.push_back(quitKeys);
  SizedRun reference = runOn(80, 25, {}, seen);
  ASSERT_NE(reference.result.file("schedule.dat"), demoFiles()["schedule.dat"]) << "the edit changed nothing";

  std::vector<std::string> blind = edit;
  blind.push_back(Keys::esc);  // the quit keys one by one
  blind.push_back("0");
  blind.push_back(Keys::enter);
  SizedRun run = runOn(80, 25, {}, blind, demoFiles(), {{edit.size(), {80, 18}}});
  EXPECT_TRUE(hasNotice(run.waits[edit.size()].shown));
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_FALSE(run.result.keysRanOut);
  EXPECT_EQ(run.result.file("schedule.dat"), reference.result.file("schedule.dat"));
  EXPECT_FALSE(run.result.hasFile("schedule.dat.save"));
}

}  // namespace
