// The table's cell edit that is open at this moment. editCell installs it as the open-edit
// hook around every cell editor, so that a session abandoned in the middle of an edit (hang-up,
// a signal, the end of key input) ends the edit as Return would and what was typed reaches the
// recovery files.
#pragma once
#include <cstdint>

#include "data/records.h"
#include "host/base/end.h"

// The cell whose editor is reading keys; None before and after that part of the editor.
enum class OpenCell : uint8_t { None, Text, Time, Date, Weekday };

struct CellEdit final : OpenEditHook {
  OpenCell cell = OpenCell::None;
  ScheduleRecord* record = nullptr;
  // The record was written as one loadable line before the edit.
  bool fitted = true;
  // The text, category or option being edited.
  HeapText* field = nullptr;
  // The time cell's record's times before the edit.
  TimeOfDay oldStartTime = -1;
  TimeOfDay oldEndTime = -1;
  // The date cell being edited (1 start, 2 end) and the record's dates before the edit.
  int which = 1;
  DayNumber oldStart = 0;
  DayNumber oldEnd = 0;
  // The record as it was before a date or weekday cell's edit.
  ScheduleRecord before{};

  // Ends the open cell's edit as Return would; nothing when no editor is reading keys.
  void commitOpenEdit() override;
};

// The table's one cell edit.
extern CellEdit cellEdit;

// Marks cell's editor as reading keys for the life of the scope (also when a ProgramEnd
// unwinds it).
struct OpenCellScope {
  explicit OpenCellScope(OpenCell cell) { cellEdit.cell = cell; }
  ~OpenCellScope() { cellEdit.cell = OpenCell::None; }
  OpenCellScope(const OpenCellScope&) = delete;
  OpenCellScope& operator=(const OpenCellScope&) = delete;
};
