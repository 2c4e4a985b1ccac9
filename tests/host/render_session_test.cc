// The real binary in tmux through a scripted editing session (moving, paging, typing into a
// field, inserting, deleting and pasting, the calendar, the memory line, the legends, the
// menu, the file dialog): what tmux shows at each checkpoint, attributes and cursor included,
// must be what the same session showed when the captures in fixtures/render_session were
// recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "support/real_binary.h"
#include "support/vt_terminal.h"

namespace fs = std::filesystem;

namespace {

const fs::path Fixture = fs::path(SDB_SOURCE_DIR) / "tests" / "host" / "fixtures" / "render_session";

// A checkpoint: tmux's cursor line ("cursor x y shown") and its capture with escapes.
struct Capture {
  std::string cursor;
  std::string screen;
};

// The checkpoints of a recording: "== n" lines, each followed by the cursor line and the capture.
std::vector<Capture> parseRecording(const std::string& text) {
  std::vector<Capture> captures;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0) {
      captures.push_back({});
      std::getline(in, captures.back().cursor);
    } else if (!captures.empty()) {
      captures.back().screen += line + "\n";
    }
  }
  return captures;
}

// What a capture shows, cell by cell: tmux writes the same screen with different escapes
// depending on how its lines came to be, so captures are compared as terminal contents.
// Its attributes carry on from one line to the next.
VtTerminal shownBy(const std::string& capture) {
  VtTerminal terminal(80, 25);
  std::string bytes;
  for (char c : capture) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) bytes.resize(bytes.size() - 2);
  terminal.feed(bytes);
  return terminal;
}

// "" when both captures show the same cells; else the first row that differs, both ways.
std::string compareScreens(const std::string& expected, const std::string& actual) {
  VtTerminal a = shownBy(expected);
  VtTerminal b = shownBy(actual);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const VtCell& x = a.cell(column, row);
      const VtCell& y = b.cell(column, row);
      if (x.text != y.text || x.rightHalf != y.rightHalf || x.bold != y.bold || x.blink != y.blink ||
          x.underline != y.underline || x.reverse != y.reverse || x.foreground != y.foreground) {
        std::stringstream e(expected), g(actual);
        std::string le, lg;
        for (int i = 0; i < row; ++i) {
          std::getline(e, le);
          std::getline(g, lg);
        }
        return "row " + std::to_string(row) + " column " + std::to_string(column) + "\nexpected: " + le +
               "\nshown:    " + lg;
      }
    }
  }
  return std::string();
}

// The window's cursor line and capture, with the scratch path masked.
std::string snapshot(const TmuxSession& run, const std::string& mask) {
  std::string now = run.tmux("display -p -t 0 'cursor #{cursor_x} #{cursor_y} #{cursor_flag}'") +
                    run.tmux("capture-pane -e -p -t 0");
  for (size_t at = now.find(mask); at != std::string::npos; at = now.find(mask, at)) {
    now.replace(at, mask.size(), std::string(mask.size(), '#'));
  }
  return now;
}

// How a snapshot differs from a checkpoint ("" when it shows it).
std::string differenceFrom(const Capture& want, const std::string& shown) {
  size_t lineEnd = shown.find('\n');
  if (lineEnd == std::string::npos) return "no cursor line: " + shown;
  if (shown.substr(0, lineEnd) != want.cursor)
    return "cursor " + shown.substr(0, lineEnd) + ", not " + want.cursor;
  return compareScreens(want.screen, shown.substr(lineEnd + 1));
}

// Polls the window until it shows the checkpoint (up to 10 seconds: the keys sent before may
// still be on their way); how the last snapshot differs from it.
std::string waitForCheckpoint(const TmuxSession& run, const std::string& mask, const Capture& want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string difference = differenceFrom(want, snapshot(run, mask));
    if (difference.empty() || std::chrono::steady_clock::now() > deadline) return difference;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The pause after a lone Escape: the key decoder takes an escape followed within its escape
// time by more bytes as the start of a longer key.
constexpr std::chrono::milliseconds EscapePause{4 * EscapeTimeMs};

TEST(RenderedSession, TmuxShowsWhatTheRecordedSessionShowed) {
  if (!haveCommand("tmux")) GTEST_SKIP() << "tmux is not installed";
  const std::vector<Capture> expected = parseRecording(readFile(Fixture / "expected.txt"));
  ASSERT_FALSE(expected.empty());
  TmuxSession run(DatedBinary, Fixture / "files", "");
  // The program shows the first 24 bytes of the schedule file's full path.
  const std::string mask = (run.scratch.dir / "schedule.dat").string().substr(0, 24);
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();

  // Keys go out one after another without waiting; the program reads them in order. Each
  // checkpoint waits until the window shows it.
  std::stringstream keys(readFile(Fixture / "keys.txt"));
  size_t checkpoint = 0;
  for (std::string line; std::getline(keys, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line != "capture") {
      run.sendKeys(line.rfind("-l ", 0) == 0 ? "-l " + shellQuoted(line.substr(3)) : line,
                   line == "Escape" ? EscapePause : std::chrono::milliseconds(0));
      continue;
    }
    ASSERT_LT(checkpoint, expected.size()) << "more checkpoints than recorded";
    EXPECT_EQ(waitForCheckpoint(run, mask, expected[checkpoint]), "") << "checkpoint " << checkpoint + 1;
    ++checkpoint;
  }
  EXPECT_EQ(checkpoint, expected.size());
}

}  // namespace
