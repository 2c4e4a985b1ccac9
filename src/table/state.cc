// Global state of the schedule table: its rows, the cursor and the memory-use display.
#include "table/state.h"

int16_t tableTop = 11;
int16_t tableSpan = 13;
RecordList* shownList = nullptr;
ListNode* rowNodes[RowNodeCount];
int16_t cursorRow = 11;
uint8_t cursorColumn = 0;
int16_t cellX = 1;
bool memoryDisplay = false;

void resetTableState() {
  tableTop = 11;
  tableSpan = 13;
  shownList = nullptr;
  for (ListNode*& node : rowNodes) node = nullptr;
  cursorRow = 11;
  cursorColumn = 0;
  cellX = 1;
  memoryDisplay = false;
}
