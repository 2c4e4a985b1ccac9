// Global state of the schedule table: its rows, the cursor and the memory-use display.
#pragma once
#include <cstdint>

#include "data/records.h"

constexpr int RowNodeCount = 26;

extern int16_t tableTop;
extern int16_t tableSpan;
extern RecordList* shownList;
extern ListNode* rowNodes[RowNodeCount];
extern int16_t cursorRow;
extern uint8_t cursorColumn;
extern int16_t cellX;
extern bool memoryDisplay;

void resetTableState();
