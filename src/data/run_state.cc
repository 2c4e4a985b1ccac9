// The program's shared run state: switches, windows, file slots, attribute tables, column starts.
#include "data/run_state.h"

int32_t freeMemoryAtStart;
bool nonEdit;
bool cursorControl;
bool normalConsole;
DayNumber baseDate;
DateWindow dateWindow;
WeekdayWindow weekdayWindow;
FileSlot fileSlots[SlotCount];
int16_t currentSlot;
DayNumber newRecordDate;
int16_t lastLine;
uint8_t mode;

ScreenAttribute calendarAttributes[21];
ScreenAttribute screenAttributes[21];
ScreenAttribute spareAttributes[11];
int16_t columnStarts[9];

std::string configDirectory;
std::string configPath;

namespace {

// The table's column starts before the configuration changes them; the last one is the
// column just past the table.
constexpr int16_t defaultColumnStarts[9] = {1, 10, 19, 24, 31, 33, 35, 40, 81};

constexpr ScreenAttribute DefaultAttribute = 7;

}  // namespace

void resetShellState() {
  freeMemoryAtStart = 0;
  nonEdit = false;
  cursorControl = false;
  normalConsole = false;
  baseDate = 0;
  dateWindow = DateWindow{0, 0};
  weekdayWindow = WeekdayWindow{0, 0};
  for (FileSlot& slot : fileSlots) slot = FileSlot{std::string(), false};
  currentSlot = 1;
  newRecordDate = 0;
  lastLine = 24;
  mode = ModeSearch;
  for (ScreenAttribute& a : calendarAttributes) a = DefaultAttribute;
  for (ScreenAttribute& a : screenAttributes) a = DefaultAttribute;
  for (ScreenAttribute& a : spareAttributes) a = DefaultAttribute;
  for (int i = 0; i < 9; ++i) columnStarts[i] = defaultColumnStarts[i];
  configDirectory.clear();
  configPath.clear();
}

namespace {

// The globals hold their first values from the start, also for code that runs before any
// reset (definitions above come first in this file, so they are constructed already).
const bool shellStateReady = (resetShellState(), true);

}  // namespace
