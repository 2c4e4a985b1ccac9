// Where key bytes come from: the terminal (decoded into DOS key bytes), a pipe or file
// (bytes as they come), or a key source that a test puts in place.
#pragma once
#include <cstdint>
#include <string>

// The key seam: nextByte blocks until a byte is there and returns it, or -1 at end of input.
struct KeySource {
  virtual ~KeySource() = default;
  virtual int nextByte() = 0;
};

// Puts a key source in place; nullptr restores the standard-input source.
void setKeySource(KeySource* source);

// Run when the quit keys (ESC, then 0 and Return) are typed while the terminal is too small
// for the screen and shows the notice instead: it ends the program as quitting from the main
// menu does. Every other key typed meanwhile is dropped, so nothing changes unseen. Without
// a hook the program ends with exit code 0.
using NoticeQuitHook = void (*)();
void setNoticeQuitHook(NoticeQuitHook hook);

// One key byte as DOS function 07h gives it. At end of input it never returns: it ends
// the session through abandonSession.
uint8_t hostReadKeyByte();
