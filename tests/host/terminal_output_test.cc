// What the terminal receives per key: the whole program in-process on a schedule of 10,000
// entries, its screen rendered through the real renderer into a fake 80 x 25 terminal. Every
// key handled costs at most one write, the first screen at most two, one Down within a page
// a few bytes, and after every key the terminal shows exactly what the screen emulation holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/console_out.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/terminal.h"
#include "shell/program.h"
#include "support/generated_schedule.h"
#include "support/real_binary.h"
#include "support/scenario.h"
#include "support/vt_terminal.h"
#include "support/waiting_keys.h"

namespace fs = std::filesystem;

namespace {

const fs::path Examples = fs::path(SDB_SOURCE_DIR) / "examples";

// The fake terminal: the writes it received, grouped by the key whose handling sent them
// (group 0 is the start-up), and the terminal they make.
struct FakeTerminal : TerminalOutput {
  std::vector<std::vector<std::string>> groups{1};
  VtTerminal vt{80, 25};
  bool write(const char* bytes, size_t count) override {
    groups.back().emplace_back(bytes, count);
    vt.feed(groups.back().back());
    return true;
  }
};

struct KeyCase {
  const char* name;
  std::string key;
};

size_t totalBytes(const std::vector<std::string>& writes) {
  size_t n = 0;
  for (const std::string& w : writes) n += w.size();
  return n;
}

// Runs the program on files with the keys; returns the fake terminal and the checks per wait.
struct RenderedRun {
  FakeTerminal terminal;
  std::vector<std::string> differences;
};

void runRendered(const std::map<std::string, std::string>& files, const std::vector<KeyCase>& keys,
                 RenderedRun& run) {
  std::vector<std::string> bytes;
  for (const KeyCase& k : keys) bytes.push_back(k.key);
  // At every wait the terminal must show what the screen emulation holds.
  std::vector<std::string> differences;  // per wait: "" or what the terminal showed wrong
  WaitingKeys source(bytes, [&run, &differences] {
    differences.push_back(vtDifference(run.terminal.vt, hostScreen()));
    run.terminal.groups.emplace_back();
  });
  SessionSpec setup = programSpec("");
  setup.files = files;
  setTerminalOutput(&run.terminal, 80, 25);
  runSession(setup, [&source] {
    setConsoleSink(nullptr);  // the default sink: the screen emulation, rendered
    setKeySource(&source);
    programMain();
  });
  setTerminalOutput(nullptr, 80, 25);
  run.differences = differences;
}

// The keys measured: the first screen, Down within the page, PgDn, Tab to the text column,
// a character typed there (it starts the edit) and one more into the field, Return, then
// Down and Up past the page's edges.
std::vector<KeyCase> measuredKeys() {
  std::vector<KeyCase> keys = {{"Down", Keys::down}, {"PgDn", Keys::pageDown}};
  for (int i = 0; i < 7; ++i) keys.push_back({"Tab", Keys::tab});
  keys.push_back({"typed X (starts the edit)", "X"});
  keys.push_back({"typed Y (into the field)", "Y"});
  keys.push_back({"Return", Keys::enter});
  // Down to the page's last row and on, so that the table scrolls by a row; then back up.
  for (int i = 0; i < 16; ++i) keys.push_back({"Down", Keys::down});
  for (int i = 0; i < 16; ++i) keys.push_back({"Up", Keys::up});
  return keys;
}

// The length of a cursor position sequence (ESC [ n ; m H) at bytes[at], or 0.
size_t cursorPositionAt(const std::string& bytes, size_t at) {
  if (bytes.compare(at, 2, "\x1b[") != 0) return 0;
  size_t i = at + 2;
  const size_t row = i;
  while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == row || i >= bytes.size() || bytes[i] != ';') return 0;
  const size_t column = ++i;
  while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == column || i >= bytes.size() || bytes[i] != 'H') return 0;
  return i + 1 - at;
}

// True when a cursor position is followed at once by another (cursor shows and hides between
// them aside): a move where nothing is written.
bool hasWastedMove(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    size_t n = cursorPositionAt(bytes, at);
    if (n == 0) continue;
    size_t next = at + n;
    while (bytes.compare(next, 6, "\x1b[?25h") == 0 || bytes.compare(next, 6, "\x1b[?25l") == 0) next += 6;
    if (cursorPositionAt(bytes, next) != 0) return true;
  }
  return false;
}

