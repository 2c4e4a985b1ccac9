// Bad input of every kind the program reads: schedule files that are binary, have very long
// lines, an end mark in the middle, broken Shift-JIS, or are no readable file at all;
// configuration files with missing sections; switch values far outside 32 bits; a file too
// big for the heap. The program keeps working or ends with its documented error, and never
// loses or changes a file it did not fully understand.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "file_set_run.h"
#include "host/base/heap.h"
#include "host/base/paths.h"
#include "shell/config.h"
#include "shell/file_set.h"
#include "shell/program.h"
#include "support/other_user.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

const std::string Esc = "\x1b";

// The records of masterList after loading.
struct Loaded {
  std::vector<std::string> texts;  // text of every record, in list order
  bool boundsKept = true;          // every text shorter than the line buffer, no CR, LF or 0
};

// Takes the texts of masterList into loaded.
void takeLoaded(Loaded& loaded) {
  for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    const std::string text = recordOf(node)->text != nullptr ? recordOf(node)->text.get() : "";
    if (text.size() >= LineBufferSize || text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      loaded.boundsKept = false;
    }
    loaded.texts.push_back(text);
  }
}

// Loads slot 1 from the file `name` in a directory holding files, runs edit, then saves as the
// program does at exit.
SessionResult loadAndSave(const Files& files, const std::string& name, Loaded* loaded = nullptr,
                          const std::function<void()>& edit = {}, int64_t heapBudget = DefaultHeapBudget) {
  return runFileSet(
      files, {"", name},
      [&] {
        if (loaded != nullptr) takeLoaded(*loaded);
        if (edit) edit();
      },
      heapBudget);
}

// Marks slot 1 changed, so that saving rewrites its file.
void touchSlot() { fileSlots[1].modified = true; }

// Loads, saves with the slot marked changed, and returns the file as written.
std::string rewritten(const std::string& bytes) {
  SessionResult run = loadAndSave({{"s.dat", bytes}}, "s.dat", nullptr, touchSlot);
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  return run.file("s.dat");
}

// Bytes of a deterministic pseudo-random file with no end mark (0x1A) in it and a line end
// at least every 900 bytes (longer lines are the subject of their own test).
std::string binaryBytes(size_t count) {
  std::string bytes;
  uint32_t state = 12345;
  size_t lineStart = 0;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    char b = static_cast<char>(state >> 16);
    if (bytes.size() - lineStart >= 900) b = '\n';
    if (b == '\n') lineStart = bytes.size() + 1;
    if (b != '\x1a') bytes += b;
  }
  return bytes;
}

TEST(BadScheduleFile, LinesAreSplitAtTheLineBufferAndEndAtTheEndMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<size_t> lengths;  // text length of every record
  };
  const Case cases[] = {
      // 1023 bytes fill the buffer; the line end is then read as an empty line of its own.
      {"1023", std::string(1023, 'a') + "\r\n", {1023, 0}},
      {"1024", std::string(1024, 'a') + "\r\n", {1023, 1}},
      {"5000", std::string(5000, 'a') + "\r\n", {1023, 1023, 1023, 1023, 908}},
      {"end mark", "one\r\ntw\x1ao\r\nthree\r\n", {3, 2}},
      {"end mark first",
       "\x1a"
       "one\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded;
    SessionResult run = loadAndSave({{"s.dat", c.bytes}}, "s.dat", &loaded);
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    std::vector<size_t> lengths;
    for (const std::string& text : loaded.texts) lengths.push_back(text.size());
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(run.file("s.dat"), c.bytes) << "an unchanged slot is never written";
  }
}

