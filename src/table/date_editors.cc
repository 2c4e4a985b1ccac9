// The date-range editor with its calendar brackets, the weekday selector, and the table's date
// and weekday cell editors that apply their results to a record.
#include "table/date_editors.h"

#include "calendar/calendar.h"
#include "console/keys.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "input/field_editor.h"
#include "table/cell_edit.h"
#include "table/layout.h"
#include "table/state.h"

namespace {

constexpr uint8_t DoubleByteBlankLead = 0x81;  // lead byte of the double-byte blank
constexpr int16_t NoWeekday = 7;

// The key that ends both editors.
bool endsEditor(uint8_t code) { return code == Tab || code == Return || code == CtrlU || code == Escape; }

// The shown part of a date's yyyy/mm/dd text: from character `from` on, at most 10 characters.
// A start before the first character shows the whole text.
CountedString dateTextFrom(DayNumber d, int from) {
  const CountedString text = formatDate(d);
  const size_t start = from < 1 ? 0 : static_cast<size_t>(from - 1);
  return start >= text.size() ? CountedString() : text.substr(start, 10);
}

// What the running range editor or weekday selector holds, for ending a date or weekday
// cell's edit when the session is abandoned with what was typed so far.
struct RunningEditor {
  bool typingNumber = false;   // typedNumber's field edit is open on lineBuffer
  DayNumber* start = nullptr;  // the range editor's dates while it runs
  DayNumber* end = nullptr;
  DayNumber reference = 0;
  int active = 1;
  int16_t* weekday = nullptr;  // the weekday selector's choice while it runs
};
RunningEditor running;

// What typedNumber reads from lineBuffer.
DayNumber numberTyped() { return parseDate(sliceToEnd(lineBuffer, 1)); }

// Runs the field editor on an emptied lineBuffer with the key in lastKey as its first key and
// reads what was typed as a date (or a number: a single number parses as itself).
DayNumber typedNumber(int x, int y, int width) {
  lineBuffer[0] = '\0';
  running.typingNumber = true;
  editField(lineBuffer, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width), 1, 1,
            10, noLegends, noReference);
  running.typingNumber = false;
  return numberTyped();
}

// Keeps the pair in order: the other date moves along with the active one.
void keepInOrder(DayNumber& d, DayNumber& other, DayNumber d1, DayNumber d2, DayNumber reference) {
  if (d != 0 && resolveDate(d1, reference) > resolveDate(d2, reference)) other = d;
}

// Applies one key to the active date d; the other date only changes on BS.
void stepDate(DayNumber& d, DayNumber& other, DayNumber reference, int x, int y, int from) {
  const uint8_t code = lastKey.code;
  switch (code) {
    case CtrlS:
      if (d > 1) d -= 1;
      break;
    case CtrlD:
      if (d > 0) d += 1;
      break;
    case CtrlE:
      if (d > 7) d -= 7;
      break;
    case CtrlX:
      if (d > 0) d += 7;
      break;
    case CtrlA:
    case ' ':
    case DoubleByteBlankLead:
      d = extendDate(d, reference);
      break;
    case CtrlF:
      d = reduceDate(d, reference);
      break;
    case Backspace:
      other = d;
      break;
    default:
      if (code >= '0' && code <= '9') d = typedNumber(x, y, 11 - from);
      break;
  }
}

}  // namespace

DayNumber extendDate(DayNumber d, DayNumber reference) {
  const DateParts r = decodeDate(reference);
  DateParts p = decodeDate(d);
  // Fill in the first missing part from the reference, the day first; a complete date drops all.
  if (p.day == 0) {
    p.day = r.day;
  } else if (p.month == 0) {
    p.month = r.month;
  } else if (p.year == 0) {
    p.year = r.year;
  } else {
    p = DateParts{0, 0, 0};
  }
  return encodeDate(p);
}

DayNumber reduceDate(DayNumber d, DayNumber reference) {
  DateParts p = decodeDate(d);
  // Drop the largest part there is; no date becomes the reference date.
  if (p.year > 0) {
    p.year = 0;
  } else if (p.month > 0) {
    p.month = 0;
  } else if (p.day > 0) {
    p.day = 0;
  } else {
    return reference;
  }
  return encodeDate(p);
}

