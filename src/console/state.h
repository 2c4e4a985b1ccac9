// Global state of the console: the last key event and the console output channel.
#pragma once
#include <cstdint>

#include "console/keys.h"

constexpr int FastConsoleBufferSize = 128;

// The fast console channel: bytes written and not yet sent to the console.
struct FastConsole {
  char buffer[FastConsoleBufferSize];
  uint16_t fill;
};

// Where console writes go: the plain standard output until installFastConsole attaches the
// fast console channel.
enum class ConsoleChannel : uint8_t { PlainOutput, Fast };

extern FastConsole fastConsole;
extern ConsoleChannel consoleChannel;

// Gives the console globals their first values (plain output, empty buffer, no key).
void resetConsoleState();
