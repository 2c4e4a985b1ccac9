// Today's date and the time of day from the local clock, or from a clock put in place by tests.
#include "host/base/clock.h"

#include <ctime>

namespace {

Clock* clockInPlace = nullptr;

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

}  // namespace

HostDate hostToday() {
  if (clockInPlace != nullptr) return clockInPlace->today();
  std::tm now = localNow();
  return HostDate{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

int32_t hostSecondsOfDay() {
  if (clockInPlace != nullptr) return clockInPlace->secondsOfDay();
  std::tm now = localNow();
  // A leap second counts as the last second of the minute.
  int seconds = now.tm_sec > 59 ? 59 : now.tm_sec;
  return now.tm_hour * 3600 + now.tm_min * 60 + seconds;
}

void setClock(Clock* clock) { clockInPlace = clock; }
