// The real binary under an address-space limit (ulimit -v): whichever allocation fails, the
// program's own heap or the C++ runtime's, the run ends as run-time error 203 with its report,
// never as an abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/real_binary.h"
#include "support/sanitizers.h"

namespace {

const std::string Binary = SDB_BINARY;

// Many small entries that the search selects: loading fills the program's heap, and the
// selection then needs the runtime's memory in proportion.
std::string manyEntries(int count) {
  std::string lines;
  lines.reserve(static_cast<size_t>(count) * 20);
  for (int i = 0; i < count; ++i) {
    int day = i % 28 + 1;
    lines += "1992/01/" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " e" + std::to_string(i) +
             "\r\n";
  }
  return lines;
}

struct LimitedRun {
  int code;
  std::string err;
};

// One non-edit run of the whole selection with at most limitKb of address space, at the fixed
// date or at today's.
LimitedRun runWithLimit(const ScratchDir& scratch, int limitKb, bool fixedDate = true) {
  std::string command = "cd " + shellQuoted(scratch.dir.string()) + " && (ulimit -v " +
                        std::to_string(limitKb) + "; " +
                        (fixedDate ? AtFixedDate + shellQuoted(DatedBinary) : shellQuoted(Binary)) +
                        " many.dat -X -D30 </dev/null >out.txt 2>err.txt; echo $?)";
  return LimitedRun{std::atoi(shell(command).c_str()), scratch.file("err.txt")};
}

TEST(OutOfMemory, EveryFailedAllocationEndsAsError203) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  if (Sanitized) GTEST_SKIP() << "an address-space limit does not work with a sanitizer";
  ScratchDir scratch("sdb-memory-");
  writeFile(scratch.dir / "SDB.ENV", "*\r\n*\r\n*\r\n*\r\n");
  writeFile(scratch.dir / "many.dat", manyEntries(200000));

  // The smallest limit (in steps of 256 KiB) that the run needs: below it some allocation
  // fails, first in the program's heap, then, just below the limit, in the C++ runtime.
  int fails = 8 * 1024;
  int passes = 1024 * 1024;
  ASSERT_EQ(runWithLimit(scratch, passes).code, 0) << runWithLimit(scratch, passes).err;
  while (passes - fails > 256) {
    int middle = (fails + passes) / 2;
    (runWithLimit(scratch, middle).code == 0 ? passes : fails) = middle;
  }
  int endedAs203 = 0;
  for (int limit = passes - 4096; limit < passes; limit += 128) {
    LimitedRun run = runWithLimit(scratch, limit);
    if (run.code == 0) continue;
    EXPECT_EQ(run.code, 203) << "at " << limit << " KiB: " << run.err;
    EXPECT_NE(run.err.find("sdb: heap overflow (error 203)"), std::string::npos) << limit << ": " << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << limit << ": " << run.err;
    ++endedAs203;
  }
  EXPECT_GT(endedAs203, 0) << "no limit below " << passes << " KiB made an allocation fail";
}

// A file that fits fits under every larger limit too. Helper threads that allocate break this:
// the C library reserves 64 MiB of address space for a thread's first malloc or free when that
// much is there, so a limit somewhat above what the run needs left too little for the program.
TEST(OutOfMemory, ALimitThatIsEnoughStaysEnoughWhenRaised) {
  if (Sanitized) GTEST_SKIP() << "an address-space limit does not work with a sanitizer";
  ScratchDir scratch("sdb-memory-");
  writeFile(scratch.dir / "SDB.ENV", "*\r\n*\r\n*\r\n*\r\n");
  // Large enough that the heap maps chunks ahead and a helper parses the file.
  writeFile(scratch.dir / "many.dat", manyEntries(600000));

  // The two loading threads share the lines as they keep pace with each other, so each run ends
  // with its own partly filled chunks: what a run needs varies by a few MiB. A limit counts as
  // enough when three runs fit in it, and the limits above it are checked past that margin (far
  // below the 64 MiB of a thread's malloc arena, which this test is about).
  constexpr int StepKb = 4 * 1024;
  constexpr int MarginKb = 8 * 1024;
  auto fits = [&](int limit) {
    for (int i = 0; i < 3; ++i)
      if (runWithLimit(scratch, limit, false).code != 0) return false;
    return true;
  };
  int enough = 32 * 1024;
  while (enough < 1024 * 1024 && !fits(enough)) enough += StepKb;
  ASSERT_LT(enough, 1024 * 1024) << runWithLimit(scratch, 1024 * 1024, false).err;
  for (int limit = enough + MarginKb; limit <= enough + 96 * 1024; limit += StepKb) {
    LimitedRun run = runWithLimit(scratch, limit, false);
    EXPECT_EQ(run.code, 0) << "fits in " << enough << " KiB, not in " << limit << " KiB: " << run.err;
  }
}

}  // namespace
