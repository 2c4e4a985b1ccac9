// The memory-use line through a session that fills the heap: every figure it shows is the
// counted heap (a 72-byte record and a 24-byte node a list for each entry, each text with its
// closing 0), whatever the entries take in memory, up to the heap overflow at the key where the
// counted heap runs out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/program.h"
#include "support/session.h"

namespace {

constexpr int64_t RecordBytes = 72;
constexpr int64_t NodeBytes = 24;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The figures of the memory-use lines in a console stream, in order: a number right-aligned in
// 10 columns, two blanks and a share "dd.dd%".
std::vector<int64_t> memoryFigures(const std::string& console) {
  std::vector<int64_t> figures;
  for (size_t p = console.find('%'); p != std::string::npos; p = console.find('%', p + 1)) {
    if (p < 17) continue;
    const std::string share = console.substr(p - 7, 7);
    if (share.substr(0, 2) != "  " || !isDigit(share[2]) || !isDigit(share[3]) || share[4] != '.' ||
        !isDigit(share[5]) || !isDigit(share[6]))
      continue;
    const std::string number = console.substr(p - 17, 10);
    const size_t first = number.find_first_not_of(' ');
    if (first == std::string::npos || number.find_first_not_of("0123456789", first) != std::string::npos)
      continue;
    figures.push_back(std::stoll(number.substr(first)));
  }
  return figures;
}

// One entry of the file: its line and what its texts count.
struct Entry {
  std::string line;
  int64_t textBytes;  // category, option and text, each with its 0
};

// Entries of the start-up window (1992/01/22 on) with texts of many lengths, some without a
// category or an option.
std::vector<Entry> entries(int count) {
  std::vector<Entry> out;
  for (int i = 0; i < count; ++i) {
    const std::string category = i % 4 == 0 ? "" : std::string(1 + i % 9, 'c');
    const std::string option = i % 3 == 0 ? "" : "?" + std::string(i % 5, 'o');
    const std::string text = "entry " + std::string(i % 37, 'x');
    std::string line = "1992/01/" + std::to_string(22 + i % 8) + " ";
    if (!category.empty()) line += "@" + category + " ";
    if (!option.empty()) line += option + " ";
    out.push_back(Entry{line + text + "\r\n",
                        static_cast<int64_t>(category.size() + 1 + option.size() + 1 + text.size() + 1)});
  }
  return out;
}

// A session on a.dat that shows the memory-use line (^B) and then inserts new entries (^N),
// each one an entry of no texts in the file and the view, until the keys or the heap run out.
SessionResult insertingSession(const std::string& file, int inserts, int64_t budget) {
  SessionSpec setup;
  setup.files["SDB.ENV"] = "a.dat\r\n*\r\n";
  setup.files["a.dat"] = file;
  setup.keys = "\x02" + std::string(static_cast<size_t>(inserts), '\x0e');
  setup.heapBudget = budget;
  return runSession(setup, programMain);
}

TEST(MemoryFigures, EveryFigureIsTheCountedHeapUpToTheOverflow) {
  // What the program itself holds with an empty file.
  const SessionResult empty = insertingSession("", 1, DefaultHeapBudget);
  const std::vector<int64_t> emptyFigures = memoryFigures(empty.console);
  ASSERT_FALSE(emptyFigures.empty()) << "no memory-use line";
  const int64_t own = emptyFigures.front();

  const std::vector<Entry> loaded = entries(300);
  std::string file;
  int64_t counted = own;
  for (const Entry& e : loaded) {
    file += e.line;
    counted += RecordBytes + NodeBytes + e.textBytes + NodeBytes;  // and its node in the view
  }
  const int64_t perInsert = RecordBytes + NodeBytes + NodeBytes;
  for (int64_t room : {int64_t{0}, perInsert - 1, 25 * perInsert, 25 * perInsert + perInsert - 1}) {
    SCOPED_TRACE(room);
    const int64_t budget = counted + room;
    const SessionResult run = insertingSession(file, 40, budget);
    const std::vector<int64_t> figures = memoryFigures(run.console);
    ASSERT_FALSE(figures.empty()) << run.messages;
    EXPECT_EQ(figures.front(), counted);
    // Each insert that fits adds its record and two nodes; the next one overflows.
    const int64_t fits = room / perInsert;
    EXPECT_EQ(figures.back(), counted + fits * perInsert);
    for (size_t i = 1; i < figures.size(); ++i) {
      const int64_t step = figures[i] - figures[i - 1];
      EXPECT_TRUE(step == 0 || step == perInsert)
          << "figure " << i << ": " << figures[i - 1] << " to " << figures[i];
    }
    EXPECT_EQ(run.exitCode, 203) << run.messages;
    EXPECT_NE(run.messages.find("heap overflow (error 203)"), std::string::npos) << run.messages;
  }
}

}  // namespace
