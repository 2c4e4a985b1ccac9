// The six schedule file slots: loading every named slot into masterList at start, saving the
// changed ones at exit, and recovery files when the session is abandoned.
#include "shell/file_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/places.h"
#include "console/screen.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/heap.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/files/reader.h"
#include "host/terminal/notices.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminal.h"
#include "shell/loader.h"

namespace {

// What the loader saw of each slot's file: kept so that saving never loses lines that were
// not loaded, and never overwrites a change that someone else made in the meantime.
struct SlotLoad {
  bool partial = false;        // loading stopped before the end of the file
  bool unreadable = false;     // there but not read (unreadable, or not a regular file): nothing loaded
  bool bytesAfterEnd = false;  // the file holds bytes after its end mark, which a save would drop
  FileStamp stamp;             // the file's content when it was read
};

SlotLoad slotLoads[SlotCount];

// Slots whose edits this exit has already put in a file (saved or recovered): an end signal
// during the rest of the save must not write them again.
bool settled[SlotCount];

// Writes the records of a slot, in masterList order, to a file open for writing; 0 or the
// error number. A save polls for an end signal; a recovery, which an end signal runs, does not.
int writeRecords(TextFile& file, int slot, bool poll) {
  int code = 0;
  for (MasterNode* node = masterList.first; code == 0 && node != nullptr; node = node->next) {
    if (poll) hostPollSignals();
    std::string line = scheduleLineText(recordOf(node), static_cast<int16_t>(slot));
    code = tryTextWrite(file, line.data(), line.size());
  }
  return code;
}

// Replaces the file name with the records of a slot without ending the program; 0 or the
// error number (errno tells the cause), the old file untouched on failure. ReplaceNotPossible
// when only a write in place keeps the file (writeSlotInPlace).
int tryWriteSlot(int slot, const std::string& name) {
  TextFile file;
  int code = tryOpenTextWrite(file, name);
  if (code == 0) code = writeRecords(file, slot, true);
  if (code == 0) code = tryCloseText(file);
  int error = errno;
  if (code != 0) discardText(file);
  errno = error;
  return code;
}

// Writes the records of a slot over the file name in place; 0 or the error number. An end
// signal waits until it is done: a file left half rewritten helps nobody.
int overwriteSlot(int slot, const std::string& name) {
  TextFile file;
  int code = tryOpenTextOverwrite(file, name);
  if (code == 0) code = writeRecords(file, slot, false);
  if (code == 0) code = tryCloseText(file);
  int error = errno;
  if (code != 0) discardText(file);
  errno = error;
  return code;
}

std::string shown(const std::string& sjisName) { return shownName(sjisName); }

// A path as one word for a POSIX shell: as it is when it holds only characters no shell
// treats specially, else in single quotes.
std::string shellWord(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("/._-+,:@%=", c) != nullptr || static_cast<unsigned char>(c) >= 0x80;
    if (!safe) plain = false;
  }
  if (plain) return path;
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The folders a recovery file may go to, in order: beside the file (""), the SDB directory,
// the home directory.
std::vector<std::string> recoveryFolders() {
  std::vector<std::string> folders{""};
  for (const char* variable : {"SDB", "HOME"}) {
    std::optional<std::string> value = hostEnvironment(variable);
    if (!value || value->empty()) continue;
    folders.push_back(withTrailingSeparator(hostFileName(*value)));
  }
  return folders;
}

// Writes the records of a slot to a new recovery file, in the first folder where that
// works; 0 (where names the file) or the error number of the last attempt.
int writeRecovery(int slot, std::string& where) {
  int code = 0;
  for (const std::string& folder : recoveryFolders()) {
    TextFile file;
    code = tryOpenRecoveryWrite(file, fileSlots[slot].name, folder);
    if (code == 0) code = writeRecords(file, slot, false);
    if (code == 0) code = tryCloseText(file);
    if (code == 0) {
      where = file.hostPath;
      return 0;
    }
    discardText(file);
  }
  return code;
}

// Saves a slot whose file cannot be replaced by a new one (why: tryOpenTextWrite's errno) by
// writing over it in place, once a recovery file holds the same entries, so that a write cut
// short loses nothing; the recovery file goes once the file is written. With no place for a
// recovery file the file is still written in place: that beats losing the edits. 0 (the
// user is told) or the error number; copy names the recovery file kept on failure.
int writeSlotInPlace(int slot, int why, std::string& copy) {
  const std::string& name = fileSlots[slot].name;
  copy.clear();
  const bool safe = writeRecovery(slot, copy) == 0;
  if (!safe) copy.clear();
  const int code = overwriteSlot(slot, name);
  if (code != 0) return code;
  if (safe) removeRecoveryFile(copy);
  copy.clear();
  const std::string reason = why == EACCES ? "its folder takes no new file" : "to keep its owner and group";
  sayAtExit("sdb: " + shown(name) + " was written in place, " + reason +
            (safe ? "" : "; no recovery copy could be written first"));
  return 0;
}

// The recovery hook: every modified slot goes to a new recovery file, never over anything.
struct SlotRecovery final : RecoveryHook {
  void writeRecoveryFiles() override {
    for (int i = 0; i < SlotCount; ++i) {
      const FileSlot& slot = fileSlots[i];
      if (slot.name.empty() || !slot.modified || settled[i]) continue;
      std::string where;
      if (writeRecovery(i, where) == 0) {
        std::string part = slotLoads[i].partial ? " (only the part of the file that was loaded)" : "";
        sayAtExit("sdb: unsaved changes of " + shown(slot.name) + " were written to " + where + part);
      } else {
        sayAtExit("sdb: unsaved changes of " + shown(slot.name) +
                  " are lost: no recovery file could be written");
      }
    }
  }
};
SlotRecovery slotRecovery;

// Writes a slot's entries to a recovery file and marks the slot settled; the line that tells
// the user: head, then written and the recovery file's name, or that the entries are lost.
std::string recoverSlot(int slot, const std::string& head, const std::string& written) {
  std::string where;
  const bool recovered = writeRecovery(slot, where) == 0;
  settled[slot] = true;
  if (recovered) return head + written + where;
  return head + "; this run's entries for it are lost: no recovery file could be written";
}

// Writes a slot that is kept as it is to a recovery file and tells the user: the file's name,
// why it was kept (kept), and the words before the recovery file's name (written).
void keepAndRecover(int slot, const std::string& kept, const std::string& written) {
  sayAtExit(recoverSlot(slot, "sdb: " + shown(fileSlots[slot].name) + kept, written));
}

// Tells on screen that the save waits for the lock another program holds.
void showLockWait(const std::string& hostFolder) {
  cursorTo(1, MessageRow);
  clearToLineEnd();
  writeAt(1, MessageRow,
          fitWidth("Waiting for another program's save in " + sjisNameFromHost(hostFolder), GuideColumn - 2));
  terminalFlush();
}

// Exit code of the run so far: non-zero once a slot was loaded only in part, or kept unsaved.
int exitCode = 0;

// Loads the lines of a slot's file into masterList; false when the file cannot be opened.
bool loadSlotFile(int slot, const std::string& name) {
  LineReader reader;
  if (!tryOpenLineReader(reader, name)) return false;
  slotLoads[slot].partial = loadLines(reader, static_cast<int16_t>(slot));
  slotLoads[slot].stamp = readerFinish(reader);
  slotLoads[slot].bytesAfterEnd = reader.bytesAfterEnd;
  return true;
}

// About the heap bytes a loaded entry takes for each byte of its line (record with its node,
// texts, tags: about 2.1 in a generated schedule), with room for the view's nodes.
constexpr uint64_t HeapBytesPerFileByte = 3;

// Tells the heap what the files about to be loaded will take of it.
void expectHeapForSlots() {
  uint64_t bytes = 0;
  for (const FileSlot& slot : fileSlots) bytes += fileByteSize(slot.name);
  heapExpect(
      static_cast<size_t>(std::min<uint64_t>(bytes, SIZE_MAX / HeapBytesPerFileByte) * HeapBytesPerFileByte));
}

// Loads every named slot into masterList; with progress, the name of the file being read
// stands on the console's message row meanwhile.
void loadSlots(bool progress) {
  setRecoveryHook(&slotRecovery);
  exitCode = 0;
  expectHeapForSlots();
  for (int i = 0; i < SlotCount; ++i) {
    slotLoads[i] = SlotLoad{};
    settled[i] = false;
    const std::string& name = fileSlots[i].name;
    if (name.empty()) continue;
    if (progress) writeAt(1, MessageRow, name + " file reading.");
    if (fileKind(name) == FileKind::NotRegular) {
      slotLoads[i].unreadable = true;
    } else if (!loadSlotFile(i, name)) {
      slotLoads[i].unreadable = filePresent(name);
    }
    if (slotLoads[i].partial) exitCode = PartlyLoadedExit;
    if (!progress) continue;
    cursorTo(1, MessageRow);
    clearToLineEnd();
  }
}

}  // namespace

