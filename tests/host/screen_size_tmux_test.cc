// The real binary in tmux windows smaller than 80 x 25: 24 rows get the 20-line screen; 15
// rows get the notice, behind which typed keys change no file and ESC, 0, Return quits; the
// screen appears once the window is large enough.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

const fs::path Examples = fs::path(SDB_SOURCE_DIR) / "examples";

bool haveTools() { return haveCommand("tmux") && haveFixedDate(); }

void keys(const TmuxSession& run, const std::vector<std::string>& names) {
  for (const std::string& name : names) run.sendKeys(name, std::chrono::milliseconds(120));
}

// The rows from..to (1-based) that hold any text.
int rowsWithText(const std::vector<std::string>& lines, int from, int to) {
  int n = 0;
  for (int row = from; row <= to && row <= static_cast<int>(lines.size()); ++row) {
    if (lines[static_cast<size_t>(row - 1)].find_first_not_of(' ') != std::string::npos) ++n;
  }
  return n;
}

TEST(ScreenSizeTmux, TwentyFourRowsShowTheTwentyLineScreen) {
  if (!haveTools()) GTEST_SKIP() << "tmux or libfaketime is not installed";
  // A year of dates: more entries than either table has rows.
  const std::string arguments = "-D365";
  TmuxSession full(DatedBinary, Examples, arguments, 80, 25);
  TmuxSession small(DatedBinary, Examples, arguments, 80, 24);
  ASSERT_TRUE(full.waitFor("1992")) << full.screen();
  ASSERT_TRUE(small.waitFor("1992")) << small.screen();
  std::vector<std::string> fullRows = full.lines();
  std::vector<std::string> smallRows = small.lines();
  EXPECT_EQ(rowsWithText(fullRows, 11, 24), 14) << full.screen();   // the 25-line table: rows 11 to 24
  EXPECT_EQ(rowsWithText(smallRows, 11, 19), 9) << small.screen();  // the 20-line table: rows 11 to 19
  EXPECT_EQ(rowsWithText(smallRows, 20, 24), 0) << small.screen();
  EXPECT_EQ(small.screen().find("needs a terminal"), std::string::npos) << small.screen();
  for (int row = 1; row <= 19; ++row) {
    if (row == 9) continue;  // the file's path, in a scratch folder of each run's own
    EXPECT_EQ(smallRows[static_cast<size_t>(row - 1)], fullRows[static_cast<size_t>(row - 1)])
        << "row " << row;
  }
  keys(small, {"Escape"});
  ASSERT_TRUE(small.waitFor("0:終了")) << small.screen();
  keys(small, {"0", "Enter"});
  ASSERT_TRUE(small.waitFor("EXIT=0")) << small.screen();
}

TEST(ScreenSizeTmux, KeysTypedBehindTheNoticeChangeNoFileAndTheQuitKeysQuit) {
  if (!haveTools()) GTEST_SKIP() << "tmux or libfaketime is not installed";
  TmuxSession run(DatedBinary, Examples, "", 80, 15);
  ASSERT_TRUE(run.waitFor("To quit: ESC, then 0 and Return.")) << run.screen();
  const std::string notice = run.screen();
  EXPECT_NE(notice.find("sdb needs a terminal of 80 x 25 (this one is 80 x 15)."), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("sdb -M1"), std::string::npos) << notice;
  // What once added an entry typed blind: Insert, to the text column, a text, Return; then
  // keys that open the menu or quit only halfway.
  keys(run, {"IC"});
  keys(run, std::vector<std::string>(7, "Tab"));
  run.sendKeys("-l " + shellQuoted("見えない予定"), std::chrono::milliseconds(120));
  keys(run, {"Enter", "DC", "C-j", "q", "Escape", "Enter", "0", "Enter", "Escape", "1", "Enter"});
  EXPECT_EQ(run.screen(), notice);
  keys(run, {"Escape", "0", "Enter"});
  ASSERT_TRUE(run.waitFor("EXIT=")) << run.screen();
  EXPECT_NE(run.screen().find("EXIT=0"), std::string::npos) << run.screen();
  for (const char* name : {"schedule.dat", "holiday.dat", "SDB.ENV"}) {
    EXPECT_EQ(run.scratch.file(name), readFile(Examples / name)) << name;
  }
  EXPECT_FALSE(run.scratch.has("schedule.dat.save"));
}

TEST(ScreenSizeTmux, TheScreenAppearsWhenTheWindowGrows) {
  if (!haveTools()) GTEST_SKIP() << "tmux or libfaketime is not installed";
  TmuxSession run(DatedBinary, Examples, "", 80, 15);
  ASSERT_TRUE(run.waitFor("sdb needs a terminal")) << run.screen();
  run.tmux("resize-window -t 0 -x 80 -y 25");
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();
  EXPECT_EQ(run.screen().find("needs a terminal"), std::string::npos) << run.screen();
  keys(run, {"Escape"});
  ASSERT_TRUE(run.waitFor("0:終了")) << run.screen();
  keys(run, {"0", "Enter"});
  ASSERT_TRUE(run.waitFor("EXIT=0")) << run.screen();
}

}  // namespace
