// The program's shared run state, owned by the program shell and read by every subsystem: the
// start-up switches, the selection windows, the file slots, the attribute tables and the
// table's column starts. It sits in the lowest program folder so that every layer may read it.
#pragma once
#include <cstdint>
#include <string>

#include "data/types.h"

// The window of days the search selects from.
struct DateWindow {
  DayNumber from;  // 0 = open
  DayNumber to;    // 0 = open
};

// The window of weekdays (0..6, wrapping past Saturday) for weekly entries.
struct WeekdayWindow {
  int16_t from;  // first weekday
  int16_t to;    // last weekday
};

// One of the six schedule files.
struct FileSlot {
  std::string name;  // Shift-JIS path; empty = slot not used
  bool modified;     // its records changed since loading
};

// The file slots, numbered 0 to 5.
constexpr int SlotCount = 6;

// Main loop states.
enum : uint8_t { ModeQuit = 1, ModeTable = 2, ModeSearch = 3, ModeFileChange = 4 };

// The free heap at start-up, the base of the memory-use line.
extern int32_t freeMemoryAtStart;
// Switch "X": show the selection once and exit.
extern bool nonEdit;
// Switch "C": the cursor shows only while a key is awaited.
extern bool cursorControl;
// Switch "N": console bytes go to the standard output untranslated.
extern bool normalConsole;
// Today plus the base-date offset: the reference for partial dates.
extern DayNumber baseDate;
// The search's window of days.
extern DateWindow dateWindow;
// The search's window of weekdays.
extern WeekdayWindow weekdayWindow;
// The six file slots.
extern FileSlot fileSlots[SlotCount];
// The slot that new and pasted records go to.
extern int16_t currentSlot;
// The start date a new record gets.
extern DayNumber newRecordDate;
// The last table row: 24, or 19 on the 20-line screen.
extern int16_t lastLine;
// The main loop's state, one of the Mode values.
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
// The attributes of the screens but the calendar (ScreenAttributeEntry).
extern ScreenAttribute screenAttributes[21];
// Read from the configuration file; nothing uses them.
extern ScreenAttribute spareAttributes[11];
// The first screen column of each table column; entry 8 is the column past the table.
extern int16_t columnStarts[9];

// The directory of the configuration file and of relative file names (Shift-JIS).
extern std::string configDirectory;
// The configuration file read (Shift-JIS).
extern std::string configPath;

// Gives every shell global its constant first value (before the start-up sequence).
void resetShellState();