bool fileExists(const std::string& name) { return !name.empty() && fileCanBeOpened(name); }

void announceSlotFiles() {
  releaseFilesInUse();
  for (int i = 0; i < SlotCount; ++i) {
    const std::string& name = fileSlots[i].name;
    if (name.empty()) continue;
    FileKind kind = fileKind(name);
    if (kind == FileKind::NotRegular) {
      sayAtStart("sdb: " + shown(name) + " is not a regular file; it is neither read nor written");
      continue;
    }
    if (kind == FileKind::Regular) sayIfUtf8Text("sdb", name);
    if (kind == FileKind::Regular && markFileInUse(name)) {
      sayAtStart("sdb: " + shown(name) + " is loaded by another running sdb too");
    }
    for (const std::string& recovery : recoveryFilesOf(name)) {
      sayAtStart("sdb: a recovery file of " + shown(name) + " is there: " + recovery);
    }
  }
}

void sayIfUtf8Text(const std::string& program, const std::string& sjisName) {
  if (!fileLooksLikeUtf8(sjisName)) return;
  const std::string file = shellWord(hostFileName(sjisName));
  const std::string converted = shellWord(hostFileName(sjisName) + ".sjis");
  sayAtStart(program + ": " + shown(sjisName) +
             " is UTF-8 text, not Shift-JIS: what is not ASCII in it shows garbled (the file is left "
             "as it is). To convert it:");
  sayAtStart("  iconv -f UTF-8 -t CP932 " + file + " > " + converted + " && mv " + converted + " " + file);
}