TEST(BadScheduleFile, ASavedFileReadsBackToItselfAndKeepsEveryTextByte) {
  // Broken Shift-JIS passes through as bytes: a lone lead byte ending a line or the file,
  // trail bytes that pair with nothing, and bytes no character uses.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"lead byte ending a line", "5 x\x82\r\n6 y\r\n", {"x\x82", "y"}},
      {"lead byte ending the file", "5 x\r\n6 y\x82", {"x", "y\x82"}},
      {"lead byte alone", "\x82", {"\x82"}},
      {"invalid trail bytes",
       "5 \x82\x20\x81\x7f\xfc\xff\x80\xa0 x\r\n",
       {"\x82\x20\x81\x7f\xfc\xff\x80\xa0 x"}},
      {"tabs and controls", "5 \t\x01\x1b[2J\x07 x\r\n", {"\t\x01\x1b[2J\x07 x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = rewritten(c.bytes);
    Loaded loaded;
    SessionResult again = loadAndSave({{"s.dat", once}}, "s.dat", &loaded, touchSlot);
    ASSERT_EQ(again.exitCode, 0) << again.messages;
    EXPECT_EQ(loaded.texts, c.texts);
    EXPECT_EQ(again.file("s.dat"), once);
  }
}

TEST(BadScheduleFile, ABinaryFileLoadsWithinBoundsAndSettlesAfterOneSave) {
  const std::string bytes = binaryBytes(64 * 1024);
  Loaded loaded;
  SessionResult run = loadAndSave({{"s.dat", bytes}}, "s.dat", &loaded);
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_TRUE(loaded.boundsKept);
  EXPECT_GT(loaded.texts.size(), 100u);  // about one line per 256 bytes
  EXPECT_EQ(run.file("s.dat"), bytes);

  // Written once, the file is in the written form: loading and saving it again changes nothing.
  const std::string once = rewritten(bytes);
  EXPECT_FALSE(once.empty());
  EXPECT_TRUE(rewritten(once) == once);
}

TEST(BadScheduleFile, ALineNearTheBufferSizeIsWrittenSoThatItLoadsBackAsOneEntry) {
  // The full written form spells out the date: a loaded line of 1020 bytes would come out 1031
  // bytes long and be split by the next load. Such a line is written in the short forms that
  // read back the same (here: no date at all), and stays one entry over any number of saves.
  const std::string once = rewritten(std::string(1020, 'x') + "\r\n");
  EXPECT_EQ(once, std::string(1020, 'x') + "\r\n");
  Loaded loaded;
  SessionResult again = loadAndSave({{"s.dat", once}}, "s.dat", &loaded);
  ASSERT_EQ(again.exitCode, 0) << again.messages;
  EXPECT_EQ(loaded.texts, (std::vector<std::string>{std::string(1020, 'x')}));
  EXPECT_EQ(rewritten(once), once);
}

TEST(BadScheduleFile, TheWholeProgramShowsBrokenTextsAndQuitsNormally) {
  // Texts that end in half a character, hold escape bytes or fill a line: drawn in the table,
  // searched and saved without a fault.
  SessionSpec setup;
  setup.files["SDB.ENV"] = "a.dat\r\n*\r\n";
  setup.files["a.dat"] = "22 x\x82\r\n22 \x1b[2J\x1b[>3h\x07\r\n22 \x82\r\n22 " + std::string(1020, '\x88') +
                         "\r\n" + binaryBytes(4000);
  setup.keys = "\x18\x18\x04\x04\x04\x04\x04\x04\x04\x06\x01" + Esc + Esc;  // down, right, months, quit
  SessionResult run = runSession(setup, programMain);
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_GE(run.screen.cursorRow(), 1);
  EXPECT_LE(run.screen.cursorRow(), run.screen.rows());
  EXPECT_EQ(run.file("a.dat"), setup.files["a.dat"]);
}

TEST(BadScheduleFile, ADirectoryIsNoFileAndIsNeverReplaced) {
  SessionSpec setup;
  setup.files["dir.dat/inside"] = "kept\r\n";
  SessionResult run = runSession(setup, [] {
    resetShellState();
    resetDataState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    newRecordDate = baseDate;
    currentSlot = 1;
    fileSlots[1].name = currentDirectory() + "/dir.dat";
    loadAllSlots();
    EXPECT_EQ(masterList.first, nullptr);
    addEntry("new");
    saveChangedSlots();
  });
  // The slot's name is there but is no readable file: it is left alone and the run's entries
  // go beside it.
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.files, (Files{{"dir.dat/inside", "kept\r\n"}, {"dir.dat.save", "1992/01/22 ! new\r\n"}}))
      << "no temporary file is left";
}

TEST(BadScheduleFile, AFileTheUserMayNotReadIsNeverLoadedOrReplaced) {
  if (rerunAsUnprivilegedUser()) return;  // the superuser reads every file
  // No permissions at all, or write-only: the file is there but cannot be read, so nothing
  // is loaded, it is left as it is, and the run's entries go beside it.
  for (fs::perms mode : {fs::perms::none, fs::perms::owner_write}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << static_cast<int>(mode));
    SessionSpec setup;
    setup.files["locked.dat"] = "secret\r\n";
    SessionResult run = runSession(setup, [mode] {
      resetShellState();
      resetDataState();
      baseDate = encodeDate(DateParts{1992, 1, 22});
      newRecordDate = baseDate;
      currentSlot = 1;
      const std::string file = currentDirectory() + "/locked.dat";
      fs::permissions(file, mode);
      fileSlots[1].name = file;
      loadAllSlots();
      EXPECT_EQ(masterList.first, nullptr);
      addEntry("new");
      saveChangedSlots();
      // The recovery file is no wider than the file: both made readable for the check.
      for (const std::string& name : {file, file + ".save"}) {
        std::error_code missing;  // no recovery file is a failure the check below reports
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write, missing);
      }
    });
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(run.files, (Files{{"locked.dat", "secret\r\n"}, {"locked.dat.save", "1992/01/22 ! new\r\n"}}))
        << run.messages;
  }
}

