// The configuration file SDB.ENV and the command-line switches.
#pragma once
#include <cstdint>

#include "data/types.h"

// Finds and reads SDB.ENV, then the command line: file slots, switches, tables.
void readConfiguration();
// Expands text to a full path and puts it into the next file slot.
void addFileSlot(int16_t& slotCounter, const CountedString& text);
// Applies one switch argument or option line (its first character is skipped).
void applySwitchText(const CountedString& text);
// True when the configuration or the command line gave the switch M with 1 or 2: the
// line mode was chosen, not left to the terminal's size.
bool lineModeChosen();
// Writes the usage text to standard output.
void printUsageLines();
// Writes the usage text and ends the program with exit code 0.
[[noreturn]] void showUsage();
