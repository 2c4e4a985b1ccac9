// The local reading of an instant through localtime_r, which follows TZ and the system zone.
#include "host/base/local_time.h"

#include <ctime>

LocalTimeParts localTimeOf(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  localtime_r(&t, &parts);
  return LocalTimeParts{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                        parts.tm_hour,        parts.tm_min,     parts.tm_sec > 59 ? 59 : parts.tm_sec};
}
