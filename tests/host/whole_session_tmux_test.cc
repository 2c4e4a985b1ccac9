// Whole editing sessions of the real binary on a copy of the demo files: inside tmux (arrow
// keys, UTF-8 input, the saved Shift-JIS file, the terminal restored), and sessions that end
// before quitting (keys from a pipe running out, a hang-up), which leave NAME.save.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/base/encoding.h"
#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

const fs::path Examples = fs::path(SDB_SOURCE_DIR) / "examples";

// The lines of a CR LF file, without their ends.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Index of the line that is `utf8` in Shift-JIS, or -1.
int lineIndex(const std::vector<std::string>& lines, const std::string& utf8) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == utf8ToSjis(utf8)) return static_cast<int>(i);
  }
  return -1;
}

const std::string demoSchedule = readFile(Examples / "schedule.dat");
const std::string demoHolidays = readFile(Examples / "holiday.dat");

// The demo table on 22 January 1992 from row 11 down:
//   11 ノー残業デー (weekly)  12 資源ごみの日  13 ジムで水泳  14 歯医者の予約を取る
//   15 読みたい本「坊っちゃん」  16 書道教室 (day 25)  17 月報の提出 (day 28)  18 家賃の振込 (day 1)
const std::string calligraphy = "0000/00/25 18:30 @趣味 書道教室";
const std::string monthlyReport = "0000/00/28 @仕事 月報の提出";
const std::string noOvertime = "0000/00/00 =3 ノー残業デー";

// The program in tmux on a copy of the demo files.
struct TmuxRun : TmuxSession {
  TmuxRun() : TmuxSession(DatedBinary, Examples, "") {}
  // Key names for send-keys, one after the other (each longer apart than the escape time).
  void keys(const std::vector<std::string>& names) const {
    for (const std::string& name : names) sendKeys(name, std::chrono::milliseconds(120));
  }
  void text(const std::string& utf8) const {
    sendKeys("-l " + shellQuoted(utf8), std::chrono::milliseconds(120));
  }
};

bool haveTools() { return haveCommand("tmux") && haveFixedDate(); }

std::vector<std::string> times(int n, const std::string& name) { return std::vector<std::string>(n, name); }

// Arrow keys to 書道教室, its start date one day on with ^D in the date editor, "テスト" typed in
// front of its text; then 月報の提出 deleted and pasted in front of ノー残業デー.
void editTheDemo(const TmuxRun& run) {
  run.keys(times(5, "Down"));
  run.keys({"Enter", "C-d", "Enter"});  // the date editor on column 0; Return moves on to column 1
  run.keys(times(6, "Right"));
  run.text("テスト");
  run.keys({"Enter"});  // stores the text, the cursor goes to column 0 of 月報の提出
  run.keys({"C-g"});
  run.keys(times(6, "Up"));
  run.keys({"C-j"});
}

// The demo schedule after editTheDemo, in Shift-JIS.
std::string editedDemo() {
  std::vector<std::string> lines = linesOf(demoSchedule);
  const int changed = lineIndex(lines, calligraphy);
  const int moved = lineIndex(lines, monthlyReport);
  if (changed < 0 || moved < 0) return std::string();
  lines[changed] = utf8ToSjis("0000/00/26 18:30 @趣味 テスト書道教室");
  const std::string report = lines[moved];
  lines.erase(lines.begin() + moved);
  const int before = lineIndex(lines, noOvertime);
  if (before < 0) return std::string();
  lines.insert(lines.begin() + before, report);
  return joinLines(lines);
}

TEST(WholeSession, EditsInTmuxAreSavedAsShiftJisAndTheTerminalIsRestored) {
  if (!haveTools()) GTEST_SKIP() << "tmux or libfaketime is not installed";
  ASSERT_FALSE(editedDemo().empty()) << "the demo schedule lacks the lines this test edits";
  TmuxRun run;
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();
  editTheDemo(run);
  ASSERT_TRUE(run.waitFor("テスト書道教室")) << run.screen();

  // The typed text stands in the text column, and the pasted record on the first row.
  std::vector<std::string> rows = run.lines();
  ASSERT_GE(rows.size(), 17u);
  EXPECT_NE(rows[10].find("月報の提出"), std::string::npos) << run.screen();
  EXPECT_NE(rows[11].find("ノー残業デー"), std::string::npos) << run.screen();
  EXPECT_NE(rows[16].find("テスト書道教室"), std::string::npos) << run.screen();
  EXPECT_NE(rows[16].find("26"), std::string::npos) << run.screen();

  run.keys({"Escape"});
  ASSERT_TRUE(run.waitFor("0:終了")) << run.screen();
  run.keys({"0", "Enter"});
  ASSERT_TRUE(run.waitFor("EXIT=")) << run.screen();
  const std::string after = run.screen();
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  EXPECT_EQ(terminalLeftProblems(after), "") << after;

  EXPECT_EQ(run.scratch.file("schedule.dat"), editedDemo());
  EXPECT_EQ(run.scratch.file("holiday.dat"), demoHolidays);
  EXPECT_FALSE(run.scratch.has("schedule.dat.save"));
}

TEST(HangUp, EditsOfASessionWhoseTerminalGoesAwayAreInTheSaveFile) {
  if (!haveTools()) GTEST_SKIP() << "tmux or libfaketime is not installed";
  TmuxRun run;
  ASSERT_TRUE(run.waitFor("1992")) << run.screen();
  editTheDemo(run);
  ASSERT_TRUE(run.waitFor("テスト書道教室")) << run.screen();
  run.tmux("kill-server");  // the terminal hangs up
  const fs::path save = run.scratch.dir / "schedule.dat.save";
  for (int i = 0; i < 100 && !fs::exists(save); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the writer finish
  EXPECT_EQ(run.scratch.file("schedule.dat.save"), editedDemo());
  EXPECT_EQ(run.scratch.file("schedule.dat"), demoSchedule);
  EXPECT_EQ(run.scratch.file("holiday.dat"), demoHolidays);
  EXPECT_FALSE(run.scratch.has("holiday.dat.save"));
}

TEST(HangUp, PipedKeysThatRunOutLeaveTheEditsInTheSaveFile) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir s("sdb-session-", Examples);  // a copy of the demo configuration and schedules
  // The same edits as key bytes: ^X five times, Return ^D Return on the date, ^D six times,
  // テスト in Shift-JIS and Return, ^G, ^E six times, ^J; then the input ends.
  std::string keys = std::string(5, '\x18') + "\r\x04\r" + std::string(6, '\x04') + utf8ToSjis("テスト") +
                     "\r" + "\x07" + std::string(6, '\x05') + "\n";
  writeFile(s.dir / "keys", keys);
  const std::string command = "cd " + shellQuoted(s.dir.string()) + " && " + AtFixedDate + "timeout 20 " +
                              shellQuoted(DatedBinary) + " <keys >out.txt 2>err.txt; echo $?";
  const int code = std::atoi(shell(command).c_str());
  EXPECT_NE(code, 0);
  EXPECT_NE(code, 124) << "the program hung at the end of its input";
  EXPECT_EQ(s.file("schedule.dat.save"), editedDemo());
  EXPECT_EQ(s.file("schedule.dat"), demoSchedule);
  EXPECT_FALSE(s.has("holiday.dat.save"));
  EXPECT_NE(s.file("err.txt").find("schedule.dat.save"), std::string::npos) << s.file("err.txt");
}

}  // namespace
