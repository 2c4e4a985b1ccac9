// Runs the current test again as an unprivileged user.
#include "support/other_user.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/real_binary.h"

bool rerunAsUnprivilegedUser() {
  if (geteuid() != 0) return false;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string id = std::to_string(UnprivilegedId);
  // From /tmp, a folder the user may use; stderr joins stdout so a failure shows the child's words.
  const std::string output = shell(
      "cd /tmp && setpriv --reuid=" + id + " --regid=" + id + " --clear-groups " + shellQuoted(program) +
      " --gtest_filter=" + shellQuoted(name) + " --gtest_brief=0 2>&1; echo \"exit=$?\"");
  const bool passed = output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                      output.find("[  SKIPPED ]") == std::string::npos &&
                      output.find("\nexit=0\n") != std::string::npos;
  EXPECT_TRUE(passed) << "as user " << id << ":\n" << output;
  return true;
}
