// Screen operations: the exact bytes of every operation and attribute word, and the console
// output channel (plain standard output before the fast console, 128-byte sends after it).
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/terminal/console_out.h"
#include "support/session.h"

namespace {

// The console bytes that op writes on the fast console channel.
std::string bytesOf(const std::function<void()>& op) { return runSession(SessionSpec{}, op).console; }

// One screen operation and the exact bytes it must put on the fast console channel; an empty bytes
// means that it must write nothing.
struct OperationCase {
  const char* name;
  std::function<void()> op;
  std::string bytes;
};

TEST(ScreenOperations, WriteExactlyTheirBytes) {
  // Coordinates are passed column first but sent row first, so cursorTo(55, 9) gives 9;55.
  // showCursor(true) ends in l and false in h, while setLineMode sends something for 1 and 2 only.
  const std::vector<OperationCase> cases = {
      {"cursorTo(55, 9)", [] { cursorTo(55, 9); }, "\x1b[9;55H"},
      {"cursorTo(1, 24)", [] { cursorTo(1, 24); }, "\x1b[24;1H"},
      {"writeAt", [] { writeAt(3, 4, "ab\x97\x5c"); }, "\x1b[4;3Hab\x97\x5c"},
      {"writeAt, empty text", [] { writeAt(80, 25, ""); }, "\x1b[25;80H"},
      {"clearScreen", [] { clearScreen(); }, "\x1b[2J"},
      {"clearToLineEnd", [] { clearToLineEnd(); }, "\x1b[0K"},
      {"clearToScreenEnd", [] { clearToScreenEnd(); }, "\x1b[0J"},
      {"insertLine", [] { insertLine(); }, "\x1b[1L"},
      {"deleteLine", [] { deleteLine(); }, "\x1b[1M"},
      {"insertLines(3)", [] { insertLines(3); }, "\x1b[3L"},
      {"deleteLines(12)", [] { deleteLines(12); }, "\x1b[12M"},
      {"showCursor(true)", [] { showCursor(true); }, "\x1b[>5l"},
      {"showCursor(false)", [] { showCursor(false); }, "\x1b[>5h"},
      {"setLineMode(1)", [] { setLineMode(1); }, "\x1b[>3h"},
      {"setLineMode(2)", [] { setLineMode(2); }, "\x1b[>3l"},
      {"setLineMode(0)", [] { setLineMode(0); }, ""},
      {"setLineMode(3)", [] { setLineMode(3); }, ""},
      {"consoleWriteNumber(-42)", [] { consoleWriteNumber(-42); }, "-42"},
      {"consoleWriteNumber(0)", [] { consoleWriteNumber(0); }, "0"},
      {"consoleWriteChar", [] { consoleWriteChar('\xb1'); }, "\xb1"},
  };
  // Every case runs in a session of its own, so no bytes carry over from one operation to the
  // next.
  for (const OperationCase& c : cases) EXPECT_EQ(bytesOf(c.op), c.bytes) << c.name;
}

TEST(ScreenOperations, WriteAtSendsAtMost255TextBytes) {
  std::string text(300, 'x');
  // The limit counts the text alone: the last 45 of the 300 bytes are dropped, while the cursor
  // sequence before them is sent in full.
  EXPECT_EQ(bytesOf([&] { writeAt(1, 1, text); }), "\x1b[1;1H" + std::string(255, 'x'));
}

TEST(SetAttribute, EncodesTheAttributeWord) {
  // Bits 4 to 7 give the codes 7, 5, 4 and 1 in that order, and bit 8 puts a separate reset in
  // front. The colour's bits 0 and 2 swap places: 0x41 is 4 with 34, and 0x8C is 1 with 41, its
  // bit 3 choosing the 40s. -1 has every bit set yet sends just the reset.
  const struct {
    ScreenAttribute attribute;
    const char* bytes;
  } cases[] = {
      {7, "\x1b[37m"},           {0, "\x1b[m"},           {0x17, "\x1b[7;37m"}, {0xF0, "\x1b[7;5;4;1m"},
      {0x107, "\x1b[m\x1b[37m"}, {0x100, "\x1b[m\x1b[m"}, {-1, "\x1b[m"},       {8, "\x1b[40m"},
      {15, "\x1b[47m"},          {0x8C, "\x1b[1;41m"},    {0x41, "\x1b[4;34m"}, {0x20, "\x1b[5m"},
      {0x210, "\x1b[7m"},  // bits 9-15 have no effect
      {0x7E00, "\x1b[m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attributeSequence(c.attribute), c.bytes) << "attribute " << c.attribute;
    EXPECT_EQ(bytesOf([&] { setAttribute(c.attribute); }), c.bytes) << "attribute " << c.attribute;
  }
}

// A sink that keeps every send separately.
struct ChunkSink : ConsoleSink {
  std::vector<std::string> sends;
  void send(const char* bytes, size_t count) override { sends.emplace_back(bytes, count); }
  std::string all() const {
    std::string joined;
    for (const std::string& s : sends) joined += s;
    return joined;
  }
};

TEST(FastConsole, ALongTextIsOnTheConsoleBeforeWriteAtReturns) {
  std::string text(200, 'a');
  // The repeating alphabet makes a lost, doubled or swapped piece visible, which equal letters
  // would hide.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  ChunkSink sink;
  std::string onConsoleAtReturn;
  runSession(SessionSpec{}, [&] {
    setConsoleSink(&sink);
    writeAt(1, 2, text);
    // Taken inside the session, so bytes delivered only by a later flush would be missing here.
    onConsoleAtReturn = sink.all();
  });
  EXPECT_EQ(onConsoleAtReturn, "\x1b[2;1H" + text);
  // The 6 cursor bytes and 200 text bytes exceed one send of 128, so the text has to be split.
  for (const std::string& s : sink.sends) EXPECT_LE(s.size(), 128u);
}

TEST(ConsoleChannel, WritesGoToStandardOutputUntilTheFastConsoleIsInstalled) {
  SessionSpec setup;
  setup.fastConsole = false;
  SessionResult result = runSession(setup, [] {
    cursorTo(2, 3);
    installFastConsole();
    clearScreen();
    resetConsoleOutput();
    insertLine();
  });
  // The first and last operations land here, joined in order, and the one between them only in
  // console: each write goes to a single channel.
  EXPECT_EQ(result.output, "\x1b[3;2H\x1b[1L");
  EXPECT_EQ(result.console, "\x1b[2J");
}

}  // namespace
