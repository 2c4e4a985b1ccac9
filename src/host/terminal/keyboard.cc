// Key bytes for the program: from a test's key source, from a terminal through the key
// decoder, or from a pipe or file as they come. Every way the input can end leads to
// abandonSession; the reader never spins on a closed input.
#include "host/terminal/keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "host/base/end.h"
#include "host/terminal/console_out.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminal.h"

namespace {

KeySource* keySource = nullptr;
KeyDecoder decoder;
std::string pipeBytes;  // bytes read from a pipe or file and not yet handed out
size_t pipeNext = 0;
NoticeQuitHook noticeQuitHook = nullptr;

// The quit keys typed so far while the notice shows: 1 after ESC, 2 after ESC and "0".
int quitKeysTyped = 0;
bool scanCodeNext = false;  // the byte after a 0 byte: the second half of an extended key

// Ends the session when a signal, a lost terminal or a closed input says so.
void checkForEnd() {
  hostPollSignals();
  if (terminalLost()) abandonSession("the terminal is gone");
}

// Reads what standard input has; false when it has ended.
bool readInput(bool throughDecoder) {
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;
  if (throughDecoder) {
    for (ssize_t i = 0; i < n; ++i) decoder.add(static_cast<uint8_t>(buffer[i]));
  } else {
    pipeBytes.assign(buffer, static_cast<size_t>(n));
    pipeNext = 0;
  }
  return true;
}

// The next byte from standard input: a terminal's keys decoded, anything else as it comes.
uint8_t readStandardInput() {
  bool terminal = stdinIsTerminal();
  for (;;) {
    if (terminal && decoder.hasKey()) return decoder.takeKey();
    if (!terminal && pipeNext < pipeBytes.size()) return static_cast<uint8_t>(pipeBytes[pipeNext++]);
    checkForEnd();
    if (takeResize()) terminalResized(hostScreen());
    int limit = terminal && decoder.waiting() ? decoder.waitLeft() : -1;
    auto start = std::chrono::steady_clock::now();
    int ready = waitForInput(limit);
    if (ready == 1) {
      if (!readInput(terminal)) {
        checkForEnd();  // a hang-up closes the input too: say what happened
        abandonSession("end of key input");
      }
      continue;
    }
    if (terminal && decoder.waiting()) {
      auto waited = std::chrono::steady_clock::now() - start;
      decoder.timeout(
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    }
  }
}

// The next key byte from the key source in place, or standard input.
uint8_t nextKeyByte() {
  if (keySource == nullptr) return readStandardInput();
  int b = keySource->nextByte();
  if (b < 0) abandonSession("end of key input");
  return static_cast<uint8_t>(b);
}

// A key byte typed while the notice shows: true when it completes the quit keys. An extended
// key (a 0 byte and its scan code) is dropped whole.
bool completesQuitKeys(uint8_t b) {
  if (scanCodeNext) {
    scanCodeNext = false;
    return false;
  }
  int typed = quitKeysTyped;
  quitKeysTyped = 0;
  if (b == 0) {
    scanCodeNext = true;
  } else if (b == 27) {
    quitKeysTyped = 1;
  } else if (typed == 1 && b == '0') {
    quitKeysTyped = 2;
  } else if (typed == 2 && b == 13) {
    return true;
  }
  return false;
}

}  // namespace

void setKeySource(KeySource* source) { keySource = source; }

void setNoticeQuitHook(NoticeQuitHook hook) { noticeQuitHook = hook; }

uint8_t hostReadKeyByte() {
  for (;;) {
    uint8_t b = nextKeyByte();
    if (!terminalShowsNotice(hostScreen())) {
      quitKeysTyped = 0;
      if (!scanCodeNext) return b;
      scanCodeNext = false;  // the rest of a key typed while the notice showed
      continue;
    }
    if (!completesQuitKeys(b)) continue;
    if (noticeQuitHook != nullptr) noticeQuitHook();
    endProgram(0);
  }
}
