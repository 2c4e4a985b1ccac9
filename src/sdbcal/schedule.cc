// Loading a schedule for sdbcal with sdb's configuration reader and file set.
#include "sdbcal/schedule.h"

#include "data/dates.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/clock.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/heap.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "sdbcal/output.h"
#include "shell/config.h"
#include "shell/file_set.h"

namespace {

// sdbcal has no memory limit of its own: the heap budget only guards against runaway use.
constexpr int64_t ScheduleHeapBudget = 64LL * 1024 * 1024 * 1024;

}  // namespace

bool readConfiguredSet(std::string& messages) {
  ConfigStop stop;
  if (!readConfigurationFrom({}, stop)) {
    // The lines as sdb writes them to standard output; a fatal end's report is UTF-8 already.
    for (const std::string& line : stop.lines) {
      // Line ends go only between the lines, so the text has none at its end and loadSchedule can
      // add its own.
      if (!messages.empty()) messages += '\n';
      messages += stop.fatal ? line : escapeControls(sjisToUtf8OrKeep(line));
    }
    return false;
  }
  if (fileSlots[1].name.empty()) fileSlots[1].name = "SKED.DAT";
  return true;
}

DayNumber todayDayNumber() {
  HostDate today = hostToday();
  return encodeDate(DateParts{static_cast<int16_t>(today.year), static_cast<int16_t>(today.month),
                              static_cast<int16_t>(today.day)});
}

std::string baseName(const std::string& path) {
  // A plain byte search is enough for Shift-JIS: "/" is 0x2F and the second byte of a two-byte
  // character is 0x40 or higher, so no character can hold a false slash.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool loadSchedule(const std::vector<std::string>& files, DayNumber today, Schedule& schedule,
                  std::string& errors) {
  if (files.size() > MaxScheduleFiles) {
    errors += "sdbcal: at most " + std::to_string(MaxScheduleFiles) + " schedule files\n";
    return false;
  }
  heapReleaseAll();
  heapSetBudget(ScheduleHeapBudget);
  resetShellState();
  resetDataState();
  clearExitMessages();
  // Set before loadSlotsQuietly reads the files, because recurring dates are resolved against it.
  baseDate = today;
  if (files.empty()) {
    std::string messages;
    if (!readConfiguredSet(messages)) {
      errors += "sdbcal: cannot read the schedule set: " + messages + "\n";
      return false;
    }
  } else {
    // The first file named goes to slot 1, and the size check above keeps i + 1 at 5 or less.
    for (size_t i = 0; i < files.size(); ++i)
      fileSlots[i + 1].name = expandFullPath(sjisNameFromHost(files[i]));
  }
  for (int i = 0; i < SlotCount; ++i) {
    const std::string& name = fileSlots[i].name;
    // A missing file ends the load here only when the files were named by the caller; a configured
    // set, the default SKED.DAT included, passes this check without them.
    if (!name.empty() && !fileExists(name) && !files.empty()) {
      errors += "sdbcal: cannot read " + shownName(name) + "\n";
      return false;
    }
  }
  if (files.empty()) sayIfUtf8Text("sdbcal", configPath);
  for (const FileSlot& slot : fileSlots) {
    if (fileKind(slot.name) == FileKind::Regular) sayIfUtf8Text("sdbcal", slot.name);
  }
  std::string report;
  if (int code = loadSlotsQuietly(report); code != 0) {
    if (code == HeapOverflow) {
      errors += OutOfMemoryReport;  // the same report as a failed allocation of the C library
    } else if (report.empty()) {
      errors += "sdbcal: the schedule could not be read (error " + std::to_string(code) + ")\n";
    } else {
      errors += report;
    }
    return false;
  }
  // The schedule is touched only once the load has succeeded, so a failure leaves the caller's as
  // it was. Unused slots add an empty name, which keeps the index equal to the slot number.
  schedule.fileNames.clear();
  for (const FileSlot& slot : fileSlots) schedule.fileNames.push_back(slot.name);
  schedule.entries.clear();
  int lines[SlotCount] = {};
  for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    const ScheduleRecord* record = recordOf(node);
    // Counted before records with an empty text are skipped: if the second of three in a slot is
    // empty, the other two get 1 and 3.
    int line = ++lines[record->slot];
    if (record->text == nullptr || record->text[0] == '\0') continue;
    // The entry points at the loaded record and does not copy it, so it is good only as long as
    // that record is.
    schedule.entries.push_back(ScheduleEntry{record, record->slot, line});
  }
  return true;
}

std::string utf8Of(const char* sjis) { return sjis == nullptr ? std::string() : sjisToUtf8(sjis); }

std::string clockText(TimeOfDay time) {
  if (time < 0) return std::string();
  std::string text;
  auto two = [&](int n) {
    text += static_cast<char>('0' + n / 10 % 10);
    text += static_cast<char>('0' + n % 10);
  };
  int hours = time / 3600;
  // two() writes just the last two digits, so the hundreds go first: 360000 seconds give "1", then
  // "00", then ":00".
  if (hours >= 100) text += std::to_string(hours / 100);
  two(hours);
  text += ':';
  two(time / 60 % 60);
  if (time % 60 != 0) {
    text += ':';
    two(time % 60);
  }
  return text;
}
