// The table's columns: widths, the header line, the text of every cell, drawing rows and cells.
#pragma once
#include <cstdint>

#include "data/records.h"

// The table's columns, left to right (the indexes of columnStarts).
enum TableColumn : int {
  StartDateColumn = 0,
  EndDateColumn = 1,
  WeekdayColumn = 2,
  TimeColumn = 3,
  MarkColumn = 4,
  OptionColumn = 5,
  CategoryColumn = 6,
  TextColumn = 7,
};

// The width of a table column: the gap to the next column start less the blank between.
int16_t columnWidth(int column);
// Draws the column captions on the header row.
void drawTableHeader();
// A date in width columns, its missing parts blank and right-aligned; "*" centred for no date.
CountedString dateCellText(DayNumber d, int width);
// The text of column's cell for record, exactly the column's width; blanks for no record.
CountedString tableCellText(int column, const ScheduleRecord* record);
// Writes a row's cells from the cursor on, each followed by a blank but the last.
void drawRowCells(const ScheduleRecord* record);
// Redraws one cell on the cursor row, in the cursor-cell attribute when highlight is set.
void drawCell(bool highlight, int column, const ScheduleRecord* record);