void markCalendarDay(DayNumber date, BracketKind which, bool show) {
  const DayNumber c = resolveDate(date, baseDate);
  const DateParts parts = decodeDate(c);
  const DayNumber first = encodeDate(DateParts{parts.year, parts.month, 1});
  const int p = parts.day + first % 7 - 1;  // the day's cell in the month grid, from 0
  // The start bracket stands left of the day in the first month, which the editor made the
  // start date's month; the end bracket right of the day in whichever month shows it.
  int offset = 2;
  if (which == BracketKind::End) {
    if (c < calendarFirstDay || c > calendarLastDay) return;
    offset = c >= monthFirstDay[2] ? 33 : 5;
  }
  cursorTo(p % 7 * 3 + offset, p / 7 + 4);
  setAttribute(-1);
  setAttribute(screenAttributes[BracketAttribute]);
  if (show) {
    consoleWriteChar(which == BracketKind::Start ? '[' : ']');
  } else {
    setAttribute(-1);
    consoleWriteChar(' ');
  }
  setAttribute(screenAttributes[InputAttribute]);
}

void dateRangeEditor(int x1, int y1, int from1, DayNumber& date1, int x2, int y2, int from2, DayNumber& date2,
                     DayNumber reference, int active) {
  DayNumber d1 = date1;
  DayNumber d2 = date2;
  DayNumber& d = active == 1 ? d1 : d2;
  DayNumber& other = active == 1 ? d2 : d1;
  running.typingNumber = false;  // a session abandoned inside a number leaves it set
  running.start = &d1;
  running.end = &d2;
  running.reference = reference;
  running.active = active;
  const int x = active == 1 ? x1 : x2;
  const int y = active == 1 ? y1 : y2;
  const int from = active == 1 ? from1 : from2;
  setAttribute(screenAttributes[InputAttribute]);
  while (true) {
    stepDate(d, other, reference, x, y, from);
    keepInOrder(d, other, d1, d2, reference);
    writeAt(x1, y1, dateTextFrom(d1, from1));
    writeAt(x2, y2, dateTextFrom(d2, from2));
    showCalendar(resolveDate(d1, reference));
    markCalendarDay(d1, BracketKind::Start, true);
    markCalendarDay(d2, BracketKind::End, true);
    cursorTo(x, y);
    readKey();
    markCalendarDay(d1, BracketKind::Start, false);
    markCalendarDay(d2, BracketKind::End, false);
    if (endsEditor(lastKey.code)) break;
  }
  setAttribute(screenAttributes[CellAttribute]);
  date1 = d1;
  date2 = d2;
  newRecordDate = resolveDate(d1, baseDate);
}

int16_t weekdaySelector(int x, int y, int16_t weekday, int16_t fallback, int width) {
  const int16_t result = weekday;
  int16_t w = weekday;
  running.typingNumber = false;
  running.weekday = &w;
  while (true) {
    const uint8_t code = lastKey.code;
    if (code == CtrlS || code == CtrlE) {
      if (w >= 1 && w <= 6) --w;
    } else if (code == CtrlD || code == CtrlX) {
      if (w >= 0 && w <= 5) ++w;
    } else if (code == ' ' || code == DoubleByteBlankLead) {
      w = w == NoWeekday ? 0 : NoWeekday;
    } else if (code >= '0' && code <= '6') {
      w = static_cast<int16_t>(typedNumber(x, y, width));
    }
    // A typed number outside 0..6 (negative ones included) shows like no weekday.
    CountedString shown;
    if (w >= 0 && w < 7) {
      shown = centreText(CountedString("[") + weekdayNames[w] + "]", static_cast<int16_t>(width));
    } else if (fallback >= 0 && fallback < 7) {
      shown = centreText(weekdayNames[fallback], static_cast<int16_t>(width));
    } else {
      shown = centreText(CountedString(), static_cast<int16_t>(width));
    }
    writeAt(x, y, shown);
    readKey();
    if (endsEditor(lastKey.code)) break;
  }
  return lastKey.code == Escape ? result : w;
}

