// The program's shared run state, owned by the program shell and read by every subsystem: the
// start-up switches, the selection windows, the file slots, the attribute tables and the
// table's column starts. It sits in the lowest program folder so that every layer may read it.
#pragma once
#include <cstdint>
#include <string>

#include "data/types.h"

struct DateWindow {
  DayNumber from;  // 0 = open
  DayNumber to;    // 0 = open
};

struct WeekdayWindow {
  int16_t from;
  int16_t to;
};

struct FileSlot {
  std::string name;  // Shift-JIS path; empty = slot not used
  bool modified;
};

constexpr int SlotCount = 6;

// Main loop states.
enum : uint8_t { ModeQuit = 1, ModeTable = 2, ModeSearch = 3, ModeFileChange = 4 };

extern int32_t freeMemoryAtStart;
extern bool nonEdit;
extern bool cursorControl;
extern bool normalConsole;
extern DayNumber baseDate;
extern DateWindow dateWindow;
extern WeekdayWindow weekdayWindow;
extern FileSlot fileSlots[SlotCount];
extern int16_t currentSlot;
extern DayNumber newRecordDate;
extern int16_t lastLine;
extern uint8_t mode;

// The entries of screenAttributes that the screens use, by what they colour.
enum ScreenAttributeEntry : int {
  HeaderAttribute = 1,             // table header captions
  CellAttribute = 2,               // table cells and key legends
  CursorCellAttribute = 3,         // the table cell under the cursor
  InputAttribute = 4,              // the cell being edited
  ConditionAttribute = 5,          // a search-condition value
  SelectedConditionAttribute = 6,  // the search-condition value the screen stands on
  MenuItemAttribute = 7,           // a main menu item
  SelectedMenuItemAttribute = 8,   // the main menu item the cursor is on
  BracketAttribute = 9,            // the date editor's brackets in the calendar
};

// The entries of calendarAttributes that the calendar uses.
enum CalendarAttributeEntry : int {
  MonthTitleAttribute = 1,     // the month titles
  WeekdayHeaderAttribute = 2,  // the weekday header
  BaseDateAttribute = 3,       // combined into today's day cell
  RecordDayAttribute = 4,      // days covered by entries of file slot 0
  SundayAttribute = 6,         // day numbers: 6 + the day's column, Sunday to Saturday
  FillerAttribute = 13,        // the cells before a month's first day
};

// Attribute tables, indexed from 1 (entry 0 unused); column starts indexed 0..8.
extern ScreenAttribute calendarAttributes[21];
extern ScreenAttribute screenAttributes[21];
extern ScreenAttribute spareAttributes[11];
extern int16_t columnStarts[9];

extern std::string configDirectory;
extern std::string configPath;

// Gives every shell global its constant first value (before the start-up sequence).
void resetShellState();
