// Screen operations as PC-9801 console escape sequences, display attributes as SGR, and the
// console output channel (the fast console, or plain standard output with the "N" switch).
#pragma once
#include <cstdint>
#include <string>

#include "data/types.h"

// Writes bytes to the console output channel and flushes it (every write reaches the
// screen before it returns). A failed write ends the program.
void consoleWrite(const char* bytes, size_t count);
// Writes a counted string the same way.
void consoleWrite(const CountedString& text);
// Writes one byte the same way.
void consoleWriteChar(char c);
// Writes a signed number in decimal.
void consoleWriteNumber(int32_t value);

// Moves the cursor to (column, row), both 1-based.
void cursorTo(int column, int row);
// Writes text (at most 255 bytes) at (column, row); the cursor stays after it.
void writeAt(int column, int row, const CountedString& text);
// Makes attribute current for the text written after it; -1 resets.
void setAttribute(ScreenAttribute attribute);
// Erases the whole screen.
void clearScreen();
// Erases from the cursor to the end of its line.
void clearToLineEnd();
// Erases from the cursor to the end of the screen.
void clearToScreenEnd();
// Inserts a blank line at the cursor's row; the rows below move down.
void insertLine();
// Deletes the cursor's row; the rows below move up.
void deleteLine();
// Inserts n blank lines at the cursor row.
void insertLines(int n);
// Deletes n lines from the cursor row on.
void deleteLines(int n);
// Shows or hides the cursor.
void showCursor(bool visible);
// Mode 1: the 20-line screen, mode 2: the 25-line screen; any other mode does nothing.
void setLineMode(int mode);

// The SGR bytes that setAttribute writes for an attribute word.
std::string attributeSequence(ScreenAttribute attribute);

// Sends console writes through the fast console channel from here on.
void installFastConsole();

// Console channel state back to the plain standard output (start of every run).
void resetConsoleOutput();
