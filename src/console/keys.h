// Key events: DOS key bytes folded into WordStar control codes and Shift-JIS pairs.
#pragma once
#include <cstdint>

// One key: a control code or character, with the trail byte of a double-byte character.
struct KeyEvent {
  uint8_t code;   // control code, ASCII, single-byte katakana or Shift-JIS lead byte
  uint8_t trail;  // trail byte of a Shift-JIS pair, else 0
};

// The key read last; editors leave the key that ended them here.
extern KeyEvent lastKey;

// Control codes the key loops act on.
enum KeyCode : uint8_t {
  CtrlA = 1,
  CtrlB = 2,
  CtrlC = 3,
  CtrlD = 4,
  CtrlE = 5,
  CtrlF = 6,
  CtrlG = 7,
  Backspace = 8,
  Tab = 9,
  CtrlJ = 10,
  CtrlK = 11,
  CtrlL = 12,
  Return = 13,
  CtrlN = 14,
  CtrlO = 15,
  CtrlP = 16,
  CtrlQ = 17,
  CtrlR = 18,
  CtrlS = 19,
  CtrlT = 20,
  CtrlU = 21,
  CtrlV = 22,
  CtrlW = 23,
  CtrlX = 24,
  CtrlY = 25,
  CtrlZ = 26,
  Escape = 27,
};

// The control code for the byte that follows a 0 byte, or 0 when it has none.
uint8_t foldExtendedKey(uint8_t scanCode);

// Waits for one key byte.
uint8_t readKeyByte();

// Reads one key event into lastKey.
void readKey();
