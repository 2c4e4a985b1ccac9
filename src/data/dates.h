// Day numbers: encoding and decoding dates, resolving recurring dates, the yyyy/mm/dd form.
#pragma once
#include <array>
#include <cstdint>

#include "data/types.h"

// A date split into its parts, as written or decoded.
struct DateParts {
  int16_t year;   // 0: not given
  int16_t month;  // 0: not given
  int16_t day;    // 0: not given
};

constexpr DayNumber FirstCompleteDay = 1462;  // 0005/01/01
constexpr DayNumber FirstYearlyDay = 1096;    // 1/1 of the yearly range

// The weekday names, Sunday first, each one Shift-JIS double-byte character.
extern const char* const weekdayNames[7];

// The day number of a date: complete, a month and day (yearly) or a day alone (monthly).
DayNumber encodeDate(DateParts parts);

// encodeDate of a year, month and day given apart, inline for the line parser.
inline DayNumber encodeParts(int32_t y, int32_t m, int32_t d) {
  if (y == 0) y = 4;  // a month and day falls in year 4, a leap year
  if (m == 0) {       // a day alone counts from 0001/01/01, so it encodes as itself
    y = 1;
    m = 1;
  }
  if (m < 3) {  // the year is counted from March, leaving February's length last
    m += 12;
    y -= 1;
  }
  return (m - 2) * 3059 / 100 + y * 36525 / 100 - y / 100 + y / 400 + d - 336;
}
// What the month of a written date adds to encodeParts: the days before it, counted from March,
// the year counted one less for January and February, and no year at all for month 0.
struct WrittenMonth {
  int16_t days;
  uint8_t yearLess;
  uint32_t yearMask;
};

constexpr std::array<WrittenMonth, 100> makeWrittenMonths() {
  std::array<WrittenMonth, 100> months{};
  for (int m = 0; m < 100; ++m) {
    const int counted = m == 0 ? 13 : m < 3 ? m + 12 : m;
    months[m].days = static_cast<int16_t>((counted - 2) * 3059 / 100 - 336);
    months[m].yearLess = m == 1 || m == 2 ? 1 : 0;
    months[m].yearMask = m == 0 ? 0 : UINT32_MAX;
  }
  return months;
}

inline constexpr std::array<WrittenMonth, 100> writtenMonths = makeWrittenMonths();

// encodeParts of a date written with four digits of year, two of month and two of day (each
// part at most 9999, 99 and 99), without a branch on the parts.
inline DayNumber encodeWrittenParts(uint32_t y, uint32_t m, uint32_t d) {
  const WrittenMonth& month = writtenMonths[m];
  const uint32_t counted = y + static_cast<uint32_t>(y == 0) * 4 - month.yearLess;
  const uint32_t centuries = counted / 100;
  const uint32_t yearDays = counted * 365 + counted / 4 - centuries + centuries / 4;
  return static_cast<DayNumber>(month.days + static_cast<int32_t>(yearDays & month.yearMask) +
                                static_cast<int32_t>(d));
}
// The parts of a day number; the parts a recurring date lacks are 0.
DateParts decodeDate(DayNumber n);
// True when parts' year is a Gregorian leap year.
bool isLeapYear(DateParts parts);
// The days of parts' month (February by its year); 0 for a month outside 1..12.
int16_t daysInMonth(DateParts parts);
// A written date made complete: its missing parts from reference, rolled over once to lie on or after it.
DayNumber resolveDate(DayNumber written, DayNumber reference);
// The date as yyyy/mm/dd, missing parts as zeros.
CountedString formatDate(DayNumber n);
// A typed date: the last three "/"-separated numbers are year, month and day; unreadable ones are 0.
DayNumber parseDate(const CountedString& text);