namespace {

// The record's dates after its date cell's edit ended: a new range or none.
void applyDateCellEdit(ScheduleRecord* record, int which, DayNumber oldStart, DayNumber oldEnd) {
  const DayNumber edited = which == 1 ? record->startDate : record->endDate;
  const DayNumber old = which == 1 ? oldStart : oldEnd;
  if (edited == 0) {
    // The record has no date any more.
    record->startDate = 0;
    record->endDate = 0;
    record->startKey = baseDate;
    record->endKey = baseDate;
  } else if (old == 0) {
    // A record that had no date gets a one-day range.
    record->startDate = edited;
    record->endDate = edited;
    record->startKey = resolveDate(edited, baseDate);
    record->endKey = record->startKey;
  }
  if (record->startDate != oldStart || record->endDate != oldEnd) {
    fileSlots[record->slot].modified = true;
    const DayNumber t = resolveDate(dateWindow.from, baseDate);
    record->startKey = resolveDate(record->startDate, t);
    record->endKey = resolveDate(record->endDate, t);
    record->weekday = NoWeekday;
  }
}

// Puts the open cell's record back as it was before the edit (the slot's changed flag too)
// when the edit made its line too long to load back as one line; true when it did.
bool undoOverlongEdit(ScheduleRecord* record, bool wasModified) {
  if (!cellEdit.fitted || fitsOnOneLine(record)) return false;
  const MasterNode master = record->master;  // its place in masterList stays
  const bool inMaster = record->inMaster;
  *record = cellEdit.before;
  record->master = master;
  record->inMaster = inMaster;
  fileSlots[record->slot].modified = wasModified;
  return true;
}

// Notes the record as it is before its date or weekday cell's edit.
void openDateEdit(ScheduleRecord* record) {
  cellEdit.record = record;
  cellEdit.before = *record;
  cellEdit.fitted = fitsOnOneLine(record);
}

// The record's weekday after its weekday cell's edit ended; false when it stays as it was.
bool applyWeekdayCellEdit(ScheduleRecord* record, int16_t w) {
  if (w == record->weekday) return false;
  fileSlots[record->slot].modified = true;
  record->startDate = 0;
  record->startKey = baseDate;
  record->endDate = 0;
  record->endKey = baseDate;
  record->weekday = w;
  return true;
}

}  // namespace

// Ends the open date cell's edit as a key that ends the editor would (a number being typed
// is taken as typed).
void commitOpenDateCell() {
  DayNumber& d = running.active == 1 ? *running.start : *running.end;
  DayNumber& other = running.active == 1 ? *running.end : *running.start;
  if (running.typingNumber) {
    d = numberTyped();
    keepInOrder(d, other, *running.start, *running.end, running.reference);
  }
  ScheduleRecord* record = cellEdit.record;
  record->startDate = *running.start;
  record->endDate = *running.end;
  newRecordDate = resolveDate(*running.start, baseDate);
  const bool wasModified = fileSlots[record->slot].modified;
  applyDateCellEdit(record, cellEdit.which, cellEdit.oldStart, cellEdit.oldEnd);
  undoOverlongEdit(record, wasModified);
}

// Ends the open weekday cell's edit with the weekday chosen (or being typed).
void commitOpenWeekdayCell() {
  ScheduleRecord* record = cellEdit.record;
  const bool wasModified = fileSlots[record->slot].modified;
  applyWeekdayCellEdit(record, running.typingNumber ? static_cast<int16_t>(numberTyped()) : *running.weekday);
  undoOverlongEdit(record, wasModified);
}

void dateCellEditor(ScheduleRecord* record, int which) {
  const DayNumber oldStart = record->startDate;
  const DayNumber oldEnd = record->endDate;
  openDateEdit(record);
  cellEdit.which = which;
  cellEdit.oldStart = oldStart;
  cellEdit.oldEnd = oldEnd;
  {
    OpenCellScope open(OpenCell::Date);
    dateRangeEditor(columnStarts[StartDateColumn], cursorRow, 11 - columnWidth(StartDateColumn),
                    record->startDate, columnStarts[EndDateColumn], cursorRow,
                    11 - columnWidth(EndDateColumn), record->endDate,
                    which == 1 ? record->startKey : record->endKey, which);
  }
  if (lastKey.code == Escape) {
    record->startDate = oldStart;
    record->endDate = oldEnd;
  }
  const bool wasModified = fileSlots[record->slot].modified;
  applyDateCellEdit(record, which, oldStart, oldEnd);
  undoOverlongEdit(record, wasModified);
  drawCell(false, StartDateColumn, record);
  drawCell(false, EndDateColumn, record);
  drawCell(false, WeekdayColumn, record);
}

void weekdayCellEditor(ScheduleRecord* record) {
  openDateEdit(record);
  int16_t w;
  {
    OpenCellScope open(OpenCell::Weekday);
    w = weekdaySelector(cellX, cursorRow, record->weekday, static_cast<int16_t>(record->startKey % 7),
                        columnWidth(WeekdayColumn));
  }
  const bool wasModified = fileSlots[record->slot].modified;
  if (!applyWeekdayCellEdit(record, w) || undoOverlongEdit(record, wasModified)) return;
  drawCell(false, StartDateColumn, record);
  drawCell(false, EndDateColumn, record);
}
