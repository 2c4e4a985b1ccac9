// The table's columns: widths, the header line, the text of every cell, drawing rows and cells.
#pragma once
#include <cstdint>

#include "data/records.h"

int16_t columnWidth(int column);
void drawTableHeader();
CountedString dateCellText(DayNumber d, int width);
CountedString cellText(int column, const ScheduleRecord* record);
void drawRowCells(const ScheduleRecord* record);
void drawCell(bool highlight, int column, const ScheduleRecord* record);
