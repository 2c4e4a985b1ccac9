// The table mode: its key loop and the commands that edit, insert, delete and paste records.
#include "table/editing.h"

#include "calendar/calendar.h"
#include "console/keys.h"
#include "console/places.h"
#include "console/screen.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/clock.h"
#include "input/field_editor.h"
#include "input/legends.h"
#include "table/cell_edit.h"
#include "table/cursor.h"
#include "table/date_editors.h"
#include "table/layout.h"
#include "table/state.h"
#include "table/value_reference.h"

namespace {

// The byte that opens the time and mark cells besides the blank: the lead byte of the
// double-byte blank and of the other characters of its Shift-JIS row.
constexpr uint8_t DoubleByteBlankLead = 0x81;

// Longest texts the cell editors accept.
constexpr uint16_t TimeMaximum = 18;
constexpr uint16_t OptionMaximum = 40;
constexpr uint16_t CategoryMaximum = 10;
constexpr uint16_t TextMaximum = 800;

// The option is edited on a line of its own above the table.
constexpr int16_t OptionRow = 10;
constexpr int16_t OptionColumnOnLine = 10;
constexpr int16_t OptionWidth = 40;

// The cell-operation legends stand in the guide panel until the next key.
bool cellGuideShown = false;

// The last table row on the screen.
int16_t bottomRow() { return static_cast<int16_t>(tableTop + tableSpan); }

bool opensWithBlank(uint8_t code) { return code == ' ' || code == DoubleByteBlankLead; }

void markModified(const ScheduleRecord* record) { fileSlots[record->slot].modified = true; }

// Runs the field editor on a copy of field in lineBuffer; false when it ended with ESC.
bool editFieldCopy(int16_t x, int16_t y, HeapString field, int16_t width, uint16_t maxLength,
                   LegendAction legendAction, ReferenceAction referenceAction) {
  copyText(lineBuffer, field);
  setAttribute(screenAttributes[InputAttribute]);
  // The window and the editing position start at the first character.
  editField(lineBuffer, x, y, width, 1, 1, maxLength, legendAction, referenceAction);
  setAttribute(screenAttributes[CellAttribute]);
  return lastKey.code != Escape;
}

// Replaces field (a HeapString or a record's HeapText) with the text in lineBuffer (none when
// it is empty).
template <typename Field>
void storeLineBuffer(Field& field) {
  freeHeapString(field);
  if (lineBuffer[0] != '\0') field = newHeapString(lineBuffer, textLength(lineBuffer));
}

// True when the text in lineBuffer may go into field of record: its line would still load
// back as one line, or it did not before the edit (fitted false), so that any edit may
// shorten it. An edit that fails this keeps the old value, as ESC does.
bool lineBufferFits(ScheduleRecord* record, HeapText& field, bool fitted) {
  if (!fitted) return true;
  HeapString kept = field;
  field = lineBuffer[0] != '\0' ? lineBuffer : nullptr;
  const bool fits = fitsOnOneLine(record);
  field = kept;
  return fits;
}

// Stores the text in lineBuffer into the open text, category or option cell.
void commitOpenTextCell() {
  if (lineBufferFits(cellEdit.record, *cellEdit.field, cellEdit.fitted)) storeLineBuffer(*cellEdit.field);
  if (fieldChanged) markModified(cellEdit.record);
}

// Reads the time text in lineBuffer into the open time cell's record; times that would make
// its line too long to load back as one line are not taken and the old ones stay.
void commitOpenTimeCell() {
  ScheduleRecord* record = cellEdit.record;
  int pos = 1;
  readTimeRange(pos, record);
  if (cellEdit.fitted && !fitsOnOneLine(record)) {
    record->startTime = cellEdit.oldStartTime;
    record->endTime = cellEdit.oldEndTime;
  }
  markModified(record);
}

// ^B: the memory-use line on or off; turning it off erases it.
void toggleMemoryDisplay() {
  memoryDisplay = !memoryDisplay;
  if (!memoryDisplay) {
    cursorTo(GuideColumn, MessageRow);
    clearToLineEnd();
  }
}

// ^J: the most recently deleted record comes back at the cursor, into the current file.
void pasteDeleted() {
  ListNode* node = deletedList.last;
  if (node == nullptr) return;
  ScheduleRecord* record = node->record;
  record->slot = currentSlot;
  insertAtCursor(record);
  unlinkNode(deletedList, node);
  releaseNode(node);
}

// ^N: a new record in front of the cursor's record.
void insertNewRecord() { insertAtCursor(newRecord()); }

// Column 3: the time text through the field editor; a blank as the opening key first takes the
// time of day. ESC puts back the times the record had.
void editTimeCell(ScheduleRecord* record) {
  cellEdit.record = record;
  cellEdit.oldStartTime = record->startTime;
  cellEdit.oldEndTime = record->endTime;
  cellEdit.fitted = fitsOnOneLine(record);
  if (opensWithBlank(lastKey.code)) {
    record->startTime = hostSecondsOfDay();
    // The editor inserts its opening key. A double-byte character there (an input method's
    // full-width blank) would stand in front of the time and make the text unreadable as a
    // time, dropping both times; it goes in as a plain blank, which the time reader skips.
    if (lastKey.code == DoubleByteBlankLead) lastKey = KeyEvent{' ', 0};
  }
  storeCounted(timeText(record), lineBuffer);
  setAttribute(screenAttributes[InputAttribute]);
  {
    OpenCellScope open(OpenCell::Time);
    editField(lineBuffer, cellX, cursorRow, columnWidth(TimeColumn), 1, 1, TimeMaximum, noLegends,
              valueReference);
  }
  setAttribute(-1);
  if (lastKey.code == Escape) {
    record->startTime = cellEdit.oldStartTime;
    record->endTime = cellEdit.oldEndTime;
    return;
  }
  commitOpenTimeCell();
}

// Column 4: a blank toggles the mark; any other key leaves it.
void editMarkCell(ScheduleRecord* record) {
  if (!opensWithBlank(lastKey.code)) return;
  const bool fitted = fitsOnOneLine(record);
  record->marked = !record->marked;
  // A mark that would make the line too long to load back as one line is not set.
  if (fitted && !fitsOnOneLine(record)) {
    record->marked = !record->marked;
    return;
  }
  markModified(record);
}

// Column 5: the option on an "Option = " line opened above the table.
void editOptionCell(ScheduleRecord* record) {
  openLineAboveTable(1);
  writeAt(1, OptionRow, "Option = ");
  cellEdit.record = record;
  cellEdit.field = &record->option;
  cellEdit.fitted = fitsOnOneLine(record);
  OpenCellScope open(OpenCell::Text);
  if (editFieldCopy(OptionColumnOnLine, OptionRow, record->option, OptionWidth, OptionMaximum,
                    textInputLegends, noReference) &&
      lineBufferFits(record, record->option, cellEdit.fitted)) {
    storeLineBuffer(record->option);
  }
  if (fieldChanged) markModified(record);
  setAttribute(-1);
  closeLineAboveTable(1);
}

// Columns 6 and 7: category and text in their cells, with the values of other records on ^L.
void editTextCell(ScheduleRecord* record, HeapText& field, uint16_t maxLength) {
  cellEdit.record = record;
  cellEdit.field = &field;
  cellEdit.fitted = fitsOnOneLine(record);
  OpenCellScope open(OpenCell::Text);
  if (editFieldCopy(cellX, cursorRow, field, columnWidth(cursorColumn), maxLength, textInputLegends,
                    valueReference) &&
      lineBufferFits(record, field, cellEdit.fitted)) {
    storeLineBuffer(field);
  }
  // A change discarded with ESC still counts.
  if (fieldChanged) markModified(record);
}

// Acts on one key of the table mode. Keys without a command are ignored.
void tableCommand(uint8_t code) {
  switch (code) {
    case CtrlA:
      showCalendar(monthFirstDay[1] - 1);
      break;
    case CtrlB:
      toggleMemoryDisplay();
      break;
    case CtrlC:
    case CtrlD:
    case CtrlE:
    case CtrlR:
    case CtrlS:
    case CtrlX:
      moveCursor(code);
      break;
    case CtrlF:
      showCalendar(monthLastDay[1] + 1);
      break;
    case CtrlG:
    case CtrlY:
      deleteAtCursor();
      break;
    case Tab:
      nextCell();
      break;
    case CtrlJ:
      pasteDeleted();
      break;
    case CtrlL:
    case Return:
      editCurrentCell();
      break;
    case CtrlN:
      insertNewRecord();
      break;
    case CtrlU:
      previousCell();
      break;
    case CtrlV:
      if (!cellGuideShown) {
        showLegends(GuideContext::CellOperation);
        cellGuideShown = true;
      }
      break;
    default:
      // Printable ASCII, single-byte katakana and Shift-JIS lead bytes open the cell's editor.
      if ((code >= 32 && code <= 126) || (code >= 129 && code <= 252)) editCurrentCell();
      break;
  }
}

}  // namespace

