// The two-month calendar panel: the month of a day and the month after it, with the days of
// file slot 0's entries and the base date marked.
#include "calendar/calendar.h"

#include "console/screen.h"
#include "data/dates.h"
#include "data/run_state.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "select/windows.h"

namespace {

// The cells after the last day use this fixed attribute, not a table entry.
constexpr ScreenAttribute TrailingCellAttribute = 7;

// The first day of the month a complete day falls in.
DayNumber firstOfMonth(DayNumber day) {
  DateParts parts = decodeDate(day);
  parts.day = 1;
  return encodeDate(parts);
}

// Where a month stands in the calendar: its first and last day and their cells.
struct MonthPlace {
  DayNumber first;
  DayNumber last;
  int16_t firstCell;
  int16_t lastCell;
  ResolvedWindow window;  // first..last as a window of the search
};

MonthPlace monthPlace(int k) {
  return MonthPlace{monthFirstDay[k], monthLastDay[k], firstDayCell[k], lastDayCell[k],
                    resolveWindow(monthFirstDay[k], monthLastDay[k])};
}

// Calls mark(c) for each cell of the month that record colours, when it belongs to slot 0.
template <typename Mark>
inline void forRecordCells(const MonthPlace& month, const ScheduleRecord* record, Mark mark) {
  if (record->slot != 0) return;
  if (!inResolvedWindow(record, month.window, false)) return;
  const DayNumber end = resolveDate(record->endDate, month.first);
  const DayNumber start = resolveDate(record->startDate, month.first);
  if (start > end) return;
  // Days outside the month colour nothing it does not colour anyway (a Sunday just before it
  // moves onto the 1st, which the range then covers too), so a long range is walked over the
  // month's days alone.
  const DayNumber from = start > month.first ? start : month.first;
  const DayNumber to = end < month.last ? end : month.last;
  for (DayNumber d = from; d <= to; ++d) {
    int c = month.firstCell + (d - month.first);
    if (record->marked && c % 7 == 1) ++c;  // a marked Sunday shows on the Monday after it
    if (month.firstCell <= c && c <= month.lastCell) mark(c);
  }
}

// The marks made during the load, with the months they are for.
struct LoadMarks {
  bool active = false;
  MonthPlace months[CalendarMonths + 1]{};
  DayNumber base = 0;          // the base date they were made with
  MasterNode* last = nullptr;  // the last node of masterList marked
  CalendarMarks marks;
};

LoadMarks loadMarks;

bool samePlace(const MonthPlace& a, const MonthPlace& b) {
  return a.first == b.first && a.last == b.last && a.firstCell == b.firstCell && a.lastCell == b.lastCell;
}

void writeBlanks(int n) { consoleWrite(CountedString(static_cast<size_t>(n), ' ')); }

void lineEnd() { consoleWrite("\r\n", 2); }

// The seven weekday names, each right-aligned in three columns.
void writeWeekdayHeader() {
  for (const char* name : weekdayNames) {
    consoleWriteChar(' ');
    consoleWrite(name);
  }
}

// Week row r of month k: each cell preceded by a blank in the reset attribute.
void writeWeekRow(int k, int r) {
  for (int j = 1; j <= 7; ++j) {
    const int c = 7 * r + j;
    consoleWriteChar(' ');
    setAttribute(dayCellAttribute[k][c]);
    consoleWrite(dayCellText[k][c]);
    setAttribute(-1);
  }
}

}  // namespace

void showCalendar(DayNumber day) {
  const DayNumber first = firstOfMonth(day);
  if (first == calendarFirstDay) return;
  calendarFirstDay = first;
  cursorTo(1, 1);
  prepareMonth(1, day);
  prepareMonth(2, first + daysInMonth(decodeDate(day)));
  calendarLastDay = monthLastDay[2];
  markCalendar();
  drawCalendar();
}

void prepareMonth(int k, DayNumber day) {
  const DateParts parts = decodeDate(day);
  monthTitle[k] = (integerText(parts.year, 4) + "/" + integerText(parts.month, 2)).substr(0, 7);
  const int16_t length = daysInMonth(parts);
  monthFirstDay[k] = encodeDate(DateParts{parts.year, parts.month, 1});
  monthLastDay[k] = monthFirstDay[k] + length - 1;
  const int w = ((monthFirstDay[k] % 7) + 7) % 7;
  firstDayCell[k] = static_cast<int16_t>(w + 1);
  lastDayCell[k] = static_cast<int16_t>(w + length);
  for (int c = 1; c <= w; ++c) {
    setDayCell(k, c, calendarAttributes[FillerAttribute], " \xa5");  // blank and the half-width dot
  }
  for (int c = w + 1; c <= lastDayCell[k]; ++c) {
    setDayCell(k, c, calendarAttributes[SundayAttribute + (c - 1) % 7], integerText(c - w, 2));
  }
  for (int c = lastDayCell[k] + 1; c <= CalendarCells; ++c) {
    setDayCell(k, c, TrailingCellAttribute, "  ");
  }
}

