// Day numbers: encoding and decoding dates, resolving recurring dates, the yyyy/mm/dd form.
#pragma once
#include <cstdint>

#include "data/types.h"

struct DateParts {
  int16_t year;   // 0: not given
  int16_t month;  // 0: not given
  int16_t day;
};

constexpr DayNumber FirstCompleteDay = 1462;   // 0005/01/01
constexpr DayNumber FirstYearlyDay = 1096;     // 1/1 of the yearly range

// The weekday names, Sunday first, each one Shift-JIS double-byte character.
extern const char* const weekdayNames[7];

DayNumber encodeDate(DateParts parts);
DateParts decodeDate(DayNumber n);
bool isLeapYear(DateParts parts);
int16_t daysInMonth(DateParts parts);
DayNumber resolveDate(DayNumber written, DayNumber reference);
CountedString formatDate(DayNumber n);
DayNumber parseDate(const CountedString& text);