TEST(BadScheduleFile, AReadErrorIsTheFatalEndAndNothingIsSaved) {
  // /proc/self/mem opens, but reading at its start fails (the process has nothing mapped there).
  SessionSpec setup;
  setup.files["other.dat"] = "22 kept\r\n";
  SessionResult run = runSession(setup, [] {
    resetShellState();
    resetDataState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    fileSlots[1].name = currentDirectory() + "/other.dat";
    fileSlots[2].name = "/proc/self/mem";
    loadAllSlots();
    fileSlots[1].modified = true;
    saveChangedSlots();
  });
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_NE(run.messages.find("/proc/self/mem"), std::string::npos) << run.messages;
  EXPECT_EQ(run.files, (Files{{"other.dat", "22 kept\r\n"}}));
}

TEST(BadScheduleFile, AFileTooBigForTheHeapIsLoadedInPartAndNeverRewritten) {
  std::string big;
  big.reserve(20 * 1000 * 1000);
  for (int i = 0; i < 1000 * 1000; ++i) big += "0000/00/25 line " + std::to_string(i) + "\r\n";
  size_t loaded = 0;
  int64_t freeAfterLoad = 0;
  SessionResult run = loadAndSave(
      {{"big.dat", big}}, "big.dat", nullptr,
      [&] {
        for (MasterNode* node = masterList.first; node != nullptr; node = node->next) ++loaded;
        freeAfterLoad = heapFreeBytes();
        touchSlot();
      },
      4 * 1024 * 1024);
  ASSERT_EQ(run.exitCode, 0) << "the loader stops before the heap runs out: " << run.messages;
  EXPECT_GT(loaded, 1000u);
  EXPECT_LT(loaded, 1000u * 1000u);
  EXPECT_LE(freeAfterLoad, 500);
  EXPECT_TRUE(run.file("big.dat") == big) << "a partly loaded file is left as it was";
  EXPECT_NE(run.messages.find("big.dat was not saved"), std::string::npos) << run.messages;
}

TEST(BadScheduleFile, AHeapTooSmallForTheProgramEndsWithTheHeapOverflowOrWorks) {
  for (int64_t budget : {0, 64, 600, 2000, 20000}) {
    SCOPED_TRACE(budget);
    SessionSpec setup;
    setup.files["SDB.ENV"] = "a.dat\r\n*\r\n";
    setup.files["a.dat"] = "22 one\r\n23 two\r\n24 three\r\n";
    setup.keys =
        "\x0e"
        "abc\r" +
        Esc + Esc;  // a new record with a text, then quit
    setup.heapBudget = budget;
    SessionResult run = runSession(setup, programMain);
    // A file loaded only in part ends the run with its own code after the normal exit.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == PartlyLoadedExit || run.exitCode == 203)
        << run.exitCode << " " << run.messages;
    if (run.exitCode == 203) {
      EXPECT_EQ(run.file("a.dat"), setup.files["a.dat"]) << "a fatal end saves nothing";
    }
  }
}

// Runs the configuration reader on an SDB.ENV and arguments, as start-up does.
SessionResult configure(const std::string& env, const std::vector<std::string>& arguments = {}) {
  SessionSpec setup;
  setup.files["SDB.ENV"] = env;
  setup.arguments = arguments;
  return runSession(setup, [] {
    resetShellState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    dateWindow = DateWindow{baseDate, baseDate + 10};
    weekdayWindow = WeekdayWindow{3, 5};
    readConfiguration();
  });
}

