// The program's spine: start-up, the mode loop, the main menu, the file-change prompt, the exit.
#include "shell/program.h"

#include <cstdint>

#include "calendar/calendar.h"
#include "console/keys.h"
#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/run_state.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "host/base/clock.h"
#include "host/base/end.h"
#include "host/base/heap.h"
#include "host/terminal/console_out.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/signals.h"
#include "input/state.h"
#include "select/guide.h"
#include "select/search.h"
#include "select/state.h"
#include "shell/conditions_screen.h"
#include "shell/config.h"
#include "shell/file_set.h"
#include "table/cursor.h"
#include "table/editing.h"
#include "table/layout.h"
#include "table/state.h"

namespace {

// Every subsystem's globals back to their constant first values, so that a run in the same
// process as an earlier one starts like a fresh program.
void resetAllState() {
  resetShellState();
  resetDataState();
  resetSelectState();
  resetTableState();
  resetCalendarState();
  resetInputState();
  resetConsoleOutput();
}

// The free heap as the signed 32-bit count the memory-use line works with.
int32_t freeHeapAtStart() {
  int64_t free = heapFreeBytes();
  if (free > INT32_MAX) return INT32_MAX;
  if (free < 0) return 0;
  return static_cast<int32_t>(free);
}

// A terminal of 20 to 24 rows (and 80 columns or more) gets the 20-line screen, which fits
// it, rather than a notice that it is too small. The layout stays for the run.
void fitLineModeToTerminal() {
  int columns = 0;
  int rows = 0;
  if (!hostTerminalSize(columns, rows)) return;
  if (columns >= ScreenColumns && rows >= ScreenMinRows && rows < ScreenMaxRows) lastLine = 19;
}

// Gives every piece of global state its first value, reads the configuration and the
// switches, prepares the console, loads the files and draws the first screen. The order
// matters: later steps rely on the values set by earlier ones.
void startUp() {
  freeMemoryAtStart = freeHeapAtStart();
  nonEdit = false;
  HostDate today = hostToday();
  baseDate = encodeDate(DateParts{static_cast<int16_t>(today.year), static_cast<int16_t>(today.month),
                                  static_cast<int16_t>(today.day)});
  cursorControl = false;
  normalConsole = false;
  for (FileSlot& slot : fileSlots) {
    slot.modified = false;
    slot.name.clear();
  }
  dateWindow = DateWindow{baseDate, baseDate + 10};
  weekdayWindow = WeekdayWindow{static_cast<int16_t>(baseDate % 7), static_cast<int16_t>((baseDate + 2) % 7)};
  readConfiguration();
  // The host draws nothing on the terminal during a non-edit run; it lists the final screen.
  hostSetNonEdit(nonEdit);
  // Only where the screen is drawn on the terminal, and the switch M did not choose.
  if (!normalConsole && !lineModeChosen()) fitLineModeToTerminal();
  // Without a full path, so that it names a file in the current directory.
  if (fileSlots[1].name.empty()) fileSlots[1].name = "SKED.DAT";
  // Before anything reaches the screen, so that the notices stand beside the shell's prompt.
  sayIfUtf8Text("sdb", configPath);
  announceSlotFiles();

  // With the "N" switch the bytes go on to the plain standard output.
  if (!normalConsole) installFastConsole();
  if (lastLine == 19) setLineMode(1);
  newRecordDate = baseDate;
  resetDataState();
  memoryDisplay = false;
  if (cursorControl) showCursor(false);
  drawTableHeader();
  initTable(&viewList, FirstTableRow, lastLine);
  // The conditions and the calendar's months are known now: the first search and the first
  // calendar's marks are made while the files load.
  beginPreselection();
  beginLoadMarks(baseDate);
  loadAllSlots();
  cursorRow = tableTop;
  cursorColumn = 0;
  parkCursor();
  mode = ModeSearch;
  calendarFirstDay = 0;
  showCalendar(baseDate);
}

// One pass of the mode loop: the phase chosen by the mode at its start, then the key loop
// of the mode it leaves.
void modePass() {
  if (mode == ModeSearch) {
    runSearch();
    sortView();
    cursorRow = tableTop;
    cursorColumn = 0;
    redrawTable();
    mode = ModeTable;
  } else if (mode == ModeFileChange) {
    fileChangePrompt();
  } else {
    mainMenu();
  }
  if (nonEdit) mode = ModeQuit;
  if (mode == ModeTable) {
    tableKeyLoop();
  } else if (mode == ModeSearch) {
    conditionsScreen();
  }
}

// Saves the changed files and gives the console back.
void shutDown() {
  saveChangedSlots();
  if (lastLine == 19) setLineMode(2);
  if (nonEdit) {
    cursorTo(1, 24);
  } else {
    clearScreen();
  }
  if (cursorControl) showCursor(true);
}

// The quit keys typed while the terminal is too small for the screen: the program ends as
// the menu's "0" ends it, an edit still open counted as ended with Return (as when the
// terminal hangs up), so that nothing typed is lost.
void quitWhileTooSmall() {
  if (OpenEditHook* openEdit = setOpenEditHook(nullptr)) openEdit->commitOpenEdit();
  shutDown();
  endProgram(fileSetExitCode());
}

}  // namespace

