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

int16_t columnWidth(int column);
void drawTableHeader();
CountedString dateCellText(DayNumber d, int width);
CountedString tableCellText(int column, const ScheduleRecord* record);
void drawRowCells(const ScheduleRecord* record);
void drawCell(bool highlight, int column, const ScheduleRecord* record);
