// The configuration file SDB.ENV and the command-line switches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/types.h"

// Why reading the configuration ends the start-up.
struct ConfigStop {
  bool fatal = false;              // a fault: exit code code, lines holds the one-line report
  int code = 0;                    // the error number of a fatal end
  std::vector<std::string> lines;  // else the Shift-JIS message lines for standard output
  bool noConfiguration = false;    // no configuration file: sdb says how to make one
};

// Finds and reads SDB.ENV, then the command line: file slots, switches, tables. Ends the
// program when the start-up stops there (a message, the usage text, a fault).
void readConfiguration();
// Reads SDB.ENV and then arguments (as on sdb's command line, without its long options) into
// the file slots and switches, writing nothing and ending nothing; false with why in stop.
bool readConfigurationFrom(const std::vector<std::string>& arguments, ConfigStop& stop);
// Expands text to a full path and puts it into the next file slot; false when it cannot.
bool addFileSlot(int16_t& slotCounter, const CountedString& text, ConfigStop& stop);
// Applies one switch argument or option line (its first character is skipped); false (the
// usage text in stop) for an unknown switch.
bool applySwitchText(const CountedString& text, ConfigStop& stop);
// True when the configuration or the command line gave the switch M with 1 or 2: the
// line mode was chosen, not left to the terminal's size.
bool lineModeChosen();
// Writes the usage text to standard output.
void printUsageLines();
// Writes the usage text and ends the program with exit code 0.
[[noreturn]] void showUsage();
