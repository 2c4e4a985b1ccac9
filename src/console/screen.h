// Screen operations as PC-9801 console escape sequences, display attributes as SGR, and the
// console output channel (the fast console, or plain standard output with the "N" switch).
#pragma once
#include <cstdint>
#include <string>

#include "data/types.h"

// Writes bytes to the console output channel and flushes it (every write reaches the
// screen before it returns). A failed write ends the program.
void consoleWrite(const char* bytes, size_t count);
void consoleWrite(const CountedString& text);
void consoleWriteChar(char c);
// Writes a signed number in decimal.
void consoleWriteNumber(int32_t value);

void cursorTo(int column, int row);
void writeAt(int column, int row, const CountedString& text);
void setAttribute(ScreenAttribute attribute);
void clearScreen();
void clearToLineEnd();
void clearToScreenEnd();
void insertLine();
void deleteLine();
void insertLines(int n);
void deleteLines(int n);
void showCursor(bool visible);
void setLineMode(int mode);

// The SGR bytes that setAttribute writes for an attribute word.
std::string attributeSequence(ScreenAttribute attribute);

// Attaches the fast console channel to the standard output and opens it for writing.
void installFastConsole();

// Console channel state back to the plain standard output (start of every run).
void resetConsoleOutput();