CellEdit cellEdit;

void CellEdit::commitOpenEdit() {
  switch (cell) {
    case OpenCell::Text:
      commitOpenTextCell();
      break;
    case OpenCell::Time:
      commitOpenTimeCell();
      break;
    case OpenCell::Date:
      commitOpenDateCell();
      break;
    case OpenCell::Weekday:
      commitOpenWeekdayCell();
      break;
    case OpenCell::None:
      break;
  }
}

void tableKeyLoop() {
  highlightCell(true);
  cellGuideShown = false;
  do {
    showSlotName(SlotNameForm::Current);
    readKey();
    // The legends give way to the search conditions before the key is acted on.
    if (cellGuideShown) {
      showLegends(GuideContext::Conditions);
      cellGuideShown = false;
    }
    tableCommand(lastKey.code);
  } while (lastKey.code != Escape);
  highlightCell(false);
}

void editCurrentCell() {
  showSlotName(SlotNameForm::CursorRecord);
  if (rowNodes[cursorRow] != nullptr) {
    editCell(rowNodes[cursorRow]->record, cursorColumn);
  } else {
    // The empty row: the edit goes into a new record, which ESC takes away again.
    ScheduleRecord* record = newRecord();
    insertAtCursor(record);
    drawRow(true, cursorRow, rowNodes[cursorRow]);
    if (cursorRow != bottomRow()) drawRow(true, static_cast<int16_t>(cursorRow + 1), nullptr);
    editCell(record, cursorColumn);
    if (lastKey.code == Escape) {
      deleteAtCursor();
    } else {
      drawRow(true, cursorRow, rowNodes[cursorRow]);
    }
  }
  switch (lastKey.code) {
    case Escape:
      // ESC ends the edit, not the table mode.
      lastKey.code = 0;
      break;
    case Tab:
    case Return:
      nextCell();
      break;
    case CtrlU:
      previousCell();
      break;
    default:
      // ^E and ^X, which end a field edit, move up and down; other keys move nothing.
      moveCursor(lastKey.code);
      break;
  }
}

