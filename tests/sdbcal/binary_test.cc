// The real sdbcal binary: command dispatch, usage and exit codes, a run at a fixed date with
// nothing of sdb's console output in it, and sdb's own binary free of libical.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/encoding.h"
#include "support/real_binary.h"
#include "support/sanitizers.h"

namespace {

const std::string sdbcal = SDBCAL_BINARY;

// Runs sdbcal with arguments; standard output and error together, then "rc=" and the code.
std::string runSdbcal(const std::string& arguments, const std::string& prefix = "") {
  return shell(prefix + shellQuoted(sdbcal) + " " + arguments + " 2>&1; echo rc=$?");
}

TEST(SdbcalBinary, DispatchesCommandsAndReportsBadOnes) {
  struct {
    const char* arguments;
    const char* expected;  // a piece of the output
    const char* code;
  } cases[] = {
      {"", "sdbcal: a command is needed", "rc=2"},
      {"--help", "usage: sdbcal COMMAND", "rc=0"},
      {"--version", "sdbcal ", "rc=0"},
      {"frobnicate", "sdbcal: unknown command \"frobnicate\"", "rc=2"},
      {"agenda --bogus", "sdbcal agenda: unknown option --bogus", "rc=2"},
      {"agenda --help", "usage: sdbcal agenda", "rc=0"},
      {"export --from nonsense", "sdbcal export: --from: not a date", "rc=2"},
      {"export --help", "usage: sdbcal export", "rc=0"},
  };
  for (const auto& c : cases) {
    std::string output = runSdbcal(c.arguments);
    EXPECT_NE(output.find(c.expected), std::string::npos) << c.arguments << ": " << output;
    EXPECT_NE(output.find(std::string(c.code) + "\n"), std::string::npos) << c.arguments << ": " << output;
  }
}

TEST(SdbcalBinary, AgendaAtAFixedDateHasOnlyTheAgenda) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir scratch("sdbcal-binary");
  writeFile(scratch.dir / "SKED.DAT", utf8ToSjis("=3 毎週\r\n1992/01/23 10:00 @会議 打ち合わせ\r\n"));
  std::string output =
      runSdbcal("agenda --days 2 " + shellQuoted((scratch.dir / "SKED.DAT").string()), AtFixedDate + " ");
  EXPECT_EQ(output,
            "1992/01/22 Wed             毎週\n"
            "1992/01/23 Thu 10:00 @会議 打ち合わせ\n"
            "rc=0\n");
}

TEST(SdbcalBinary, OutputThatCannotBeWrittenEndsWithExitStatus1) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir scratch("sdbcal-full");
  writeFile(scratch.dir / "SKED.DAT", "2026/12/24 10:00 party\r\n");
  writeFile(scratch.dir / "in.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            "DTSTAMP:20261201T000000Z\r\nDTSTART:20270105T100000\r\nSUMMARY:z\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  const std::string schedule = shellQuoted((scratch.dir / "SKED.DAT").string());
  for (const std::string& arguments : std::vector<std::string>{
           "--help", "--version", "agenda --help", "export --help", "import --help",
           "agenda --from 2026/12/20 --days 30 " + schedule, "export " + schedule,
           "import --into " + schedule + " " + shellQuoted((scratch.dir / "in.ics").string())}) {
    const std::string output = shell(shellQuoted(sdbcal) + " " + arguments + " 2>&1 >/dev/full; echo rc=$?");
    EXPECT_NE(output.find("rc=1\n"), std::string::npos) << arguments << ": " << output;
    EXPECT_NE(output.find("writing to the standard output failed"), std::string::npos)
        << arguments << ": " << output;
  }
}

