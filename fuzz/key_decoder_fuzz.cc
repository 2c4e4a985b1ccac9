// The terminal key decoder on any host input, with pauses: every extended key is a 0 byte and
// a scan code of the IBM table, Shift-JIS output comes in whole characters, plain ASCII passes
// unchanged, and once the escape time has passed nothing is left waiting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "host/terminal/key_decoder.h"

namespace {

bool knownScanCode(uint8_t code) {
  switch (code) {
    case ScanShiftTab:
    case ScanHome:
    case ScanUp:
    case ScanPageUp:
    case ScanLeft:
    case ScanRight:
    case ScanEnd:
    case ScanDown:
    case ScanPageDown:
    case ScanInsert:
    case ScanDelete:
    case ScanCtrlLeft:
    case ScanCtrlRight:
      return true;
    default:
      return code >= ScanF1 && code <= ScanF1 + 9;
  }
}

bool isLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Walks the key bytes: extended keys and double-byte characters must be whole.
void checkKeys(const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(keys[i]);
    FUZZ_CHECK(b != 0x7F);  // Backspace is always 8
    if (b == 0) {
      FUZZ_CHECK(i + 1 < keys.size() && knownScanCode(static_cast<uint8_t>(keys[i + 1])));
      ++i;
    } else if (isLead(b)) {
      FUZZ_CHECK(i + 1 < keys.size() && isTrail(static_cast<uint8_t>(keys[i + 1])));
      ++i;
    }
  }
}

}  // namespace

// Input: host bytes; the byte 0xFF followed by n is a pause of n milliseconds instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  std::string keys;
  bool plain = true;  // only printable ASCII and controls that pass unchanged
  std::string input;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      decoder.timeout(data[++i]);
      FUZZ_CHECK(decoder.waitLeft() >= 0 && decoder.waitLeft() <= EscapeTimeMs);
      continue;
    }
    const uint8_t b = data[i];
    if (b == 0 || b == 0x08 || b == 0x1B || b >= 0x7F) plain = false;
    input += static_cast<char>(b);
    decoder.add(b);
    // Some keys are read while others are still coming, as the keyboard reader does.
    if ((i & 7) == 0) keys += decoder.takeAll();
  }
  decoder.timeout(EscapeTimeMs);
  FUZZ_CHECK(!decoder.waiting());
  keys += decoder.takeAll();
  FUZZ_CHECK(!decoder.hasKey());
  checkKeys(keys);
  if (plain) FUZZ_CHECK(keys == input);
  return 0;
}
