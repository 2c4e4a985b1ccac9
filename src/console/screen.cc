// Screen operations as PC-9801 console escape sequences, display attributes as SGR, and the
// console output channel.
#include "console/screen.h"

#include <cstring>

#include "console/state.h"
#include "host/base/end.h"
#include "host/terminal/console_out.h"

namespace {

// SGR colour parameters for colour numbers 1..15 (0 writes none).
const char* const colourParameters[16] = {
    "", "34", "32", "36", "31", "35", "33", "37", "40", "44", "42", "46", "41", "45", "43", "47",
};

// Hands the buffered bytes of the fast console to the console and empties the buffer.
void sendFastConsole() {
  if (fastConsole.fill > 0) hostConsoleSend(fastConsole.buffer, fastConsole.fill);
  // Each store in consoleWrite indexes the buffer by fill, so it has to start again at 0 once the
  // bytes are out.
  fastConsole.fill = 0;
}

// Writes one escape sequence: ESC, then the rest.
void writeEscape(const std::string& rest) {
  std::string bytes = "\x1b" + rest;
  consoleWrite(bytes.data(), bytes.size());
}

}  // namespace

// On the fast channel the bytes pass through the 128-byte buffer, which goes out whenever it is
// full and once more at the end: 300 bytes leave as 128, 128 and 44. Nothing stays buffered
// between calls.
void consoleWrite(const char* bytes, size_t count) {
  if (consoleChannel == ConsoleChannel::Fast) {
    for (size_t i = 0; i < count; ++i) {
      fastConsole.buffer[fastConsole.fill++] = bytes[i];
      if (fastConsole.fill == FastConsoleBufferSize) sendFastConsole();
    }
    sendFastConsole();
    return;
  }
  // An empty text skips the write, so it can't end the program as a failed one does.
  if (count > 0 && !hostStdoutWrite(bytes, count)) {
    fatalEnd(DiskWriteError, "sdb: writing to the standard output failed (error 101)");
  }
}

void consoleWrite(const CountedString& text) { consoleWrite(text.data(), text.size()); }

void consoleWriteChar(char c) { consoleWrite(&c, 1); }

void consoleWriteNumber(int32_t value) {
  std::string digits = std::to_string(value);
  consoleWrite(digits.data(), digits.size());
}

// The sequence takes the row before the column, the reverse of the parameters: cursorTo(3, 4)
// sends ESC [4;3H.
void cursorTo(int column, int row) {
  std::string rest(1, '[');
  rest += std::to_string(row);
  rest += ';';
  rest += std::to_string(column);
  rest += 'H';
  writeEscape(rest);
}

void writeAt(int column, int row, const CountedString& text) {
  cursorTo(column, row);
  consoleWrite(text.data(), text.size() < CountedStringMax ? text.size() : CountedStringMax);
}

// Bit 0x100 puts a reset in front, so that earlier attributes don't carry over into the new ones.
// For example, 0x91 gives ESC [7;1;34m, and 0x191 gives ESC [m followed by the same sequence.
std::string attributeSequence(ScreenAttribute attribute) {
  std::string bytes = "\x1b[";
  if (attribute & 0x100) {
    bytes += "m";
    // -1 has every bit set, so it must leave here with the bare reset; going on would add all four
    // flags and colour 15.
    if (attribute == -1) return bytes;
    bytes += "\x1b[";
  }
  // Reverse, blink, underline, bold, in this order, then the colour.
  static const struct {
    int bit;
    const char* parameter;
  } flags[4] = {{0x10, "7"}, {0x20, "5"}, {0x40, "4"}, {0x80, "1"}};
  // Stays empty until a parameter is written, so the list never begins with a semicolon, whichever
  // flag or colour comes first.
  const char* separator = "";
  for (const auto& flag : flags) {
    if (attribute & flag.bit) {
      bytes += separator;
      bytes += flag.parameter;
      separator = ";";
    }
  }
  int colour = attribute & 15;
  // Colour 0 adds no parameter; with no flags either, the result is ESC [m, which is itself a
  // reset.
  if (colour != 0) {
    bytes += separator;
    bytes += colourParameters[colour];
  }
  bytes += "m";
  return bytes;
}

void setAttribute(ScreenAttribute attribute) {
  std::string bytes = attributeSequence(attribute);
  consoleWrite(bytes.data(), bytes.size());
}

void clearScreen() { writeEscape("[2J"); }
void clearToLineEnd() { writeEscape("[0K"); }
void clearToScreenEnd() { writeEscape("[0J"); }
void insertLine() { writeEscape("[1L"); }
void deleteLine() { writeEscape("[1M"); }
// The escape "[" n final.
void writeCountEscape(int n, char final) {
  std::string rest(1, '[');
  rest += std::to_string(n);
  rest += final;
  writeEscape(rest);
}

void insertLines(int n) { writeCountEscape(n, 'L'); }
void deleteLines(int n) { writeCountEscape(n, 'M'); }

// The final letters run opposite to the parameter: h hides the cursor and l shows it.
void showCursor(bool visible) { writeEscape(visible ? "[>5l" : "[>5h"); }

void setLineMode(int mode) {
  if (mode == 1) writeEscape("[>3h");
  if (mode == 2) writeEscape("[>3l");
}

void installFastConsole() {
  consoleChannel = ConsoleChannel::Fast;
  fastConsole.fill = 0;
}

// This also clears lastKey and discards whatever the fast buffer holds, without sending it.
void resetConsoleOutput() { resetConsoleState(); }
