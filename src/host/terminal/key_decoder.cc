// The key decoder: CSI and SS3 sequences of xterm, tmux, screen, the Linux console and rxvt
// looked up by their final byte and parameters; UTF-8 converted to Shift-JIS.
#include "host/terminal/key_decoder.h"

#include <string>

#include "host/base/encoding.h"

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr size_t MaxParameterBytes =
    16;  // no key has longer parameters; such a sequence is dropped at its final byte

// Splits "a;b" into its first two numbers; a missing number is 1.
void parseParams(const std::string& text, int& first, int& second, int& count) {
  first = second = 1;
  count = 0;
  int value = -1;
  int index = 0;
  auto store = [&]() {
    if (index == 0) first = value < 0 ? 1 : value;
    if (index == 1) second = value < 0 ? 1 : value;
    if (value >= 0) count = index + 1;
  };
  for (char ch : text) {
    if (ch == ';') {
      store();
      ++index;
      value = -1;
    } else if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 999) value = 999;
    }
  }
  store();
}

// The scan code of an arrow key's final byte (A up, B down, C right, D left); Ctrl turns
// left and right into the word keys.
int arrowScan(uint8_t final, bool ctrl) {
  switch (final) {
    case 'A':
      return ScanUp;
    case 'B':
      return ScanDown;
    case 'C':
      return ctrl ? ScanCtrlRight : ScanRight;
    case 'D':
      return ctrl ? ScanCtrlLeft : ScanLeft;
    default:
      return -1;
  }
}

// The scan code of a "CSI n ~" key (also rxvt's "^", "$" and "@" forms), or -1.
int tildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return ScanHome;
    case 2:
      return ScanInsert;
    case 3:
      return ScanDelete;
    case 4:
    case 8:
      return ScanEnd;
    case 5:
      return ScanPageUp;
    case 6:
      return ScanPageDown;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return ScanF1 + (n - 11);      // F1..F5
  if (n >= 17 && n <= 21) return ScanF1 + 5 + (n - 17);  // F6..F10
  return -1;
}

// Length of a UTF-8 character from its first byte; 0 when the byte starts none.
size_t utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

uint8_t KeyDecoder::takeKey() {
  if (!hasKey()) return 0;
  uint8_t b = static_cast<uint8_t>(keys_[next_++]);
  if (next_ == keys_.size()) {
    keys_.clear();
    next_ = 0;
  }
  return b;
}

std::string KeyDecoder::takeAll() {
  std::string all = keys_.substr(next_);
  keys_.clear();
  next_ = 0;
  return all;
}

void KeyDecoder::extended(uint8_t scanCode) {
  keys_ += '\0';
  keys_ += static_cast<char>(scanCode);
}

void KeyDecoder::add(uint8_t b) {
  idle_ = 0;
  switch (state_) {
    case State::Ground:
      ground(b);
      return;
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        held_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
        held_.clear();
      } else {
        // No sequence starts with this byte: the ESC was a key of its own (this program
        // has no Alt keys), and the byte is read anew (a second ESC waits again).
        keys_ += static_cast<char>(Esc);
        state_ = State::Ground;
        ground(b);
      }
      return;
    case State::Csi:
      if (b == '[' && held_.empty()) {
        state_ = State::LinuxFunction;
      } else if ((b >= 0x20 && b <= 0x3F) && b != '$') {
        hold(b);
      } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        state_ = State::Ground;
        finishCsi(b);
      } else {
        abandon(b);
      }
      return;
    case State::Ss3:
      if (b >= 0x30 && b <= 0x3F) {
        hold(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        finishSs3(b);
      } else {
        abandon(b);
      }
      return;
    case State::LinuxFunction:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') {
        extended(static_cast<uint8_t>(ScanF1 + (b - 'A')));
      } else if (b < 0x20 || b >= 0x7F) {
        abandon(b);
      }
      return;
    case State::Utf8:
      if ((b & 0xC0) != 0x80) {
        abandon(b);
        return;
      }
      held_ += static_cast<char>(b);
      if (held_.size() == utf8Length_) {
        state_ = State::Ground;
        keys_ += utf8ToSjis(held_);  // nothing when the character has no Shift-JIS form
      }
      return;
  }
}

