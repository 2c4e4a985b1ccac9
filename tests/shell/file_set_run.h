// Runs the file set as the program does around its editing, on fixture files in a session
// directory: the shared driver of the file set and bad input tests.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/base/paths.h"
#include "shell/file_set.h"
#include "support/session.h"

using Files = std::map<std::string, std::string>;

// Slot names relative to the working directory; empty = slot not used.
using SlotNames = std::vector<std::string>;

// What an insert in the table does to the lists: a new record of currentSlot with this text,
// linked into masterList before `before` (at the end when nullptr), and its slot modified.
inline void addEntry(const std::string& text, MasterNode* before = nullptr) {
  ScheduleRecord* record = newRecord();
  record->text = newHeapString(text.data(), text.size());
  linkMaster(record, before);
  fileSlots[record->slot].modified = true;
}

// Loads, runs edit in place of the editing, then saves, with base date 1992/01/22 and every
// slot name a full path in the run's directory.
inline SessionResult runFileSet(const Files& files, const SlotNames& names,
                                const std::function<void()>& edit = {},
                                int64_t heapBudget = DefaultHeapBudget) {
  SessionSpec setup;
  setup.files = files;
  setup.heapBudget = heapBudget;
  return runSession(setup, [&] {
    resetShellState();
    resetDataState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    newRecordDate = baseDate;
    std::string cwd = currentDirectory();
    for (size_t i = 0; i < names.size(); ++i) {
      if (!names[i].empty()) fileSlots[i].name = cwd + "/" + names[i];
    }
    loadAllSlots();
    if (edit) edit();
    saveChangedSlots();
  });
}
