// Reading an iCalendar text (RFC 5545) into schedule entries: checking it line by line, parsing
// it with libical, and turning its events and to-dos into entries of sdb's kinds, expanding the
// rules that sdb cannot say into dated entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/types.h"

// One schedule entry made from a calendar component; its texts are still UTF-8.
struct CalendarEntry {
  DayNumber startDate = 0;  // as sdb writes it: complete, monthly day, yearly month and day, or 0
  DayNumber endDate = 0;    // equal to startDate for one day
  TimeOfDay startTime = -1;
  TimeOfDay endTime = -1;
  int16_t weekday = 7;  // 0..6 for a weekly entry, 7 none
  bool marked = false;
  std::string category;  // the first category, empty for none
  std::string text;      // the summary, one line
  std::string options;   // sdb's option words kept by an export (X-SDB-OPTIONS), or empty
};

// The entries that one UID (an event or to-do with its changed occurrences) gives.
struct CalendarItem {
  std::string uid;
  int line = 0;         // the line of its component's BEGIN
  std::string summary;  // for the report
  std::vector<CalendarEntry> entries;
  std::string note;       // what the report says about it: expanded or skipped ("" for neither)
  bool expanded = false;  // its entries are the dated occurrences within the span
};

// The outcome of reading a calendar: its items, or the first error found.
struct CalendarRead {
  std::vector<CalendarItem> items;
  std::vector<std::string> notes;  // lines left out (properties libical does not know), for the report
  int errorLine = 0;               // 0 when the text was read
  std::string error;               // what is wrong on errorLine
};

// The span that rules without an sdb form are expanded over: complete day numbers, inclusive.
struct ExpansionSpan {
  DayNumber from;
  DayNumber to;
};

// Reads the text of an .ics file. Returns false (with errorLine and error set) for input that
// libical flags, that it cannot read, or whose dates or time zones cannot be read.
bool readCalendar(const std::string& text, ExpansionSpan span, CalendarRead& result);
