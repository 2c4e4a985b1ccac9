// The six schedule file slots: loading every named slot into masterList at start, saving the
// changed ones at exit, and recovery files when the session is abandoned.
#include "shell/file_set.h"

#include <string>

#include "console/screen.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/state.h"
#include "host/encoding.h"
#include "host/end.h"
#include "host/files.h"
#include "host/heap.h"
#include "shell/state.h"

namespace {

// Loading stops while this many heap bytes or fewer are free.
constexpr int64_t HeapFloor = 500;

// What the loader saw of each slot's file: kept so that saving never loses lines that were
// not loaded, and never overwrites a change that someone else made in the meantime.
struct SlotLoad {
  bool partial;     // loading stopped before the end of the file
  bool unreadable;  // the file is there but could not be read, so nothing of it was loaded
  FileStamp stamp;  // the file's content when it was read
};

SlotLoad slotLoads[SlotCount];

// Writes the records of slot i, in masterList order, to the file named name.
void writeSlot(int slot, const std::string& name) {
  TextFile file;
  openTextWrite(file, name);
  for (masterCursor = masterList.first; masterCursor != nullptr; masterCursor = masterCursor->next) {
    writeScheduleLine(file, masterCursor->record, static_cast<int16_t>(slot));
  }
  closeText(file);
}

// Writes the records of a slot to name without ending the program; 0 or the error number.
int tryWriteSlot(int slot, const std::string& name) {
  TextFile file;
  int code = tryOpenTextWrite(file, name);
  for (ListNode* node = masterList.first; code == 0 && node != nullptr; node = node->next) {
    std::string line = scheduleLineText(node->record, static_cast<int16_t>(slot));
    code = tryTextWrite(file, line.data(), line.size());
  }
  if (code == 0) code = tryCloseText(file);
  if (code != 0) discardText(file);
  return code;
}

std::string shown(const std::string& sjisName) { return sjisToUtf8OrKeep(sjisName); }

// The recovery hook: every modified slot goes to NAME.save beside its file, never over it.
void writeRecoveryFiles() {
  for (int i = 0; i < SlotCount; ++i) {
    const FileSlot& slot = fileSlots[i];
    if (slot.name.empty() || !slot.modified) continue;
    std::string saveName = slot.name + ".save";
    if (tryWriteSlot(i, saveName) == 0) {
      std::string part = slotLoads[i].partial ? " (only the part of the file that was loaded)" : "";
      sayAtExit("sdb: unsaved changes of " + shown(slot.name) + " were written to " + shown(saveName) +
                part);
    } else {
      sayAtExit("sdb: unsaved changes of " + shown(slot.name) + " are lost: cannot write " +
                shown(saveName));
    }
  }
}

// Loads the lines of an existing file into masterList for slot i.
void loadSlotFile(int slot, const std::string& name) {
  TextFile file;
  openTextRead(file, name);
  while (!textAtEnd(file) && heapFreeBytes() > HeapFloor) {
    ScheduleRecord* record = allocateRecord();
    readLineIntoBuffer(file, lineBuffer);
    parseScheduleLine(record);
    record->slot = static_cast<int16_t>(slot);
    insertNode(masterList, masterCursor, nullptr, record);
    record->owner = masterCursor;
  }
  slotLoads[slot].partial = !textAtEnd(file);
  slotLoads[slot].stamp = stampOfRest(file);
  closeText(file);
}

}  // namespace

bool fileExists(const std::string& name) { return !name.empty() && fileCanBeOpened(name); }

void loadAllSlots() {
  setRecoveryHook(writeRecoveryFiles);
  for (int i = 0; i < SlotCount; ++i) {
    slotLoads[i] = SlotLoad{false, false, FileStamp{}};
    const std::string& name = fileSlots[i].name;
    if (name.empty()) continue;
    writeAt(1, 1, name + " file reading.");
    if (fileExists(name)) {
      loadSlotFile(i, name);
    } else {
      slotLoads[i].unreadable = filePresent(name);
    }
    cursorTo(1, 1);
    clearToLineEnd();
  }
}

void saveChangedSlots() {
  writeAt(55, 1, "Now Data saving.");
  for (int i = 0; i < SlotCount; ++i) {
    const FileSlot& slot = fileSlots[i];
    if (slot.name.empty() || !slot.modified) continue;
    if (slotLoads[i].partial) {
      sayAtExit("sdb: " + shown(slot.name) +
                " was not saved: memory ran short while it was read, so only part of it was loaded;"
                " the file is unchanged");
      continue;
    }
    if (slotLoads[i].unreadable) {
      std::string saveName = slot.name + ".save";
      writeSlot(i, saveName);
      sayAtExit("sdb: " + shown(slot.name) + " could not be read, so it was left as it is; this run's" +
                " entries for it were written to " + shown(saveName));
      continue;
    }
    if (fileStamp(slot.name) != slotLoads[i].stamp) {
      std::string saveName = slot.name + ".save";
      writeSlot(i, saveName);
      sayAtExit("sdb: " + shown(slot.name) + " was changed by someone else while sdb ran; it was left" +
                " as it is and this run's version was written to " + shown(saveName));
      continue;
    }
    writeSlot(i, slot.name);
  }
}
