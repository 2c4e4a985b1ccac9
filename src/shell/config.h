// The configuration file SDB.ENV and the command-line switches.
#pragma once
#include <cstdint>

#include "data/types.h"

void readConfiguration();
void addFileSlot(int16_t& slotCounter, const CountedString& text);
void applySwitchText(const CountedString& text);
[[noreturn]] void showUsage();
