// The real sdbcal binary: command dispatch, usage and exit codes, a run at a fixed date with
// nothing of sdb's console output in it, and sdb's own binary free of libical.
#include <gtest/gtest.h>

#include <string>

#include "host/encoding.h"
#include "support/real_binary.h"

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

TEST(SdbcalBinary, SdbDoesNotLinkLibical) {
  if (!haveCommand("ldd")) GTEST_SKIP() << "no ldd";
  std::string sdbLibraries = shell("ldd " + shellQuoted(SDB_BINARY));
  EXPECT_NE(sdbLibraries.find("libc.so"), std::string::npos) << sdbLibraries;
  EXPECT_EQ(sdbLibraries.find("libical"), std::string::npos) << sdbLibraries;
  EXPECT_NE(shell("ldd " + shellQuoted(sdbcal)).find("libical"), std::string::npos);
}

}  // namespace