TEST(TerminalOutput, OneWritePerKeyAndTheTerminalShowsTheScreen) {
  const std::string schedule = generatedSchedule(10000);
  struct Config {
    const char* name;
    std::map<std::string, std::string> files;
  };
  const Config configs[] = {
      {"default attributes", {{"SDB.ENV", ""}, {"SKED.DAT", schedule}}},
      {"the demo configuration",
       {{"SDB.ENV", readFile(Examples / "SDB.ENV")},
        {"schedule.dat", schedule},
        {"holiday.dat", readFile(Examples / "holiday.dat")}}},
  };
  const std::vector<KeyCase> keys = measuredKeys();
  for (const Config& config : configs) {
    SCOPED_TRACE(config.name);
    RenderedRun run;
    runRendered(config.files, keys, run);
    const auto& groups = run.terminal.groups;
    ASSERT_GE(groups.size(), keys.size() + 1);
    std::printf("%s, 10,000 entries, 80 x 25:\n", config.name);
    std::printf("  %-28s %d write(s), %zu bytes\n", "first screen", static_cast<int>(groups[0].size()),
                totalBytes(groups[0]));
    EXPECT_LE(groups[0].size(), 2u) << "the first screen";
    EXPECT_TRUE(run.terminal.vt.alternateScreen());
    for (size_t i = 0, same = 1; i < keys.size(); ++i) {
      const std::vector<std::string>& writes = groups[i + 1];
      // Keys in a row with the same name and figures are printed once, with their count.
      bool next = i + 1 < keys.size() && std::string(keys[i + 1].name) == keys[i].name &&
                  groups[i + 2].size() == writes.size() && totalBytes(groups[i + 2]) == totalBytes(writes);
      if (next) {
        ++same;
      } else {
        std::string name = std::string(keys[i].name) + (same > 1 ? " x" + std::to_string(same) : "");
        std::printf("  %-28s %d write(s), %zu bytes\n", name.c_str(), static_cast<int>(writes.size()),
                    totalBytes(writes));
        same = 1;
      }
      EXPECT_LE(writes.size(), 1u) << keys[i].name;
      for (const std::string& w : writes) EXPECT_FALSE(hasWastedMove(w)) << keys[i].name;
    }
    // groups[1] is the Down within the first page.
    if (std::string(config.name) == "default attributes") {
      EXPECT_LE(totalBytes(groups[1]), 16u);
    }
    for (size_t i = 0; i < run.differences.size(); ++i) {
      EXPECT_EQ(run.differences[i], "") << "at wait " << i;
    }
    EXPECT_TRUE(run.terminal.vt.unknown().empty()) << run.terminal.vt.unknown().front();
  }
}

// The gathering itself: console output writes nothing until a flush, a flush sends it all
// at once (the alternate screen entered in the same write), a resize redraws at once, the end
// sends the last changes and the way out together, and a write that fails ends the key wait.
TEST(TerminalOutput, ChangesAreHeldUntilTheFlush) {
  struct Failing : FakeTerminal {
    bool fail = false;
    bool write(const char* bytes, size_t count) override {
      return !fail && FakeTerminal::write(bytes, count);
    }
  } terminal;
  hostScreen().reset();
  setTerminalOutput(&terminal, 80, 25);
  auto& writes = terminal.groups.back();
  for (const char* text : {"\x1b[2;1HONE", "\x1b[3;1HTWO", "\x1b[4;1HTHREE"})
    hostConsoleSend(text, std::strlen(text));
  EXPECT_TRUE(writes.empty());
  terminalFlush();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].rfind("\x1b[?1049h", 0), 0u) << writes[0];
  EXPECT_EQ(vtDifference(terminal.vt, hostScreen()), "");
  terminalFlush();  // nothing new
  EXPECT_EQ(writes.size(), 1u);

  terminalResized(hostScreen());  // drawn again whole, at once
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[1].find("\x1b[2J"), std::string::npos) << writes[1];
  EXPECT_EQ(vtDifference(terminal.vt, hostScreen()), "");

  hostConsoleSend("\x1b[5;1HLAST", 11);
  restoreTerminal();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_NE(writes[2].find("LAST"), std::string::npos) << writes[2];
  EXPECT_NE(writes[2].find("\x1b[?1049l"), std::string::npos) << writes[2];
  EXPECT_FALSE(terminal.vt.alternateScreen());

  setTerminalOutput(&terminal, 80, 25);
  hostConsoleSend("X", 1);
  terminal.fail = true;
  EXPECT_EQ(waitForInput(0), -1) << "the key wait goes on after the terminal went away";
  EXPECT_TRUE(terminalLost());
  setTerminalOutput(nullptr, 80, 25);
  EXPECT_FALSE(terminalLost());
  hostScreen().reset();
}

}  // namespace
