// Global state of the console: the last key event and the console output channel.
#pragma once
#include <cstdint>

#include "console/keys.h"

// The fast console's buffer: bytes gathered before they go out.
constexpr int FastConsoleBufferSize = 128;

// The fast console channel: bytes written and not yet sent to the console.
struct FastConsole {
  char buffer[FastConsoleBufferSize];  // the bytes not yet sent
  uint16_t fill;                       // how many of them there are
};

// Where console writes go: the plain standard output until installFastConsole attaches the
// fast console channel.
enum class ConsoleChannel : uint8_t { PlainOutput, Fast };

// The fast console channel.
extern FastConsole fastConsole;
// Where console writes go now.
extern ConsoleChannel consoleChannel;

// Gives the console globals their first values (plain output, empty buffer, no key).
void resetConsoleState();