int programRun() {
  resetAllState();
  setNoticeQuitHook(quitWhileTooSmall);
  startUp();
  do modePass();
  while (mode != ModeQuit);
  shutDown();
  // A signal that came after the last place that looked for one (the last block read in a
  // non-edit run, the last line saved) still ends the run as a signal does.
  hostPollSignals();
  // A slot loaded only in part (so not saved) makes the run's end visible to a script.
  return fileSetExitCode();
}

void programMain() { endProgram(programRun()); }

void mainMenu() {
  clearGuidePanel();
  menuItem(0);
  do {
    menuItem(mode);
    readKey();
    menuItem(-mode);
    switch (lastKey.code) {
      case CtrlE:
      case CtrlS:
        if (mode > ModeQuit) --mode;
        break;
      case CtrlX:
      case CtrlD:
        if (mode < ModeFileChange) ++mode;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
        // A digit only moves the highlight; Return confirms.
        mode = static_cast<uint8_t>(lastKey.code - '0' + 1);
        break;
      case Escape:
        mode = ModeQuit;
        lastKey.code = Return;
        break;
      default:
        break;
    }
  } while (lastKey.code != Return);
}

void menuItem(int n) {
  setAttribute(n > 0 ? screenAttributes[SelectedMenuItemAttribute] : screenAttributes[MenuItemAttribute]);
  switch (n < 0 ? -n : n) {
    case 1:
      writeAt(GuideColumn, 2, "0:\x8f\x49\x97\xb9");  // 0:終了
      break;
    case 2:
      writeAt(GuideColumn, 3, "1:\x8b\x4c\x93\xfc");  // 1:記入
      break;
    case 3:
      writeAt(GuideColumn, 4, "2:\x8c\x9f\x8d\xf5");  // 2:検索
      break;
    case 4:
      writeAt(GuideColumn, 5, "3:\xcc\xa7\xb2\xd9");  // 3:ﾌｧｲﾙ
      break;
    case 0:
      for (int item = 1; item <= 4; ++item) menuItem(-item);
      break;
    default:
      break;
  }
  if (n > 0) setAttribute(-1);
}

void fileChangePrompt() {
  lastKey.code = 0;
  clearGuidePanel();
  writeAt(GuideColumn, 2, "\xcc\xa7\xb2\xd9\x95\xcf\x8d\x58");  // ﾌｧｲﾙ変更
  do {
    switch (lastKey.code) {
      case CtrlE:
      case CtrlS:
        // A move never skips an empty slot.
        if (currentSlot > 0 && !fileSlots[currentSlot - 1].name.empty()) --currentSlot;
        break;
      case CtrlX:
      case CtrlD:
        if (currentSlot < SlotCount - 1 && !fileSlots[currentSlot + 1].name.empty()) ++currentSlot;
        break;
      default:
        break;
    }
    cursorTo(GuideColumn, FileNameRow);
    consoleWrite(fitWidth(fileSlots[currentSlot].name, 24));
    cursorTo(GuideColumn, FileNameRow);
    readKey();
  } while (lastKey.code != Return);
  mode = ModeTable;
}
