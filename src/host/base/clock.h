// Today's date and the time of day, from the local clock or from a fixed clock in tests.
#pragma once
#include <cstdint>

struct HostDate {
  int year;
  int month;
  int day;
};

// The clock seam: the real clock reads the local time; tests put a fixed one in place.
struct Clock {
  virtual ~Clock() = default;
  virtual HostDate today() = 0;
  virtual int32_t secondsOfDay() = 0;  // hours * 3600 + minutes * 60 + seconds
};

// Today's local date.
HostDate hostToday();

// The local time of day in seconds since midnight.
int32_t hostSecondsOfDay();

// Puts a clock in place; nullptr restores the real clock.
void setClock(Clock* clock);
