// Where the parts of the 80-column screen stand (1-based columns and rows): the guide panel
// right of the calendar with its message line, the file-name line under it, and the table.
#pragma once
#include <cstdint>

constexpr int16_t GuideColumn = 55;     // first column of the guide panel and of the lines below it
constexpr int16_t GuideRows = 8;        // the guide panel's rows, 1 to GuideRows
constexpr int16_t MessageRow = 1;       // progress messages and the memory-use line
constexpr int16_t FileNameRow = 9;      // the name of the file that new entries go to
constexpr int16_t TableHeaderRow = 10;  // the table header, for a while the "Option = " line
constexpr int16_t FirstTableRow = 11;   // the table's first row