TEST(SdbcalBinary, EveryFailedAllocationEndsWithAReportAndExitStatus1) {
  if (Sanitized) GTEST_SKIP() << "an address-space limit does not work with a sanitizer";
  ScratchDir scratch("sdbcal-memory");
  // 200,000 events (about 40 MB): libical's tree of them takes about 700 MB, more than the
  // largest limit.
  std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
  for (int i = 0; i < 200000; ++i) {
    ics += "BEGIN:VEVENT\r\nUID:u" + std::to_string(i) +
           "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:20270105T100000\r\nSUMMARY:event " + std::to_string(i) +
           "\r\nDESCRIPTION:" + std::string(80, 'd') + "\r\nEND:VEVENT\r\n";
  }
  writeFile(scratch.dir / "big.ics", ics + "END:VCALENDAR\r\n");
  // 300,000 entries: the calendar that export builds of them does not fit either.
  std::string lines;
  for (int i = 0; i < 300000; ++i) {
    lines += "2027/" + std::to_string(i % 12 + 1) + "/" + std::to_string(i % 28 + 1) + " 10:00 @cat entry " +
             std::to_string(i) + "\r\n";
  }
  const std::string before = "2026/12/24 10:00 party\r\n";
  const std::string dir = shellQuoted(scratch.dir.string());
  for (const int limitMb : {100, 200, 400}) {
    writeFile(scratch.dir / "SKED.DAT", before);
    writeFile(scratch.dir / "BIG.DAT", lines);
    for (const char* arguments : {"import --into SKED.DAT big.ics", "export BIG.DAT"}) {
      const std::string output =
          shell("cd " + dir + " && (ulimit -v " + std::to_string(limitMb * 1024) + "; " +
                shellQuoted(sdbcal) + " " + arguments + " >/dev/null 2>err.txt; echo rc=$?)");
      const std::string what = std::string(arguments) + " at " + std::to_string(limitMb) + " MB";
      EXPECT_EQ(output, "rc=1\n") << what << ": " << scratch.file("err.txt");
      EXPECT_EQ(
          scratch.file("err.txt"),
          "sdbcal: out of memory; stopped (a schedule file is only ever replaced by a complete new one)\n")
          << what;
    }
    EXPECT_EQ(scratch.file("SKED.DAT"), before) << limitMb << " MB";
  }
}

// An import run by user 1002 (primary group 3001) into a file of 1001:2001, mode 0660, that the
// user may write through group 2001: a new file would be 1002:3001, so nothing is imported and
// the file keeps its bytes, owner and group. Only root can make files of other owners.
TEST(SdbcalBinary, AnImportNeverChangesTheOwnerOrGroupOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners can only be made by root";
  ScratchDir scratch("sdbcal-owners");
  std::filesystem::permissions(scratch.dir, std::filesystem::perms(0777));
  std::filesystem::copy_file(sdbcal, scratch.dir / "sdbcal");
  const std::filesystem::path target = scratch.dir / "SKED.DAT";
  writeFile(target, "1992/01/23 kept\r\n");
  ASSERT_EQ(chown(target.c_str(), 1001, 2001), 0);
  ASSERT_EQ(chmod(target.c_str(), 0660), 0);
  writeFile(scratch.dir / "in.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            "DTSTAMP:20270101T000000Z\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY:New\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
  const std::string output =
      shell("cd " + shellQuoted(scratch.dir.string()) +
            " && setpriv --reuid=1002 --regid=3001 --groups=3001,2001 ./sdbcal import --into SKED.DAT"
            " --from 2027/1/1 --to 2027/2/1 in.ics 2>&1; echo rc=$?");
  EXPECT_NE(output.find("cannot be replaced by a new file with its owner and group"), std::string::npos)
      << output;
  EXPECT_NE(output.find("rc=1\n"), std::string::npos) << output;
  EXPECT_EQ(readFile(target), "1992/01/23 kept\r\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1001u);
  EXPECT_EQ(st.st_gid, 2001u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  for (const auto& entry : std::filesystem::directory_iterator(scratch.dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// sdb loads no shared library at all (it is linked whole, so libical cannot come in); sdbcal
// links libical. Sanitized builds keep sdb dynamic, for their runtimes: there it is only
// checked not to link libical.
TEST(SdbcalBinary, SdbDoesNotLinkLibical) {
  if (!haveCommand("readelf") || !haveCommand("ldd")) GTEST_SKIP() << "no readelf or ldd";
  const std::string headers = shell("readelf -lW " + shellQuoted(SDB_BINARY));
  ASSERT_NE(headers.find("LOAD"), std::string::npos) << headers;
  const std::string sections = shell("readelf -dW " + shellQuoted(SDB_BINARY));
  if (!Sanitized) {
    EXPECT_EQ(headers.find("INTERP"), std::string::npos) << headers;
    EXPECT_EQ(sections.find("(NEEDED)"), std::string::npos) << sections;
  }
  EXPECT_EQ(sections.find("libical"), std::string::npos) << sections;
  EXPECT_NE(shell("ldd " + shellQuoted(sdbcal)).find("libical"), std::string::npos);
}

}  // namespace
