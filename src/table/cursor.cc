// The table cursor, scrolling, redrawing, and the status lines of the guide panel.
#include "table/cursor.h"

#include <cstdint>

#include "console/keys.h"
#include "console/places.h"
#include "console/screen.h"
#include "data/run_state.h"
#include "data/text_helpers.h"
#include "host/base/heap.h"
#include "table/layout.h"
#include "table/state.h"

namespace {

// The last table row on the screen.
int16_t bottomRow() { return static_cast<int16_t>(tableTop + tableSpan); }

ListNode* firstShown() { return shownList != nullptr ? shownList->first : nullptr; }
ListNode* lastShown() { return shownList != nullptr ? shownList->last : nullptr; }

// A walk of the cursor over the list: the node it stands on and the steps it may still take.
struct CursorWalk {
  ListNode* node;
  int steps;
};

// One step up: the previous node, or from the empty row the last node of the list.
void stepUp(CursorWalk& walk) {
  --walk.steps;
  --cursorRow;
  walk.node = walk.node != nullptr ? walk.node->prev.get() : lastShown();
}

// One step down; only taken from a node.
void stepDown(CursorWalk& walk) {
  --walk.steps;
  ++cursorRow;
  walk.node = walk.node->next;
}

// An earlier record comes into view on the top row.
void scrollBackOneRow() {
  if (rowNodes[tableTop] == firstShown()) return;
  cursorTo(1, tableTop);
  insertLine();
  // The insertion pushed the last table row below the table; erase it there.
  cursorTo(80, bottomRow());
  clearToScreenEnd();
  ListNode* node = rowNodes[tableTop] != nullptr ? rowNodes[tableTop]->prev.get() : lastShown();
  for (int16_t row = tableTop; row <= bottomRow(); ++row) {
    rowNodes[row] = node;
    if (node != nullptr) node = node->next;
  }
  drawRow(true, tableTop, rowNodes[tableTop]);
}

// A later record, or the empty row, comes into view on the last row.
void scrollForwardOneRow() {
  cursorTo(1, tableTop);
  deleteLine();
  for (int16_t row = tableTop; row <= bottomRow(); ++row) {
    if (rowNodes[row] != nullptr) rowNodes[row] = rowNodes[row]->next;
  }
  drawRow(true, bottomRow(), rowNodes[bottomRow()]);
}

}  // namespace

void initTable(RecordList* list, int16_t firstRow, int16_t lastRow) {
  tableTop = firstRow;
  tableSpan = static_cast<int16_t>(lastRow - firstRow);
  shownList = list;
  for (int16_t row = firstRow; row <= lastRow; ++row) {
    cursorTo(1, row);
    clearToLineEnd();
    rowNodes[row] = nullptr;
  }
}

void redrawTable() { redrawFrom(firstShown()); }

void redrawFrom(ListNode* node) {
  bool draw = true;
  for (int16_t row = tableTop; row <= bottomRow(); ++row) {
    drawRow(draw, row, node);
    if (node != nullptr) {
      node = node->next;
    } else {
      draw = false;
    }
  }
}

void drawRow(bool draw, int16_t row, ListNode* node) {
  cursorTo(1, row);
  if (draw) drawRowCells(node != nullptr ? node->record : nullptr);
  clearToLineEnd();
  rowNodes[row] = node;
}

void redrawBottomRows(int16_t row) {
  // Start at the last row with a record, so that the empty row below it is drawn too.
  while (row > tableTop && rowNodes[row] == nullptr) --row;
  bool draw = true;
  for (; row <= bottomRow(); ++row) {
    drawRow(draw, row, rowNodes[row]);
    if (rowNodes[row] == nullptr) draw = false;
  }
}

void scrollTable(int n) {
  for (; n < 0; ++n) scrollBackOneRow();
  for (; n > 0; --n) scrollForwardOneRow();
}

void highlightCell(bool on) {
  ListNode* node = rowNodes[cursorRow];
  drawCell(on, cursorColumn, node != nullptr ? node->record : nullptr);
}

void parkCursor() {
  cellX = columnStarts[cursorColumn];
  cursorTo(cellX, cursorRow);
}

void moveCursor(uint8_t key) {
  highlightCell(false);
  CursorWalk walk{(key == CtrlR || key == CtrlC) ? rowNodes[tableTop] : rowNodes[cursorRow], tableSpan};
  switch (key) {
    case CtrlE:
      if (walk.node != firstShown()) stepUp(walk);
      if (cursorRow < tableTop) {
        scrollTable(-1);
        cursorRow = tableTop;
      }
      break;
    case CtrlX:
      if (walk.node != nullptr) stepDown(walk);
      if (cursorRow > bottomRow()) {
        scrollTable(1);
        cursorRow = bottomRow();
      }
      break;
    case CtrlR:
      if (walk.node != firstShown()) {
        while (walk.node != firstShown() && walk.steps >= 0) stepUp(walk);
        redrawFrom(walk.node);
        cursorRow = tableTop;
      }
      break;
    case CtrlC:
      if (walk.node != nullptr) {
        while (walk.node != nullptr && walk.steps >= 0) stepDown(walk);
        redrawFrom(walk.node);
        cursorRow = tableTop;
      }
      break;
    case CtrlD:
      if (cursorColumn != 7) ++cursorColumn;
      break;
    case CtrlS:
      if (cursorColumn != 0) --cursorColumn;
      break;
    default:
      break;
  }
  highlightCell(true);
}

void nextCell() {
  if (cursorColumn != 7) {
    moveCursor(CtrlD);
    return;
  }
  highlightCell(false);
  cursorColumn = 0;
  moveCursor(CtrlX);
}

void previousCell() {
  if (cursorColumn != 0) {
    moveCursor(CtrlS);
    return;
  }
  highlightCell(false);
  cursorColumn = 7;
  moveCursor(CtrlE);
}

void showMemoryUse() {
  if (!memoryDisplay) return;
  cursorTo(GuideColumn, MessageRow);
  const int64_t used = static_cast<int64_t>(freeMemoryAtStart) - heapFreeBytes();
  // Hundredths of a percent, truncated; computed in 64 bits so that a large heap cannot
  // overflow, and 0 when there was no free heap at start to divide by.
  const int64_t hundredths = freeMemoryAtStart > 0 ? used * 10000 / freeMemoryAtStart : 0;
  const CountedString digits = zeroPaddedDigits(static_cast<int32_t>(hundredths), 4);
  consoleWrite(integerText(static_cast<int32_t>(used), 10));
  consoleWrite("  " + digits.substr(0, 2) + "." + digits.substr(2, 2) + "%");
  clearToLineEnd();
}

void showSlotName(SlotNameForm form) {
  showMemoryUse();
  cursorTo(GuideColumn, FileNameRow);
  if (form == SlotNameForm::Current) {
    consoleWrite(fitWidth(fileSlots[currentSlot].name, 24));
  } else if (rowNodes[cursorRow] != nullptr) {
    consoleWrite(fitWidth(fileSlots[rowNodes[cursorRow]->record->slot].name, 24));
  }
  parkCursor();
}

void openLineAboveTable(int n) {
  cursorTo(1, 10);
  insertLines(n);
}

void closeLineAboveTable(int n) {
  cursorTo(1, 10);
  deleteLines(n);
  redrawBottomRows(static_cast<int16_t>(bottomRow() - n));
}