// Keeps a parameter byte; a parameter string too long for any key marks the sequence unknown.
void KeyDecoder::hold(uint8_t b) {
  if (held_.size() < MaxParameterBytes) {
    held_ += static_cast<char>(b);
  } else {
    held_.assign(1, '?');
  }
}

// A byte that breaks off an unfinished sequence: the sequence is dropped, the byte read anew.
void KeyDecoder::abandon(uint8_t b) {
  state_ = State::Ground;
  held_.clear();
  ground(b);
}

void KeyDecoder::ground(uint8_t b) {
  if (b == Esc) {
    state_ = State::Escape;
  } else if (b == 0) {
    // dropped: a 0 byte would start an extended key
  } else if (b == 0x7F || b == 0x08) {
    keys_ += '\b';
  } else if (b < 0x80) {
    keys_ += static_cast<char>(b);
  } else if (size_t length = utf8Length(b)) {
    state_ = State::Utf8;
    utf8Length_ = length;
    held_.assign(1, static_cast<char>(b));
  }
  // any other byte above ASCII starts no UTF-8 character: dropped
}

void KeyDecoder::timeout(int milliseconds) {
  if (state_ == State::Ground) return;
  idle_ += milliseconds;
  if (idle_ < EscapeTimeMs) return;
  if (state_ == State::Escape) keys_ += static_cast<char>(Esc);  // a lone ESC is the Escape key
  state_ = State::Ground;                                        // an unfinished sequence is dropped whole
  held_.clear();
}

void KeyDecoder::finishCsi(uint8_t final) {
  if (!held_.empty() && held_[0] >= '<' && held_[0] <= '?') return;  // private reports: not keys
  int first, second, count;
  parseParams(held_, first, second, count);
  int modifier = count >= 2 ? second : (count == 1 && first > 1 ? first : 1);  // "ESC[5D" is old Ctrl+Left
  bool ctrl = ((modifier - 1) & 4) != 0;
  int scan = -1;
  if (final >= 'A' && final <= 'D') {
    scan = arrowScan(final, ctrl);
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Shift with an arrow
    scan = arrowScan(static_cast<uint8_t>(final - 'a' + 'A'), false);
  } else if (final == 'H') {
    scan = ScanHome;
  } else if (final == 'F') {
    scan = ScanEnd;
  } else if (final == 'Z') {
    scan = ScanShiftTab;
  } else if (final >= 'P' && final <= 'S') {  // xterm F1..F4 with a modifier
    scan = ScanF1 + (final - 'P');
  } else if (final == '~' || final == '^' || final == '$' || final == '@') {
    scan = tildeScan(first);
  }
  if (scan >= 0) extended(static_cast<uint8_t>(scan));
}

void KeyDecoder::finishSs3(uint8_t final) {
  if (!held_.empty() && held_[0] == '?') return;
  int first, second, count;
  parseParams(held_, first, second, count);
  int modifier = count >= 2 ? second : (count == 1 ? first : 1);  // "ESC O 5 D" of some terminals
  bool ctrl = ((modifier - 1) & 4) != 0;
  int scan = -1;
  if (final >= 'A' && final <= 'D') {
    scan = arrowScan(final, ctrl);
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    scan = arrowScan(static_cast<uint8_t>(final - 'a' + 'A'), true);
  } else if (final == 'H') {
    scan = ScanHome;
  } else if (final == 'F') {
    scan = ScanEnd;
  } else if (final >= 'P' && final <= 'S') {
    scan = ScanF1 + (final - 'P');
  } else if (final == 'M') {
    keys_ += '\r';  // keypad Enter
  } else if (final >= 'j' && final <= 'y') {
    keys_ += "*+,-./0123456789"[final - 'j'];  // keypad in application mode
  }
  if (scan >= 0) extended(static_cast<uint8_t>(scan));
}