void setDayCell(int k, int cell, ScreenAttribute attribute, const CountedString& text) {
  dayCellText[k][cell] = text.substr(0, 2);
  dayCellAttribute[k][cell] = attribute;
}

void markCalendar() {
  LoadMarks& load = loadMarks;
  if (load.active && load.last == masterList.last && load.base == baseDate &&
      samePlace(load.months[1], monthPlace(1)) && samePlace(load.months[2], monthPlace(2))) {
    for (int k = 1; k <= 2; ++k) {
      for (int c = 1; c <= CalendarCells; ++c) {
        if ((load.marks.cells[k] >> c & 1) != 0)
          dayCellAttribute[k][c] = calendarAttributes[RecordDayAttribute];
      }
    }
  } else {
    for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
      markRecordDays(1, recordOf(node));
      markRecordDays(2, recordOf(node));
    }
  }
  loadMarks = LoadMarks{};  // for the first calendar only: the list may change from now on
  markBaseDate(1);
  markBaseDate(2);
}

void markRecordDays(int k, const ScheduleRecord* record) {
  forRecordCells(monthPlace(k), record,
                 [k](int c) { dayCellAttribute[k][c] = calendarAttributes[RecordDayAttribute]; });
}

void beginLoadMarks(DayNumber day) {
  loadMarks = LoadMarks{};
  if (masterList.first != nullptr) return;
  // The months as showCalendar(day) prepares them.
  const DayNumber first = firstOfMonth(day);
  const DayNumber second = first + daysInMonth(decodeDate(day));
  const DayNumber starts[CalendarMonths + 1] = {0, first, second};
  for (int k = 1; k <= 2; ++k) {
    const DateParts parts = decodeDate(starts[k]);
    const int16_t length = daysInMonth(parts);
    MonthPlace& month = loadMarks.months[k];
    month.first = encodeDate(DateParts{parts.year, parts.month, 1});
    month.last = month.first + length - 1;
    const int w = ((month.first % 7) + 7) % 7;
    month.firstCell = static_cast<int16_t>(w + 1);
    month.lastCell = static_cast<int16_t>(w + length);
    month.window = resolveWindow(month.first, month.last);
  }
  loadMarks.base = baseDate;
  loadMarks.active = true;
}

void markLoadedDays(const ScheduleRecord* record, CalendarMarks& marks) {
  const LoadMarks& load = loadMarks;
  if (!load.active) return;
  for (int k = 1; k <= 2; ++k)
    forRecordCells(load.months[k], record, [&marks, k](int c) { marks.cells[k] |= uint64_t{1} << c; });
}

void addLoadMarks(MasterNode* first, MasterNode* last, const CalendarMarks& marks) {
  LoadMarks& load = loadMarks;
  if (!load.active) return;
  // A piece that does not follow the last node marked, or not at the list's end, ends the marks.
  if (!pieceFollows(masterList, load.last, first, last)) {
    load = LoadMarks{};
    return;
  }
  load.last = last;
  for (int k = 1; k <= 2; ++k) load.marks.cells[k] |= marks.cells[k];
}

void dropLoadMarks() { loadMarks = LoadMarks{}; }

void markBaseDate(int k) {
  if (baseDate < monthFirstDay[k] || baseDate > monthLastDay[k]) return;
  const int c = firstDayCell[k] + (baseDate - monthFirstDay[k]);
  dayCellAttribute[k][c] =
      static_cast<ScreenAttribute>(dayCellAttribute[k][c] | calendarAttributes[BaseDateAttribute]);
}

void drawCalendar() {
  setAttribute(-1);
  writeBlanks(9);
  setAttribute(calendarAttributes[MonthTitleAttribute]);
  consoleWrite(monthTitle[1]);
  setAttribute(-1);
  writeBlanks(21);
  setAttribute(calendarAttributes[MonthTitleAttribute]);
  consoleWrite(monthTitle[2]);
  setAttribute(-1);
  lineEnd();

  writeBlanks(1);
  setAttribute(calendarAttributes[WeekdayHeaderAttribute]);
  writeWeekdayHeader();
  writeBlanks(1);
  setAttribute(-1);
  writeBlanks(6);
  setAttribute(calendarAttributes[WeekdayHeaderAttribute]);
  writeWeekdayHeader();
  writeBlanks(1);
  setAttribute(-1);
  lineEnd();

  lineEnd();

  for (int r = 0; r < 6; ++r) {
    writeBlanks(1);
    writeWeekRow(1, r);
    writeBlanks(7);
    writeWeekRow(2, r);
    lineEnd();
  }
  lineEnd();
}

bool calendarDayPosition(DayNumber day, int& column, int& row) {
  int k;
  if (calendarFirstDay == 0) return false;  // nothing drawn yet
  if (day >= monthFirstDay[1] && day <= monthLastDay[1]) {
    k = 1;
  } else if (day >= monthFirstDay[2] && day <= monthLastDay[2]) {
    k = 2;
  } else {
    return false;
  }
  const int c = firstDayCell[k] + (day - monthFirstDay[k]);
  column = (k == 1 ? 3 : 31) + 3 * ((c - 1) % 7);
  row = 4 + (c - 1) / 7;
  return true;
}
