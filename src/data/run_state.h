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

// Attribute tables, indexed from 1 (entry 0 unused); column starts indexed 0..8.
extern ScreenAttribute calendarAttributes[21];
extern ScreenAttribute screenAttributes[21];
extern ScreenAttribute spareAttributes[11];
extern int16_t columnStarts[9];

extern std::string configDirectory;
extern std::string configPath;

// Gives every shell global its constant first value (before the start-up sequence).
void resetShellState();
