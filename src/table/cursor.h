// The table cursor, scrolling, redrawing, and the status lines of the guide panel.
#pragma once
#include <cstdint>

#include "data/records.h"

// Shows list on rows firstRow..lastRow: clears the rows and leaves every row empty.
void initTable(RecordList* list, int16_t firstRow, int16_t lastRow);
// Draws the table from the shown list's first record down.
void redrawTable();
// Draws the table rows from node on, then the empty row, then blank rows.
void redrawFrom(ListNode* node);
// Puts node on row and, when draw is set, draws its cells (the empty row's without a node).
void drawRow(bool draw, int16_t row, ListNode* node);
// Redraws the rows from row down, starting at the last row that holds a record.
void redrawBottomRows(int16_t row);
// Scrolls the table n rows: back (earlier records) for n < 0, forward for n > 0.
void scrollTable(int n);
// Draws the cell under the cursor in the cursor-cell attribute (on) or the cell attribute.
void highlightCell(bool on);
// Puts the screen cursor on the first column of the cursor cell (and sets cellX).
void parkCursor();
// Moves the cursor cell for ^E, ^X (a row), ^R, ^C (a page), ^S, ^D (a column).
void moveCursor(uint8_t key);
// TAB: the next cell, from the last column onto the first of the next row.
void nextCell();
// ^U: the previous cell, from the first column onto the last of the row above.
void previousCell();
// With the memory display on, writes the heap used since start-up and its share on row 1.
void showMemoryUse();
// Which file name the file-name line shows: the current slot or the cursor record's slot.
enum class SlotNameForm { Current, CursorRecord };
// Writes the memory line and the file-name line, then parks the cursor.
void showSlotName(SlotNameForm form);
// Inserts n lines at the table header row, pushing the table down.
void openLineAboveTable(int n);
// Deletes the n lines opened above the table and redraws the rows that come back.
void closeLineAboveTable(int n);
