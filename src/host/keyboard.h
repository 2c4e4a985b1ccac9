// Where key bytes come from: the terminal (decoded into DOS key bytes), a pipe or file
// (bytes as they come), or a script in tests.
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

// One key byte as DOS function 07h gives it. At end of input it never returns: it ends
// the session through abandonSession.
uint8_t hostReadKeyByte();

// A key source that hands out a fixed string of bytes, then reports the end of input.
struct ScriptedKeys : KeySource {
  std::string bytes;
  size_t next = 0;
  explicit ScriptedKeys(std::string b) : bytes(std::move(b)) {}
  int nextByte() override { return next < bytes.size() ? static_cast<uint8_t>(bytes[next++]) : -1; }
};
