// The texts of imported entries: UTF-8 made Shift-JIS with a stand-in for what has no form,
// texts that sdb's reader would take for tag words made safe, and the option word that keeps
// a component's UID.
#pragma once
#include <set>
#include <string>

#include "data/records.h"
#include "data/types.h"
#include "sdbcal/ical_read.h"

// The Shift-JIS category and text of one imported entry.
struct ImportTexts {
  std::string category;
  std::string text;
  std::string options;  // option words to keep (from an export), without any UID word
};

// The record of an imported entry of the slot over the given texts (which must outlive it), for
// sdb's writer to make its line.
ScheduleRecord entryRecord(const CalendarEntry& entry, std::string& category, std::string& option,
                           std::string& text, int slot);

// The stand-in for a character without a Shift-JIS form: the geta mark, in Shift-JIS.
extern const char* const sjisStandIn;

// The entry's category, text and option words in Shift-JIS, cut to fit a line; every character without a
// Shift-JIS form becomes the stand-in and is described (UTF-8) in standIns.
ImportTexts importTexts(const CalendarEntry& entry, std::set<std::string>& standIns);

// UTF-8 to Shift-JIS, a stand-in for each character (or stray byte) that does not convert.
std::string sjisWithStandIns(const std::string& utf8, std::set<std::string>& standIns);

// The option word that keeps a UID: "~uid:" and the UID with blanks, controls, "%" and bytes
// above 0x7E written as %XX (so that it stays one word of plain ASCII); a UID too long for
// sdb's tag words is kept as a hash of it ("~uid:#" and 16 hex digits).
std::string uidWordOf(const std::string& uid);

// The Shift-JIS text cut to at most max bytes, never inside a double-byte character.
std::string cutSjis(const std::string& s, size_t max);

// True for a word that uidWordOf writes.
bool isUidWord(const std::string& word);

// The option word that import puts after the UID word to tell later whether the line was
// changed in sdb since: "~imp:" and 8 hex digits of a hash of the line as written without it.
// It is not a UID word, so that sync and the UID lookups pass over it.
std::string importHashWordOf(const std::string& line);

// True for a word that importHashWordOf writes.
bool isImportHashWord(const std::string& word);

// The day one year after day, less one (the last day of the default span).
DayNumber oneYearOn(DayNumber day);
