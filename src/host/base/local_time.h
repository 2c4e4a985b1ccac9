// The machine's local time of an instant: the one place that asks the C library's time-zone
// rules (TZ, /etc/localtime) how a moment in Unix seconds reads on the local clock.
#pragma once
#include <cstdint>

struct LocalTimeParts {
  int year;
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59 (a leap second reads as 59)
};

// The local date and time of the instant unixSeconds (seconds since 1970-01-01 00:00 UTC).
LocalTimeParts localTimeOf(int64_t unixSeconds);
