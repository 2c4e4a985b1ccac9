// The real sdb and sdbcal binaries on schedule files and SDB.ENV written in UTF-8: a notice on
// standard error naming the file and a command that converts it (which does convert it), and
// no notice for Shift-JIS or pure ASCII files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/base/encoding.h"
#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

const std::string sdb = SDB_BINARY;
const std::string sdbcal = SDBCAL_BINARY;

const std::string scheduleName = "my plans.dat";  // a name the command must quote
const std::string scheduleUtf8 = "1992/01/23 10:00 @仕事 会議\r\n0000/00/00 =3 ノー残業デー\r\n";

std::string configuration(const std::string& comment) {
  return ";" + comment + "\r\n" + scheduleName + "\r\n*\r\n";
}

// Runs a command line in dir with SDB=dir; its standard error (standard output is dropped).
std::string standardError(const ScratchDir& dir, const std::string& command) {
  return shell("cd " + shellQuoted(dir.dir.string()) + " && SDB=" + shellQuoted(dir.dir.string()) + " " +
               command + " 2>&1 >/dev/null </dev/null");
}

TEST(Utf8Notice, NamesAUtf8FileAndHowToConvertItAndNothingElse) {
  struct Case {
    const char* what;
    std::string configuration;
    std::string schedule;
    const char* noticeFor;  // the file named, or nullptr for no notice
  };
  const Case cases[] = {
      {"a UTF-8 schedule", configuration(" plans"), scheduleUtf8, "my plans.dat"},
      {"a Shift-JIS schedule", configuration(" plans"), utf8ToSjis(scheduleUtf8), nullptr},
      {"an ASCII schedule", configuration(" plans"), "1992/01/23 10:00 @work meeting\r\n", nullptr},
      {"a UTF-8 SDB.ENV", configuration(" 予定の設定"), utf8ToSjis(scheduleUtf8), "SDB.ENV"},
      {"a Shift-JIS SDB.ENV", utf8ToSjis(configuration(" 予定の設定")), utf8ToSjis(scheduleUtf8), nullptr},
  };
  for (const Case& c : cases) {
    for (const char* program : {"sdb", "sdbcal"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + program);
      ScratchDir dir("sdb-utf8-");
      writeFile(dir.dir / "SDB.ENV", c.configuration);
      writeFile(dir.dir / scheduleName, c.schedule);
      const std::string command =
          std::string(program) == "sdb" ? shellQuoted(sdb) + " -X" : shellQuoted(sdbcal) + " agenda";
      const std::string errors = standardError(dir, command);
      if (c.noticeFor == nullptr) {
        EXPECT_EQ(errors.find("UTF-8"), std::string::npos) << errors;
        continue;
      }
      const std::string path = (dir.dir / c.noticeFor).string();
      EXPECT_NE(errors.find(std::string(program) + ": " + path + " is UTF-8 text"), std::string::npos)
          << errors;
      // The command as the notice gives it, run as it stands, converts the file.
      const size_t at = errors.find("iconv -f UTF-8 -t CP932 ");
      ASSERT_NE(at, std::string::npos) << errors;
      const std::string convert = errors.substr(at, errors.find('\n', at) - at);
      const std::string before = readFile(path);
      shell("cd / && " + convert);
      EXPECT_EQ(readFile(path), utf8ToSjis(before)) << convert;
      EXPECT_EQ(standardError(dir, command).find("UTF-8"), std::string::npos) << "converted, still a notice";
    }
  }
}

TEST(Utf8Notice, ImportAddsNoShiftJisLinesToAUtf8File) {
  ScratchDir dir("sdb-utf8-import-");
  writeFile(dir.dir / "in.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:a1\r\n"
            "DTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY:歯医者\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  const fs::path schedule = dir.dir / scheduleName;
  const std::string import =
      shellQuoted(sdbcal) + " import --into " + shellQuoted(schedule.string()) + " in.ics";
  writeFile(schedule, scheduleUtf8);
  const std::string refused =
      shell("cd " + shellQuoted(dir.dir.string()) + " && " + import + " 2>&1; echo rc=$?");
  EXPECT_NE(refused.find("sdbcal: " + schedule.string() + " is UTF-8 text"), std::string::npos) << refused;
  EXPECT_NE(refused.find("nothing imported"), std::string::npos) << refused;
  EXPECT_NE(refused.find("rc=1"), std::string::npos) << refused;
  EXPECT_EQ(readFile(schedule), scheduleUtf8);
  // The same file in Shift-JIS takes the entry, without a notice.
  writeFile(schedule, utf8ToSjis(scheduleUtf8));
  const std::string imported =
      shell("cd " + shellQuoted(dir.dir.string()) + " && " + import + " 2>&1; echo rc=$?");
  EXPECT_EQ(imported.find("UTF-8"), std::string::npos) << imported;
  EXPECT_NE(imported.find("rc=0"), std::string::npos) << imported;
  EXPECT_NE(readFile(schedule).find(utf8ToSjis("歯医者")), std::string::npos);
}

}  // namespace
