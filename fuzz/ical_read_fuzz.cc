// The calendar reader of sdbcal import on any bytes: no fault, a refusal always names a line,
// and every entry it gives is one that sdb's line writer can write: its end not before its
// start, times within a day, a weekday only on an entry without a date.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/dates.h"
#include "fuzz_check.h"
#include "sdbcal/ical_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExpansionSpan span{encodeDate(DateParts{2026, 12, 1}), encodeDate(DateParts{2027, 3, 31})};
  CalendarRead result;
  const bool read = readCalendar(std::string(reinterpret_cast<const char*>(data), size), span, result);
  if (!read) {
    FUZZ_CHECK(result.errorLine > 0 && !result.error.empty() && result.items.empty());
    return 0;
  }
  for (const CalendarItem& item : result.items) {
    FUZZ_CHECK(item.line > 0);
    for (const CalendarEntry& e : item.entries) {
      FUZZ_CHECK(e.startDate <= e.endDate);
      FUZZ_CHECK(e.weekday >= 0 && e.weekday <= 7);
      FUZZ_CHECK(e.weekday == 7 || e.startDate == 0);
      FUZZ_CHECK(e.startTime >= -1 && e.startTime < 24 * 3600);
      FUZZ_CHECK(e.endTime >= -1 && e.endTime <= 24 * 3600);
    }
  }
  return 0;
}
