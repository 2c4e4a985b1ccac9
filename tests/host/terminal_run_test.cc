// The real binary on the terminal path: keys from a pipe, the final screen on standard
// output, and runs inside tmux (raw mode, key decoding, UTF-8 rendering, the terminal
// restored afterwards).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

const std::string Binary = SDB_BINARY;
const fs::path Examples = fs::path(SDB_SOURCE_DIR) / "examples";

// A fresh directory holding a copy of the demo configuration and schedules.
struct Scratch : ScratchDir {
  Scratch() : ScratchDir("sdb-run-", Examples) {}
  // Runs the program with keys from a pipe (printf format); returns the exit code. Standard
  // output and error go to files in the directory.
  int runPiped(const std::string& keys, const std::string& arguments = "") const {
    std::string command = "cd " + shellQuoted(dir.string()) + " && printf " + shellQuoted(keys) + " | " +
                          AtFixedDate + "timeout 20 " + shellQuoted(DatedBinary) + " " + arguments +
                          " >out.txt 2>err.txt; echo $?";
    return std::atoi(shell(command).c_str());
  }
  std::string out() const { return file("out.txt"); }
  std::string err() const { return file("err.txt"); }
};

TEST(PipedKeys, TwoEscapesEndTheProgramNormally) {
  Scratch s;
  EXPECT_EQ(s.runPiped("\\033\\033"), 0) << s.err();
  EXPECT_EQ(s.err(), "");
}

TEST(PipedKeys, KeyBytesAreTakenAsTheyCome) {
  Scratch s;
  // ESC leaves the table for the menu, 0 0x48 is the up key (to "0:終了"), Return quits.
  EXPECT_EQ(s.runPiped("\\033\\000H\\r"), 0) << s.err();
}

TEST(PipedKeys, EndOfKeysEndsTheSessionWithAMessage) {
  Scratch s;
  int code = s.runPiped("\\033");
  EXPECT_NE(code, 0);
  EXPECT_NE(code, 124) << "the program hung at the end of its input";
  EXPECT_NE(s.err(), "");
}

TEST(PipedKeys, AClosedOrUnusableInputEndsLikeTheEndOfKeys) {
  struct Case {
    const char* input;  // the redirection of standard input
    const char* arguments;
  };
  for (const Case& c : {Case{"<&-", "-N"}, Case{"<&-", ""}, Case{"0>/dev/null", "-N"}, Case{"</", ""}}) {
    SCOPED_TRACE(std::string(c.input) + " " + c.arguments);
    Scratch s;
    // The outer timeout only guards the test against a hang. Without the fixed date: its
    // preloaded library may take the free descriptor 0 itself and so hide a closed input.
    std::string command = "cd " + shellQuoted(s.dir.string()) + " && timeout 10 " + shellQuoted(Binary) +
                          " " + c.arguments + " " + c.input + " >out.txt 2>err.txt; echo $?";
    EXPECT_EQ(std::atoi(shell(command).c_str()), 1) << s.err();
    EXPECT_NE(s.err().find("ended before quitting: end of key input"), std::string::npos) << s.err();
  }
}

TEST(PipedKeys, SigtermEndsAWaitingSession) {
  Scratch s;
  // The program waits on a pipe that stays open; the outer timeout only guards the test.
  std::string inner = shellQuoted(Binary) +
                      " <keys >out.txt 2>err.txt & pid=$!; exec 3>keys; sleep 1; "
                      "kill -TERM $pid; wait $pid; echo $?";
  std::string command =
      "cd " + shellQuoted(s.dir.string()) + " && mkfifo keys && timeout 20 sh -c " + shellQuoted(inner);
  std::string code = shell(command);
  ASSERT_FALSE(code.empty()) << "the program did not notice SIGTERM";
  EXPECT_NE(std::atoi(code.c_str()), 0);
  EXPECT_NE(std::atoi(code.c_str()), 128 + 15) << "killed by the signal instead of ending the session";
  EXPECT_NE(s.err().find("SIGTERM"), std::string::npos) << s.err();
}

