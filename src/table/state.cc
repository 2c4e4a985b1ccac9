// Placeholder: replaced by the real implementation.
#include "table/state.h"
int16_t tableTop = 11;
int16_t tableSpan = 13;
RecordList* shownList = nullptr;
ListNode* rowNodes[RowNodeCount];
int16_t cursorRow = 11;
uint8_t cursorColumn = 0;
int16_t cellX = 1;
bool memoryDisplay = false;
void resetTableState() {}