void editCell(ScheduleRecord* record, int column) {
  // Records of slot 0 can be edited only while slot 0 is the current slot.
  if (record->slot > 0 || record->slot == currentSlot) {
    // The one open-edit hook of the table: each cell editor notes in cellEdit what is open.
    OpenEditScope open(cellEdit);
    switch (column) {
      case StartDateColumn:
        dateCellEditor(record, 1);
        break;
      case EndDateColumn:
        dateCellEditor(record, 2);
        break;
      case WeekdayColumn:
        weekdayCellEditor(record);
        break;
      case TimeColumn:
        editTimeCell(record);
        break;
      case MarkColumn:
        editMarkCell(record);
        break;
      case OptionColumn:
        editOptionCell(record);
        break;
      case CategoryColumn:
        editTextCell(record, record->category, CategoryMaximum);
        break;
      case TextColumn:
        editTextCell(record, record->text, TextMaximum);
        break;
      default:
        break;
    }
  }
  highlightCell(true);
}

void insertAtCursor(ScheduleRecord* record) {
  highlightCell(false);
  // The cursor row and the rows below move down; the last table row leaves the table.
  cursorTo(1, cursorRow);
  insertLine();
  // The screen is taller than the table: erase the row pushed below it, or its copy would
  // stay visible there.
  cursorTo(80, bottomRow());
  clearToScreenEnd();
  ListNode* below = rowNodes[cursorRow];
  ListNode* viewNode = nullptr;
  insertNode(viewList, viewNode, below, record);
  linkMaster(record, below != nullptr ? ownerOf(below->record) : nullptr);
  parkCursor();
  for (int16_t row = bottomRow(); row > cursorRow; --row) rowNodes[row] = rowNodes[row - 1];
  drawRow(true, cursorRow, viewNode);
  highlightCell(true);
  markModified(record);
}

void deleteAtCursor() {
  ListNode* node = rowNodes[cursorRow];
  if (node == nullptr) return;
  // The rows below move up; the last table row is blank until it is drawn again.
  cursorTo(1, cursorRow);
  deleteLine();
  ScheduleRecord* record = node->record;
  insertNode(deletedList, deletedCursor, nullptr, record);
  unlinkMaster(record);
  unlinkNode(viewList, node);
  // The unlinked node still knows its next node, so the rows can shift up through it.
  for (int16_t row = cursorRow; row <= bottomRow() && rowNodes[row] != nullptr; ++row) {
    rowNodes[row] = rowNodes[row]->next;
  }
  if (rowNodes[bottomRow() - 1] != nullptr) drawRow(true, bottomRow(), rowNodes[bottomRow()]);
  highlightCell(true);
  markModified(record);
  releaseNode(node);
}

void editHeapStringCell(int16_t x, int16_t y, HeapString& field, int16_t width, uint16_t maxLength,
                        LegendAction legendAction, ReferenceAction referenceAction) {
  if (editFieldCopy(x, y, field, width, maxLength, legendAction, referenceAction)) storeLineBuffer(field);
}