TEST(NonEdit, FinalScreenIsPlainTextOnAPipe) {
  Scratch s;
  EXPECT_EQ(s.runPiped("", "-X"), 0) << s.err();
  std::string out = s.out();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_NE(out.find("1992"), std::string::npos) << out;
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find(" \n"), std::string::npos) << "trailing blanks";
  EXPECT_EQ(out.find("\n\n\n\n"), std::string::npos) << "rows of blanks at the end";
}

// The display width of UTF-8 text as tmux counts it (CJK and full-width forms are two columns).
int displayWidth(const std::string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
    width += wide ? 2 : 1;
    i += static_cast<size_t>(length);
  }
  return width;
}

// The 1-based column where text starts in a captured line, or 0.
int columnOf(const std::string& line, const std::string& text) {
  size_t at = line.find(text);
  return at == std::string::npos ? 0 : displayWidth(line.substr(0, at)) + 1;
}

// The program in tmux on a copy of the demo files.
struct TmuxRun : TmuxSession {
  explicit TmuxRun(const std::string& arguments = "") : TmuxSession(DatedBinary, Examples, arguments) {}
  // Key names for one send-keys.
  void keys(const std::string& names) const { sendKeys(names, std::chrono::milliseconds(150)); }
};

bool haveTmux() { return haveCommand("tmux"); }

TEST(Tmux, MenuInItsColumnsArrowKeysAndTheTerminalRestored) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxRun run;
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();
  run.keys("Escape");
  ASSERT_TRUE(run.waitFor("0:終了")) << run.screen();
  std::vector<std::string> rows = run.lines();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(columnOf(rows[1], "0:終了"), 55) << rows[1];
  EXPECT_EQ(columnOf(rows[2], "1:記入"), 55) << rows[2];
  EXPECT_EQ(columnOf(rows[3], "2:検索"), 55) << rows[3];
  EXPECT_EQ(columnOf(rows[4], "3:ﾌｧｲﾙ"), 55) << rows[4];
  run.keys("Down");
  run.keys("Up Up");  // from "1:記入" past "2:検索" back up to "0:終了"
  run.keys("Enter");
  ASSERT_TRUE(run.waitFor("EXIT=0")) << run.screen();
  std::string after = run.screen();
  EXPECT_EQ(terminalLeftProblems(after), "") << after;
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
}

TEST(Tmux, EscapeTwiceQuitsAndCtrlCIsAKey) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxRun run;
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();
  run.keys("C-c");  // a key of the program (page down), not an interrupt
  run.keys("Escape");
  ASSERT_TRUE(run.waitFor("0:終了")) << run.screen();
  run.keys("Escape");
  ASSERT_TRUE(run.waitFor("EXIT=")) << run.screen();
  EXPECT_NE(run.screen().find("EXIT=0"), std::string::npos) << run.screen();
}

// The other tmux runs start the dynamically linked twin, for the fixed date; the shipped
// program, linked static, takes the terminal and gives it back the same way. It ignores the
// preloaded clock and runs at today's date, so nothing here depends on the date.
TEST(Tmux, TheShippedProgramTakesTheTerminalAndRestoresIt) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession run(Binary, Examples, "");
  ASSERT_TRUE(run.waitFor("検索条件")) << run.screen();
  run.sendKeys("Escape", std::chrono::milliseconds(150));
  ASSERT_TRUE(run.waitFor("0:終了")) << run.screen();
  run.sendKeys("Escape", std::chrono::milliseconds(150));
  ASSERT_TRUE(run.waitFor("EXIT=")) << run.screen();
  const std::string after = run.screen();
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  EXPECT_EQ(terminalLeftProblems(after), "") << after;
}

TEST(Tmux, NonEditPrintsTheScreenIntoTheNormalFlow) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxRun run("-X");
  ASSERT_TRUE(run.waitFor("EXIT=0")) << run.screen();
  std::vector<std::string> rows = run.lines();
  bool found = false;
  for (const std::string& row : rows) found = found || row.find("1992") != std::string::npos;
  EXPECT_TRUE(found) << run.screen();
}

}  // namespace
