// Runs the current test again as an unprivileged user.
#include "support/other_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/real_binary.h"

namespace fs = std::filesystem;

bool rerunAsUnprivilegedUser() {
  if (geteuid() != 0) return false;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // A copy of the test program in a folder the user may enter: the build folder may lie where
  // only root can reach it.
  ScratchDir copy("sdb-other-user-");
  const fs::path program = copy.dir / "tests";
  fs::copy_file("/proc/self/exe", program);
  const fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(copy.dir, readAndRun);
  fs::permissions(program, readAndRun);
  const std::string id = std::to_string(UnprivilegedId);
  // From /tmp, a folder the user may use; stderr joins stdout so a failure shows the child's words.
  const std::string output = shell("cd /tmp && setpriv --reuid=" + id + " --regid=" + id +
                                   " --clear-groups " + shellQuoted(program.string()) +
                                   " --gtest_filter=" + shellQuoted(name) + " 2>&1; echo \"exit=$?\"");
  const bool passed = output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                      output.find("[  SKIPPED ]") == std::string::npos &&
                      output.find("\nexit=0\n") != std::string::npos;
  EXPECT_TRUE(passed) << "as user " << id << ":\n" << output;
  return true;
}