void loadAllSlots() { loadSlots(true); }

int loadSlotsQuietly(std::string& report) {
  report.clear();
  try {
    loadSlots(false);
  } catch (const ProgramEnd& end) {
    // A read fault or the heap running out, reported where the host layer stops.
    report = exitMessages();
    clearExitMessages();
    return end.code == 0 ? 1 : end.code;
  }
  return 0;
}

void saveChangedSlots() {
  writeAt(GuideColumn, MessageRow, "Now Data saving.");
  int failure = 0;
  std::string failureReport;
  for (int i = 0; i < SlotCount; ++i) {
    const FileSlot& slot = fileSlots[i];
    if (slot.name.empty()) continue;
    if (!slot.modified) {
      // Nothing to save, but what was shown was not the whole file.
      if (slotLoads[i].partial) {
        sayAtExit("sdb: " + shown(slot.name) +
                  " was loaded only in part: memory ran short while it was read");
      }
      continue;
    }
    hostPollSignals();
    if (slotLoads[i].partial) {
      keepAndRecover(i,
                     " was not saved: memory ran short while it was read, so only part of it was loaded;"
                     " the file is unchanged",
                     "; this run's entries for it (the part loaded and the edits) were written to ");
      continue;
    }
    if (slotLoads[i].bytesAfterEnd) {
      keepAndRecover(i, " holds bytes after its end mark (0x1A), so it was left as it is",
                     "; this run's entries for it were written to ");
      exitCode = PartlyLoadedExit;
      continue;
    }
    if (slotLoads[i].unreadable) {
      keepAndRecover(i, " could not be read, so it was left as it is",
                     "; this run's entries for it were written to ");
      exitCode = PartlyLoadedExit;
      continue;
    }
    // The check for a change and the replacement are one step against other runs.
    SaveLock lock;
    if (lockForSaving(lock, slot.name, showLockWait) == LockOutcome::TimedOut) {
      keepAndRecover(i,
                     " was not saved: another program held the save lock of its folder for " +
                         std::to_string(saveLockLimitMs / 1000) + " s; the file was left as it is",
                     " and this run's entries for it were written to ");
      exitCode = PartlyLoadedExit;
      continue;
    }
    for (const std::string& stale : removeStaleTemporaries(slot.name)) {
      sayAtExit("sdb: removed " + stale + ", left by a save that was cut short");
    }
    if (fileStamp(slot.name) != slotLoads[i].stamp) {
      keepAndRecover(i, " was changed by someone else while sdb ran; it was left as it is",
                     " and this run's version was written to ");
      exitCode = PartlyLoadedExit;
      continue;
    }
    int code = tryWriteSlot(i, slot.name);
    std::string copy;
    if (code == ReplaceNotPossible) code = writeSlotInPlace(i, errno, copy);
    if (code == 0) {
      settled[i] = true;
      continue;
    }
    // The other slots are still saved; this one goes to a recovery file (the one a write in
    // place made first, if any), and the run ends with the first failure's error number.
    const std::string head = "sdb: cannot save " + shown(slot.name) + ": " + std::strerror(errno);
    std::string report;
    if (copy.empty()) {
      report = recoverSlot(i, head, "; this run's entries for it were written to ");
    } else {
      settled[i] = true;
      report =
          head + "; it may be left partly rewritten, and this run's entries for it were written to " + copy;
    }
    if (failure == 0) {
      failure = code;
      failureReport = report;
    } else {
      sayAtExit(report);
    }
  }
  if (failure != 0) fatalEnd(failure, failureReport);
}

int fileSetExitCode() { return exitCode; }
