// Turns what a terminal sends for keys into the key bytes that DOS function 07h gives on an
// IBM PC: cursor and function keys as a 0 byte and the scan code, typed UTF-8 text as
// Shift-JIS, Enter 13, Backspace 8. A pure state machine: bytes and elapsed time go in.
#pragma once
#include <cstdint>
#include <string>

// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
constexpr int EscapeTimeMs = 25;

// IBM PC scan codes that follow the 0 byte of an extended key.
enum ScanCode : uint8_t {
  ScanShiftTab = 0x0F,
  ScanF1 = 0x3B,  // F1..F10 are 0x3B..0x44
  ScanHome = 0x47,
  ScanUp = 0x48,
  ScanPageUp = 0x49,
  ScanLeft = 0x4B,
  ScanRight = 0x4D,
  ScanEnd = 0x4F,
  ScanDown = 0x50,
  ScanPageDown = 0x51,
  ScanInsert = 0x52,
  ScanDelete = 0x53,
  ScanCtrlLeft = 0x73,
  ScanCtrlRight = 0x74,
};

class KeyDecoder {
 public:
  // One byte from the terminal.
  void add(uint8_t b);

  // No byte came for this many milliseconds (added up since the last byte): an unfinished
  // sequence is settled once the escape time has passed.
  void timeout(int milliseconds);

  // True while an unfinished sequence is held; the reader then waits at most waitLeft() ms.
  bool waiting() const { return state_ != State::Ground; }
  int waitLeft() const { return idle_ >= EscapeTimeMs ? 0 : EscapeTimeMs - idle_; }

  // Key bytes ready to be read, in order.
  bool hasKey() const { return next_ < keys_.size(); }
  uint8_t takeKey();
  std::string takeAll();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void ground(uint8_t b);
  void hold(uint8_t b);
  void abandon(uint8_t b);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void extended(uint8_t scanCode);

  State state_ = State::Ground;
  std::string held_;  // parameters of a sequence, or the bytes of a UTF-8 character so far
  size_t utf8Length_ = 0;
  int idle_ = 0;
  std::string keys_;
  size_t next_ = 0;
};
