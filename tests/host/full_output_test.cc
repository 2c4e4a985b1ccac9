// The real binary with standard output on a full device: a run whose only output is message
// lines (--version, --help, the usage) cannot end as a success when those lines are lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace {

TEST(FullOutput, MessageLinesThatCannotBeWrittenEndAs101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir scratch("sdb-full-");
  writeFile(scratch.dir / "SDB.ENV", "*\r\n*\r\n*\r\n*\r\n");
  for (const char* option : {"--version", "--help", "-?"}) {
    const std::string command = "cd " + shellQuoted(scratch.dir.string()) + " && " + shellQuoted(SDB_BINARY) +
                                " " + option + " </dev/null >/dev/full 2>err.txt; echo $?";
    EXPECT_EQ(std::atoi(shell(command).c_str()), 101) << option;
    EXPECT_NE(scratch.file("err.txt").find("standard output could not be written"), std::string::npos)
        << option << ": " << scratch.file("err.txt");
  }
}

}  // namespace
