// A key source for runs rendered into a fake terminal: keys handed out one at a time, and at
// every point where the program would wait for the next key (and after the last one) the
// terminal is flushed, as it is before a real wait, and a callback looks at what it got.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/keyboard.h"
#include "host/terminal/terminal.h"

struct WaitingKeys : KeySource {
  std::vector<std::string> keys;
  std::function<void()> atWait;  // runs after the flush at every wait
  size_t key = 0;                // the key being handed out
  size_t at = 0;                 // its next byte

  WaitingKeys(std::vector<std::string> k, std::function<void()> w)
      : keys(std::move(k)), atWait(std::move(w)) {}

  int nextByte() override {
    if (at == 0) {
      terminalFlush();
      atWait();
    }
    if (key >= keys.size()) return -1;
    int b = static_cast<uint8_t>(keys[key][at++]);
    if (at == keys[key].size()) {
      ++key;
      at = 0;
    }
    return b;
  }
};
