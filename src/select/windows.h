// Whether a record falls into a window of days and into a window of weekdays.
#pragma once
#include <cstdint>

#include "data/records.h"

// The day that stands for an open window end.
constexpr DayNumber OpenWindowEnd = 2147483647;

// True when record falls into the days from..to (0 = open); with includeOverdue a marked entry of slots 1 to
// 5 whose end is past stays in.
bool inDateWindow(const ScheduleRecord* record, DayNumber from, DayNumber to, bool includeOverdue);
// True when record's weekday lies in from..to (wrapping past Saturday), it has none, or the date window is
// open.
bool inWeekdayWindow(const ScheduleRecord* record, int16_t from, int16_t to);
