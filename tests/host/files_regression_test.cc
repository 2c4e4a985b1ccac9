// Files left behind by an in-process run that ends through ProgramEnd: found by the
// configuration fuzzer, which ran out of file descriptors after some thousand runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/run_state.h"
#include "host/base/end.h"
#include "host/files/files.h"
#include "shell/config.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

size_t openDescriptors() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(FilesRegression, AConfigurationEndedWhileReadingLeavesNoFileOpen) {
  // Each of these ends the program while SDB.ENV is open.
  const std::string envs[] = {
      "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n",  // Too many files.
      "*\r\n*\r\n-?\r\n",                // the usage
      std::string(300, 'n') + "\r\n",    // a name longer than a slot holds: the fatal end
  };
  const size_t before = openDescriptors();
  for (const std::string& env : envs) {
    for (int i = 0; i < 20; ++i) {
      SessionSpec setup;
      setup.files["SDB.ENV"] = env;
      SessionResult run = runSession(setup, [] {
        resetShellState();
        readConfiguration();
      });
      ASSERT_TRUE(run.programEnded);
    }
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(FilesRegression, AWriteAbandonedByTheEndOfTheProgramLeavesNoTemporaryFile) {
  SessionSpec setup;
  setup.files["s.dat"] = "old\r\n";
  SessionResult run = runSession(setup, [] {
    TextFile file;
    openTextWrite(file, "s.dat");
    textWrite(file, "new\r\n");
    endProgram(0);
  });
  EXPECT_TRUE(run.programEnded);
  EXPECT_EQ(run.files, (std::map<std::string, std::string>{{"s.dat", "old\r\n"}}));
}

}  // namespace
