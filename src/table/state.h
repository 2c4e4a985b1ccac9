// Global state of the schedule table: its rows, the cursor and the memory-use display.
#pragma once
#include <cstdint>

#include "data/records.h"

// Entries of rowNodes: screen rows 0..25.
constexpr int RowNodeCount = 26;

// The table's first screen row.
extern int16_t tableTop;
// The table rows after the first (its last row is tableTop + tableSpan).
extern int16_t tableSpan;
// The list the table shows (viewList).
extern RecordList* shownList;
// The node shown on each screen row; nullptr for the empty row and the rows below it.
extern ListNode* rowNodes[RowNodeCount];
// The screen row of the cursor cell.
extern int16_t cursorRow;
// The table column of the cursor cell, 0..7.
extern uint8_t cursorColumn;
// The first screen column of the cursor cell.
extern int16_t cellX;
// The memory-use line is shown (^B).
extern bool memoryDisplay;

// Gives the table globals their first values.
void resetTableState();
