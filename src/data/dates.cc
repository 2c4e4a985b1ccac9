// Day numbers: the encoding of complete and partial dates, its inverse, resolution of a
// partial date against a reference day, and the yyyy/mm/dd text form.
#include "data/dates.h"

#include <cstdint>

#include "data/text_helpers.h"

const char* const weekdayNames[7] = {
    "\x93\xfa",  // 日
    "\x8c\x8e",  // 月
    "\x89\xce",  // 火
    "\x90\x85",  // 水
    "\x96\xd8",  // 木
    "\x8b\xe0",  // 金
    "\x93\x79",  // 土
};

namespace {

const uint8_t monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days of a common year before the first of months 3..13 (index 0 is month 3); 366 marks the end.
const int16_t daysBeforeMonth[11] = {59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 366};

int16_t daysBefore(int month) { return daysBeforeMonth[month - 3]; }

// The leap-year rule on a plain year count (decodeDate's year may exceed 16 bits).
bool isLeapCount(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

DayNumber encodeDate(DateParts parts) { return encodeParts(parts.year, parts.month, parts.day); }

DateParts decodeDate(DayNumber n) {
  // k is kept in 64 bits only so that n - 1 cannot overflow at the lowest day number.
  int64_t k = static_cast<int64_t>(n) - 1;
  int64_t y = (k / 146097) * 400 + 1;
  k %= 146097;
  int32_t dayOfYear;
  const int64_t q = k / 36524;
  if (q == 4) {  // the last day of a 400-year cycle
    y += 399;
    dayOfYear = 366;
  } else {
    y += 100 * q;
    k %= 36524;
    y += 4 * (k / 1461);
    k %= 1461;
    y += k / 365;
    if (k == 1460) {  // the last day of a leap year
      y -= 1;
      dayOfYear = 366;
    } else {
      dayOfYear = static_cast<int32_t>(k % 365) + 1;
    }
  }
  const int32_t leap = isLeapCount(y) ? 1 : 0;
  int32_t month;
  int32_t day;
  if (dayOfYear - leap > 59) {
    const int32_t t = dayOfYear - leap;
    month = 3;
    while (month < 12 && !(daysBefore(month) < t && t <= daysBefore(month + 1))) ++month;
    day = t - daysBefore(month);
  } else if (dayOfYear > 31) {
    month = 2;
    day = dayOfYear - 31;
  } else {
    month = 1;
    day = dayOfYear;
  }
  if (y < 4) return DateParts{0, 0, static_cast<int16_t>(n)};
  if (y == 4) return DateParts{0, static_cast<int16_t>(month), static_cast<int16_t>(day)};
  return DateParts{static_cast<int16_t>(y), static_cast<int16_t>(month), static_cast<int16_t>(day)};
}

bool isLeapYear(DateParts parts) { return isLeapCount(parts.year); }

int16_t daysInMonth(DateParts parts) {
  // A month outside 1..12 has no length (the table has no entry for it).
  if (parts.month < 1 || parts.month > 12) return 0;
  int16_t days = monthLengths[parts.month - 1];
  if (parts.month == 2 && isLeapYear(parts)) ++days;
  return days;
}

DayNumber resolveDate(DayNumber written, DayNumber reference) {
  if (written >= FirstCompleteDay) return written;
  DateParts parts = decodeDate(written);
  const DateParts ref = decodeDate(reference);
  if (parts.year == 0) parts.year = ref.year;
  if (parts.month == 0) parts.month = ref.month;
  if (parts.day == 0) parts.day = ref.day;
  DayNumber r = encodeDate(parts);
  if (r < reference) {
    // One roll-over: a day alone moves to the next month, a month and day to the next year.
    if (written < FirstYearlyDay) {
      parts.month = static_cast<int16_t>(parts.month + 1);
      if (parts.month > 12) {
        parts.month = 1;
        parts.year = static_cast<int16_t>(parts.year + 1);
      }
    } else {
      parts.year = static_cast<int16_t>(parts.year + 1);
    }
    r = encodeDate(parts);
  }
  return r;
}

CountedString formatDate(DayNumber n) {
  const DateParts parts = decodeDate(n);
  return zeroPaddedDigits(parts.year, 4) + "/" + zeroPaddedDigits(parts.month, 2) + "/" +
         zeroPaddedDigits(parts.day, 2);
}

DayNumber parseDate(const CountedString& text) {
  // The last three pieces between "/" are year, month and day; missing ones are 0.
  int16_t pieces[3] = {0, 0, 0};  // year, month, day
  size_t start = 0;
  while (true) {
    const size_t slash = text.find('/', start);
    const CountedString piece =
        text.substr(start, slash == CountedString::npos ? CountedString::npos : slash - start);
    int32_t value = 0;
    if (!readStandardInteger(piece, value) || value < INT16_MIN || value > INT16_MAX) value = 0;
    pieces[0] = pieces[1];
    pieces[1] = pieces[2];
    pieces[2] = static_cast<int16_t>(value);
    if (slash == CountedString::npos) break;
    start = slash + 1;
  }
  return encodeDate(DateParts{pieces[0], pieces[1], pieces[2]});
}
