// Whether a record falls into a window of days and into a window of weekdays.
#pragma once
#include <cstdint>

#include "data/records.h"

constexpr DayNumber OpenWindowEnd = 2147483647;

bool inDateWindow(const ScheduleRecord* record, DayNumber from, DayNumber to, bool includeOverdue);
bool inWeekdayWindow(const ScheduleRecord* record, int16_t from, int16_t to);
