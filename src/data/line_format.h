// The schedule line format: parsing lineBuffer into a record and writing a record as a line.
#pragma once
#include <cstdint>

#include "data/records.h"

struct TextFile;

// Positions are 1-based into lineBuffer.
DayNumber readDateToken(int& pos);
TimeOfDay readTimeToken(int& pos);
// The start time and, after a "-" right behind it (or behind the skipped blanks when there is
// no start time), the end time; -1 for what is not there.
void readTimeRange(int& pos, ScheduleRecord* record);
void parseScheduleLine(ScheduleRecord* record);
CountedString timeText(const ScheduleRecord* record);
void writeScheduleLine(TextFile& file, const ScheduleRecord* record, int16_t slot);
// The bytes writeScheduleLine would write (empty when it writes nothing).
std::string scheduleLineText(const ScheduleRecord* record, int16_t slot);
