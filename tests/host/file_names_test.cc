// File names on the real binary that do not survive the way to Shift-JIS and back: the run
// opens, saves and recovers exactly the file whose bytes it was given, and messages show
// names with their control bytes escaped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

// Seven tabs lead from the first cell of the table to the text cell.
const std::string ToTextCell = "\\t\\t\\t\\t\\t\\t\\t";

struct RunResult {
  int code;
  std::string out, err;
};

// Runs sdb in folder with the keys (printf format) and arguments at the fixed date.
RunResult runIn(const fs::path& folder, const std::string& keys, const std::string& arguments) {
  std::string command = "cd " + shellQuoted(folder.string()) + " && printf " + shellQuoted(keys) + " | " +
                        AtFixedDate + "timeout 20 " + shellQuoted(DatedBinary) + " " + arguments +
                        " >../out.txt 2>../err.txt; echo $?";
  int code = std::atoi(shell(command).c_str());
  return RunResult{code, readFile(folder / "../out.txt"), readFile(folder / "../err.txt")};
}

// The names in a folder.
std::string listing(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + "|";
  return names;
}

struct NameCase {
  const char* file;
  const char* shown;  // in messages
};

class UnconvertibleName : public testing::TestWithParam<NameCase> {};

TEST_P(UnconvertibleName, OpensSavesAndRecoversThatVeryFile) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  const std::string name = GetParam().file;
  ScratchDir scratch("sdb-names-");
  // The folder's name does not convert either: the current directory takes the same way.
  const fs::path folder = scratch.dir / "d\xc3\xa9";
  fs::create_directory(folder);
  writeFile(folder / "SDB.ENV", "*\r\n*\r\n*\r\n*\r\n");
  writeFile(folder / name, "1992/01/25 first\r\n");

  RunResult shown = runIn(folder, "", shellQuoted(name) + " -X -D30");
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("first"), std::string::npos) << shown.out;

  RunResult saved = runIn(folder, ToTextCell + "new \\r\\033\\033", shellQuoted(name) + " -D30");
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(readFile(folder / name), "1992/01/25 new first\r\n");

  RunResult ended = runIn(folder, ToTextCell + "more ", shellQuoted(name) + " -D30");
  EXPECT_NE(ended.code, 0);
  EXPECT_EQ(readFile(folder / (name + ".save")), "1992/01/25 more new first\r\n") << ended.err;
  EXPECT_NE(ended.err.find(folder.string() + "/" + GetParam().shown + ".save"), std::string::npos)
      << ended.err;
  EXPECT_EQ(listing(folder).size(), ("SDB.ENV|" + name + "|" + name + ".save|").size()) << listing(folder);
}

INSTANTIATE_TEST_SUITE_P(Names, UnconvertibleName,
                         testing::Values(
                             // U+301C, which comes back from Shift-JIS as U+FF5E
                             NameCase{"a\xe3\x80\x9c"
                                      "b.DAT",
                                      "a\xe3\x80\x9c"
                                      "b.DAT"},
                             NameCase{"x\xe2\x88\x92y.DAT", "x\xe2\x88\x92y.DAT"},  // U+2212
                             NameCase{"caf\xc3\xa9.DAT", "caf\xc3\xa9.DAT"},        // no Shift-JIS form
                             NameCase{"caf\xe9.DAT", "caf\\xe9.DAT"}),              // not UTF-8
                         [](const testing::TestParamInfo<NameCase>& info) {
                           return "Name" + std::to_string(info.index);
                         });

// The same names written in UTF-8 into SDB.ENV (its first section names the slot files).
TEST_P(UnconvertibleName, NamedInTheConfigurationOpensThatVeryFile) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  const std::string name = GetParam().file;
  ScratchDir scratch("sdb-names-");
  const fs::path folder = scratch.dir / "in";
  fs::create_directory(folder);
  writeFile(folder / "SDB.ENV", name + "\r\n*\r\n*\r\n*\r\n*\r\n");
  writeFile(folder / name, "1992/01/25 first\r\n");
  RunResult shown = runIn(folder, "", "-X -D30");
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("first"), std::string::npos) << shown.out;
  RunResult saved = runIn(folder, ToTextCell + "new \\r\\033\\033", "-D30");
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(readFile(folder / name), "1992/01/25 new first\r\n");
  EXPECT_EQ(listing(folder).size(), ("SDB.ENV|" + name + "|").size()) << listing(folder);
}

TEST(NamesInMessages, ControlBytesAreEscaped) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir scratch("sdb-names-");
  const fs::path folder = scratch.dir / "in";
  fs::create_directory(folder);
  const std::string name = "ab\x1b[2Jc.DAT";
  writeFile(folder / "SDB.ENV", "*\r\n*\r\n*\r\n*\r\n");
  writeFile(folder / name, "1992/01/25 first\r\n");
  // The session ends with an edit: the exit message names the file and its recovery file.
  RunResult ended = runIn(folder, ToTextCell + "x", shellQuoted(name) + " -D30");
  EXPECT_NE(ended.err.find("ab\\x1b[2Jc.DAT.save"), std::string::npos) << ended.err;
  // The next run finds the recovery file and says so at start-up.
  RunResult next = runIn(folder, "", shellQuoted(name) + " -X -D30");
  EXPECT_NE(next.err.find("ab\\x1b[2Jc.DAT"), std::string::npos) << next.err;
  EXPECT_EQ(ended.err.find('\x1b'), std::string::npos) << ended.err;
  EXPECT_EQ(next.err.find('\x1b'), std::string::npos) << next.err;
}

}  // namespace
