// The schedule line format: parsing a line into a record and writing a record as a line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/records.h"

// An open text file of the host layer.
struct TextFile;
// Where the heap cuts blocks for one thread.
struct HeapCursor;

// The longest line the loader reads as one line; the writer never writes a longer one.
constexpr size_t LongestLine = 1023;

// Reads a date run at the 1-based position pos of lineBuffer (blanks before it skipped); pos
// moves behind it. 0 when there is no date.
DayNumber readDateToken(int& pos);
// Reads a time run at pos of lineBuffer, -1 when there is none (pos then stays at the run).
TimeOfDay readTimeToken(int& pos);
// readDateToken and readTimeToken without the shortcut they take for the written forms
// (yyyy/mm/dd, and hh:mm after one blank): the plain reading of any run, which the tests hold
// the shortcut to.
DayNumber readDateTokenPlain(int& pos);
TimeOfDay readTimeTokenPlain(int& pos);
// The start time and, after a "-" right behind it (or behind the skipped blanks when there is
// no start time), the end time; -1 for what is not there.
void readTimeRange(int& pos, ScheduleRecord* record);
// Fills every field of record but slot from the NUL-terminated line of length bytes (no CR,
// LF or 0 byte in it); partial dates are resolved against base.
void parseScheduleLine(ScheduleRecord* record, const char* line, size_t length, DayNumber base);
// The loader's road for one line: a record parsed from the line (as parseScheduleLine
// does), its slot set, appended to masterList in a new node that masterCursor then names; the
// record, its three texts and the node are allocated together.
ScheduleRecord* loadScheduleLine(const char* line, size_t length, DayNumber base, int16_t slot);

// What a line holds, its dates as written and its texts as pieces of the line (the option,
// which may be made of words from several places of the tag run, as a copy).
struct ParsedLine {
  DayNumber startDate;
  DayNumber endDate;
  TimeOfDay startTime;
  TimeOfDay endTime;
  int16_t weekday;
  bool marked;
  const char* category;
  size_t categoryLength;
  const char* option;  // in the line, or in the room given to the parser when made of pieces
  size_t optionLength;
  const char* text;
  size_t textLength;
};

// The room an option made of pieces of the line is put together in.
constexpr size_t OptionRoomSize = CountedStringMax + 1;

// The first half of loadScheduleLine, which touches nothing but out and optionRoom (of
// OptionRoomSize bytes), so that it may run on another thread: the fields of the NUL-terminated
// line of length bytes.
void parseLine(const char* line, size_t length, ParsedLine& out, char* optionRoom);
// parseLine without the shortcuts it takes for the common forms of dates, times and tag words:
// the plain reading of every field, which the tests hold parseLine to.
void parseLinePlain(const char* line, size_t length, ParsedLine& out, char* optionRoom);
// The second half: the entry of a parsed line, made as loadScheduleLine makes it. The line's
// bytes must still be there.
ScheduleRecord* loadParsedLine(const ParsedLine& parsed, DayNumber base, int16_t slot);
// loadParsedLine for a helper thread: the blocks cut through cursor (see heapStartCursor), the
// entry appended to list (a piece of masterList to be), masterList and masterCursor untouched;
// nullptr when no memory could be had for it. Uses no state but its arguments' and the line's.
ScheduleRecord* makeParsedEntry(const ParsedLine& parsed, DayNumber base, int16_t slot, HeapCursor& cursor,
                                MasterList& list);
// The same for a NUL-terminated line whose length is not known.
void parseScheduleLine(ScheduleRecord* record, const char* line, DayNumber base);
// The start and end time as the time cell shows them; empty without a start time.
CountedString timeText(const ScheduleRecord* record);
// Writes the record as one line when it belongs to slot and has a text.
void writeScheduleLine(TextFile& file, const ScheduleRecord* record, int16_t slot);
// The bytes writeScheduleLine would write (empty when it writes nothing). A record whose full
// form would be longer than LongestLine is written in the short forms of its dates and times,
// which read back the same, so that the loader never splits it.
std::string scheduleLineText(const ScheduleRecord* record, int16_t slot);
// True when the line scheduleLineText writes for the record in its own slot is at most
// LongestLine bytes, so that the loader reads it back as one line.
bool fitsOnOneLine(const ScheduleRecord* record);
