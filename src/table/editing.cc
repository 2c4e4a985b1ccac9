// The table mode: its key loop and the commands that edit, insert, delete and paste records.
#include "table/editing.h"

#include "calendar/calendar.h"
#include "console/keys.h"
#include "console/screen.h"
#include "input/legends.h"
#include "table/cursor.h"
#include "table/state.h"

namespace {

// The cell-operation legends stand in the guide panel until the next key.
bool cellGuideShown = false;

// ^B: the memory-use line on or off; turning it off erases it.
void toggleMemoryDisplay() {
  memoryDisplay = !memoryDisplay;
  if (!memoryDisplay) {
    cursorTo(55, 1);
    clearToLineEnd();
  }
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
    case Tab:
      nextCell();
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
      break;
  }
}

}  // namespace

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
