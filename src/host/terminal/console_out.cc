// The console byte stream's destinations: the screen emulation (drawn on the terminal when
// there is one), a test's sink, or standard output untranslated.
#include "host/terminal/console_out.h"

#include <unistd.h>

#include <string>

#include "host/base/encoding.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/terminal.h"

namespace {

ConsoleSink* consoleSink = nullptr;
std::string* stdoutCapture = nullptr;
bool messageLineFailed = false;  // a message line could not be written to standard output

}  // namespace

ScreenModel& hostScreen() {
  static ScreenModel screen;
  return screen;
}

void hostConsoleSend(const char* bytes, size_t count) {
  if (consoleSink != nullptr) {
    consoleSink->send(bytes, count);
    return;
  }
  ScreenModel& screen = hostScreen();
  screen.feed(bytes, count);
  terminalScreenChanged(screen);
}

bool hostStdoutWrite(const char* bytes, size_t count) {
  if (stdoutCapture != nullptr) {
    stdoutCapture->append(bytes, count);
    return true;
  }
  terminalFlush();  // the screen's pending bytes first, so the terminal gets both in order
  return writeAllBytes(STDOUT_FILENO, bytes, count);
}

void hostMessageLine(const std::string& sjisLine) {
  std::string line = escapeControls(sjisToUtf8OrKeep(sjisLine)) + "\n";
  if (!hostStdoutWrite(line.data(), line.size())) messageLineFailed = true;
}

bool hostMessageLineFailed() { return messageLineFailed; }

void hostSetNonEdit(bool nonEdit) { terminalSetNonEdit(nonEdit); }

bool hostTerminalSize(int& columns, int& rows) { return terminalSizeForScreen(columns, rows); }

void setConsoleSink(ConsoleSink* sink) { consoleSink = sink; }

void setStdoutCapture(std::string* capture) { stdoutCapture = capture; }

std::string* currentStdoutCapture() { return stdoutCapture; }