TEST(BadConfiguration, MissingSectionsEndTheReadingWhereTheFileEnds) {
  struct Case {
    const char* name;
    std::string env;
    int firstCalendar, firstScreen, firstSpare, firstColumn;
  };
  const Case cases[] = {
      {"empty", "", 7, 7, 7, 1},
      {"only names", "a.dat\r\nb.dat", 7, 7, 7, 1},
      {"no line end", "*\r\n*\r\n*\r\n*\r\n5", 5, 7, 7, 1},
      {"only stars", std::string("*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n"), 0, 0, 0, 0},
      {"stars and more stars",
       [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "*\r\n";
         return s;
       }(),
       0, 0, 0, 0},
      {"only comments", ";\r\n;x\r\n\r\n", 7, 7, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionResult run = configure(c.env);
    EXPECT_FALSE(run.programEnded) << run.output;
    EXPECT_EQ(calendarAttributes[MonthTitleAttribute], c.firstCalendar);
    EXPECT_EQ(screenAttributes[HeaderAttribute], c.firstScreen);
    EXPECT_EQ(spareAttributes[1], c.firstSpare);
    EXPECT_EQ(columnStarts[0], c.firstColumn);
    EXPECT_EQ(columnStarts[8], 81);
    EXPECT_GE(currentSlot, 1);
    EXPECT_LE(currentSlot, 5);
  }
}

TEST(BadConfiguration, SwitchValuesFarOutside32BitsReadAsZero) {
  const DayNumber today = encodeDate(DateParts{1992, 1, 22});
  struct Case {
    std::string argument;
    DayNumber base, windowTo;
    int weekdayTo;
  };
  const Case cases[] = {
      {"-D99999999999", today, today, 5},
      {"-D4294967296", today, today, 5},
      {"-D2147483648", today, today, 5},
      {"-W-99999999999", today, today + 10, 3},
      {"-.18446744073709551616", today, today + 10, 5},
      {"-.-2147483649", today, today + 10, 5},
      {"-D$FFFFFFFFF", today, today, 5},
      // The largest values that are numbers wrap around, they do not overflow.
      {"-D2147483647", today, static_cast<DayNumber>(static_cast<uint32_t>(today) + 2147483647u), 5},
      {"-W2147483647", today, today + 10, -2147483646 % 7},  // 3 + 2147483647 wraps to -2147483646
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    SessionResult run = configure("*\r\n*\r\n*\r\n*\r\n", {c.argument});
    ASSERT_FALSE(run.programEnded) << run.output;
    EXPECT_EQ(baseDate, c.base);
    EXPECT_EQ(dateWindow.to, c.windowTo);
    EXPECT_EQ(weekdayWindow.to, c.weekdayTo);
  }
}

TEST(BadConfiguration, TheWholeProgramRunsWithExtremeSwitchesAndColumns) {
  // Every one of these reaches the calendar, the search and the table with values no user
  // would choose: the program draws, moves the cursor over the cells and quits normally.
  struct Case {
    const char* name;
    std::string env;
    std::vector<std::string> arguments;
  };
  const std::string stars = "*\r\n*\r\n*\r\n*\r\n";
  const Case cases[] = {
      {"base date at the top", stars, {"-.2147483647"}},
      {"base date at the bottom", stars, {"-.-2147483648"}},
      {"base date before the first day", stars, {"-.-800000"}},
      {"widest date window", stars, {"-D2147483647"}},
      {"negative windows", stars, {"-D-2147483648", "-W-2147483648"}},
      {"only stars", "*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n", {}},
      {"columns out of order",
       stars + "*\r\n*\r\n*\r\n200\r\n0\r\n65535\r\n81\r\n-5\r\n$7FFF\r\n3\r\n1\r\n",
       {}},
      {"all columns at one place",
       stars + "*\r\n*\r\n*\r\n40\r\n40\r\n40\r\n40\r\n40\r\n40\r\n40\r\n40\r\n",
       {}},
      {"attributes out of range", stars + "65535\r\n$8000\r\n*\r\n$FFFF\r\n32767\r\n*\r\n*\r\n*\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionSpec setup;
    setup.files["SDB.ENV"] = c.env;
    setup.files["SKED.DAT"] = "22 today\r\n1992/1/23-1992/2/1 10:00-11:00 =4 ! @c ?o long\r\n=3 weekly\r\n";
    setup.arguments = c.arguments;
    // Cells to the right and back, page moves, a month each way, then quit.
    setup.keys =
        "\x04\x04\x04\x04\x04\x04\x04\x04\x04\x13\x13\x13\x13\x13\x13\x13\x13\x13\x18\x18\x03\x12\x06\x01" +
        Esc + Esc;
    SessionResult run = runSession(setup, programMain);
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_FALSE(run.keysRanOut);
    EXPECT_GE(run.screen.cursorColumn(), 1);
    EXPECT_LE(run.screen.cursorColumn(), 80);
    EXPECT_EQ(run.file("SKED.DAT"), setup.files["SKED.DAT"]) << "nothing was edited";
  }
}

}  // namespace
