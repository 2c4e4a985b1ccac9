// The table cursor, scrolling, redrawing, and the status lines of the guide panel.
#pragma once
#include <cstdint>

#include "data/records.h"

void initTable(RecordList* list, int16_t firstRow, int16_t lastRow);
void redrawTable();
void redrawFrom(ListNode* node);
void drawRow(bool draw, int16_t row, ListNode* node);
void redrawBottomRows(int16_t row);
void scrollTable(int n);
void highlightCell(bool on);
void parkCursor();
void moveCursor(uint8_t key);
void nextCell();
void previousCell();
void showMemoryUse();
enum class SlotNameForm { Current, CursorRecord };
void showSlotName(SlotNameForm form);
void openLineAboveTable(int n);
void closeLineAboveTable(int n);
