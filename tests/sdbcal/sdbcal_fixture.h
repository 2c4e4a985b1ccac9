// Shared set-up of sdbcal's tests: a fixed today, schedule files in a scratch folder, and the
// commands run with their standard output captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dates.h"
#include "host/base/clock.h"
#include "host/base/encoding.h"
#include "host/base/environment.h"
#include "host/terminal/console_out.h"
#include "sdbcal/options.h"
#include "sdbcal/schedule.h"
#include "support/real_binary.h"

// A clock that stays on one day.
struct FixedDayClock : Clock {
  HostDate date{2026, 12, 20};
  HostDate today() override { return date; }
  int32_t secondsOfDay() override { return 10 * 3600; }
};

inline DayNumber day(int year, int month, int dayOfMonth) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(dayOfMonth)});
}

// What a command wrote and returned.
struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

class SdbcalTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"sdbcal"};
  FixedDayClock clock;

  void SetUp() override { setClock(&clock); }
  void TearDown() override {
    setClock(nullptr);
    setStdoutCapture(nullptr);
    setHostEnvironment("SDB", std::nullopt);
  }

  // Writes a schedule file of UTF-8 lines (stored as Shift-JIS with CR LF); its path.
  std::string writeSchedule(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += utf8ToSjis(line) + "\r\n";
    writeFile(scratch.dir / name, bytes);
    return (scratch.dir / name).string();
  }

  // Loads lines as the one file of a schedule.
  Schedule load(const std::vector<std::string>& lines) {
    Schedule schedule;
    std::string errors;
    EXPECT_TRUE(loadSchedule({writeSchedule("SKED.DAT", lines)}, todayDayNumber(), schedule, errors))
        << errors;
    return schedule;
  }

  // Runs a command with standard output captured.
  template <typename Command>
  CommandRun run(Command command, const std::vector<std::string>& args) {
    CommandRun result{0, std::string(), std::string()};
    setStdoutCapture(&result.out);
    result.code = command(args, result.err);
    setStdoutCapture(nullptr);
    return result;
  }
};
