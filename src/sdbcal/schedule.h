// sdbcal's view of a schedule: the files of sdb's set (or the ones named), loaded with sdb's
// own reader, as a flat list of entries with their file and line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"

// The most files a schedule set names on the command line (slots 1 to 5).
constexpr size_t MaxScheduleFiles = 5;

// One loaded entry: the record and where it came from.
struct ScheduleEntry {
  const ScheduleRecord* record;
  int16_t slot;  // 0..5; slot 0 holds the calendar's marking entries
  int line;      // 1-based entry number within its file (the line, unless a line was split)
};

// The loaded schedule.
struct Schedule {
  std::vector<std::string> fileNames;  // Shift-JIS path of each slot, empty when unused
  std::vector<ScheduleEntry> entries;  // in file order, entries with an empty text left out
};

// Loads the files named (UTF-8 paths, at most five, slots 1 to 5), or, when none is named,
// the set that sdb loads from SDB.ENV and $SDB (slot 0 included). today is the reference day
// for recurring dates. False with a message in errors when the set cannot be read.
bool loadSchedule(const std::vector<std::string>& files, DayNumber today, Schedule& schedule,
                  std::string& errors);

// Reads SDB.ENV into fileSlots as sdb does, without sdb's command line; slot 1 defaults to
// SKED.DAT. False when sdb would not start (no configuration file, too many files, a bad
// switch line, a fault), with sdb's messages or report (trailing line ends dropped) in messages.
bool readConfiguredSet(std::string& messages);

// Today's date from the host clock as a day number.
DayNumber todayDayNumber();

// The base name (after the last "/") of a Shift-JIS path.
std::string baseName(const std::string& path);

// A heap string of a record (Shift-JIS) as UTF-8; nullptr is the empty text.
std::string utf8Of(const char* sjis);

// A time of day as hh:mm, or hh:mm:ss when it has seconds; empty for no time (-1).
std::string clockText(TimeOfDay time);
