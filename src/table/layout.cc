// The table's columns: widths, the header line, the text of every cell, drawing rows and cells.
#include "table/layout.h"

#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data/text_helpers.h"
#include "table/state.h"

namespace {

constexpr int ColumnCount = 8;

const char* const columnTitles[ColumnCount] = {
    "\x8a\x4a\x8e\x6e\x93\xfa",  // 開始日
    "\x8f\x49\x97\xb9\x93\xfa",  // 終了日
    "\x97\x6a",                  // 曜
    "\x8e\x9e\x8d\x8f",          // 時刻
    "!",
    "*",
    "\x8b\xe6\x95\xca",  // 区別
    "\x97\x5c\x92\xe8",  // 予定
};

// n blanks; a width below 1 gives the empty text.
CountedString blanks(int n) { return n > 0 ? CountedString(n, ' ') : CountedString(); }

// The weekday of a day number, 0..6 also for a negative number.
int weekdayOf(DayNumber d) { return ((d % 7) + 7) % 7; }

// Column 2: a dated entry's weekday from its resolved start, a weekly entry's weekday in
// brackets. A weekday outside 0..6 shows like none.
CountedString weekdayCellText(const ScheduleRecord* r, int width) {
  CountedString name;
  if (r->startDate != 0 || r->weekday > 6 || r->weekday < 0) {
    name = weekdayNames[weekdayOf(r->startKey)];
  } else {
    name = CountedString("[") + weekdayNames[r->weekday] + "]";
  }
  return centreText(name, static_cast<int16_t>(width));
}

// Column 6 and 7: a heap string sliced to the column; absent and empty look the same.
CountedString heapStringCellText(const char* s, int width) {
  if (s == nullptr) return blanks(width);
  return sliceToWidth(s, width, 1);
}

}  // namespace

int16_t columnWidth(int column) {
  return static_cast<int16_t>(columnStarts[column + 1] - columnStarts[column] - 1);
}

void drawTableHeader() {
  clearScreen();
  cursorTo(1, 10);
  for (int i = 0; i < ColumnCount; ++i) {
    setAttribute(screenAttributes[HeaderAttribute]);
    consoleWrite(centreText(columnTitles[i], columnWidth(i)));
    setAttribute(-1);
    consoleWriteChar(' ');
  }
}

CountedString dateCellText(DayNumber d, int width) {
  if (d <= 0) return centreText("*", static_cast<int16_t>(width));
  const DateParts parts = decodeDate(d);
  CountedString text;
  text += parts.year > 0 ? integerText(parts.year, 4) + "/" : blanks(5);
  text += parts.month > 0 ? integerText(parts.month, 2) + "/" : blanks(3);
  text += parts.day > 0 ? integerText(parts.day, 2) : blanks(2);
  if (width <= 0) return CountedString();
  if (width <= 10) return text.substr(text.size() - static_cast<size_t>(width));
  return blanks(width - 10) + text;
}

CountedString tableCellText(int column, const ScheduleRecord* record) {
  const int width = columnWidth(column);
  if (record == nullptr) return blanks(width);
  switch (column) {
    case StartDateColumn:
      return dateCellText(record->startDate, width);
    case EndDateColumn:
      if (record->endDate == record->startDate) return blanks(width);
      return dateCellText(record->endDate, width);
    case WeekdayColumn:
      return weekdayCellText(record, width);
    case TimeColumn:
      if (record->startTime < 0 || width <= 0) return blanks(width);
      return fitWidth(timeText(record), static_cast<uint8_t>(width));
    case MarkColumn:
      return record->marked ? centreText("!", static_cast<int16_t>(width)) : blanks(width);
    case OptionColumn:
      if (record->option != nullptr && record->option[0] != '\0') {
        return centreText("*", static_cast<int16_t>(width));
      }
      return blanks(width);
    case CategoryColumn:
      return heapStringCellText(record->category, width);
    case TextColumn:
      return heapStringCellText(record->text, width);
    default:
      return CountedString();
  }
}

void drawRowCells(const ScheduleRecord* record) {
  for (int column = 0; column < ColumnCount; ++column) {
    setAttribute(screenAttributes[CellAttribute]);
    consoleWrite(tableCellText(column, record));
    setAttribute(-1);
    if (column < ColumnCount - 1) consoleWriteChar(' ');
  }
}

void drawCell(bool highlight, int column, const ScheduleRecord* record) {
  setAttribute(screenAttributes[highlight ? CursorCellAttribute : CellAttribute]);
  cursorTo(columnStarts[column], cursorRow);
  consoleWrite(tableCellText(column, record));
  cursorTo(columnStarts[column], cursorRow);
  setAttribute(-1);
}
