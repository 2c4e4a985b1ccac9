// Long random use of the whole program: seeded key sessions biased towards the program's keys,
// with the lists, the table rows and the heap strings checked before every key byte and the
// saved files checked against the records at the end. Also that the checker itself notices
// the faults it is there for.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "support/invariants.h"
#include "support/scenario.h"
#include "table/state.h"

namespace {

// Thrown by the checker's handler: leaves the program and runSession at the broken key.
struct BrokenInvariant {
  std::string what;
  size_t keysRead;
};

void throwBroken(const std::string& what, size_t keysRead) { throw BrokenInvariant{what, keysRead}; }

// Random keys with the weights of real use: moves and cell edits most, then the record
// commands, text of every kind, and now and then ESC into the menu and a menu choice.
class KeyGenerator {
 public:
  explicit KeyGenerator(uint32_t seed) : random_(seed) {}

  std::string session() {
    std::string keys;
    const int count = pick(20, 400);
    for (int i = 0; i < count; ++i) keys += key();
    return keys;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  template <typename T>
  const T& oneOf(const std::vector<T>& choices) {
    return choices[static_cast<size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
  }

  std::string key() {
    using Keys::ctrl;
    static const std::vector<std::string> moves = {Keys::up,     Keys::down,     Keys::left,    Keys::right,
                                                   Keys::pageUp, Keys::pageDown, ctrl('E'),     ctrl('X'),
                                                   ctrl('S'),    ctrl('D'),      ctrl('R'),     ctrl('C'),
                                                   Keys::tab,    ctrl('U'),      Keys::backTab, Keys::home};
    static const std::vector<std::string> commands = {
        ctrl('N'),   ctrl('G'),   ctrl('Y'),       ctrl('J'),       ctrl('L'),       ctrl('V'),
        ctrl('B'),   ctrl('A'),   ctrl('F'),       Keys::insert,    Keys::del,       Keys::end,
        Keys::enter, Keys::enter, Keys::backspace, ctrl('Q') + "s", ctrl('Q') + "d", std::string("\0D", 2)};
    static const std::vector<std::string> texts = {
        "0",        "1",          "2",          "5",           "9",        "12",       "/",
        ":",        "-",          " ",          " ",           "a",        "Z",        "m",
        "!",        "@",          "=",          "?",           "~",        "_",        "'",
        "\"",       ",",          "\xb1",       "\xdd",        sjis("あ"), sjis("漢"), sjis("予"),
        sjis("　"), sjis("会議"), "1992/01/25", "10:30-11:00", "=3",       "@work"};
    static const std::vector<std::string> menu = {"0", "1", "2", "3", "1\r", "2\r", "3\r", "\r"};
    const int kind = pick(0, 99);
    if (kind < 35) return oneOf(moves);
    if (kind < 55) return oneOf(commands);
    if (kind < 88) return oneOf(texts);
    if (kind < 94) return Keys::esc;
    if (kind < 98) return Keys::esc + oneOf(menu);
    // A byte of any value: lead bytes with odd trail bytes, controls the loops ignore.
    return std::string(1, static_cast<char>(pick(0, 255)));
  }

  std::mt19937 random_;
};

TEST(RandomSessions, KeepEveryInvariantAndSaveWhatTheyHold) {
  constexpr int Sessions = 400;
  int quitNormally = 0;
  int savedAChange = 0;
  for (int seed = 1; seed <= Sessions; ++seed) {
    KeyGenerator generator(static_cast<uint32_t>(seed));
    const std::string keys = generator.session() + quittingKeys();
    SessionResult result;
    try {
      result = runCheckedSession(keys, throwBroken);
    } catch (const BrokenInvariant& broken) {
      ADD_FAILURE() << "seed " << seed << ": " << broken.what << " after " << broken.keysRead << " key bytes";
      continue;
    }
    const std::string mismatch = savedFilesMismatch(result, sessionFixtures());
    EXPECT_EQ(mismatch, "") << "seed " << seed << ", " << result.keysRead << " key bytes read\n"
                            << result.messages;
    if (result.exitCode == 0 && !result.keysRanOut) ++quitNormally;
    for (const FileSlot& slot : fileSlots) {
      if (slot.modified) {
        ++savedAChange;
        break;
      }
    }
  }
  // The sessions must really reach the saving and really change files, or they test little.
  EXPECT_GE(quitNormally, Sessions * 9 / 10);
  EXPECT_GE(savedAChange, Sessions / 2);
}

// A short session whose state the cases below then break one way each.
void runShortSession() {
  using Keys::ctrl;
  // Delete the first record, so that deletedList holds one, and leave through the menu.
  SessionResult result = runCheckedSession(ctrl('G') + quittingKeys(), throwBroken);
  ASSERT_EQ(result.exitCode, 0);
  ASSERT_NE(masterList.first, nullptr);
  ASSERT_NE(viewList.first, nullptr);
  ASSERT_NE(deletedList.first, nullptr);
  ASSERT_EQ(brokenInvariant(), "");
}

TEST(InvariantChecker, ReportsEachKindOfBrokenState) {
  const struct {
    const char* name;
    void (*breakIt)();
    const char* report;
  } cases[] = {
      {"a cycle", [] { masterList.last->next = masterList.first; }, "masterList: last.next"},
      {"a lost last", [] { viewList.last = viewList.first->next; }, "viewList: last"},
      {"one end nil", [] { deletedList.last = nullptr; }, "deletedList: first and last"},
      {"a wrong prev", [] { masterList.first->next->prev = nullptr; }, "masterList: a node whose prev"},
      {"a record twice", [] { viewList.first->next->record = viewList.first->record; },
       "viewList: a record in two"},
      {"a wrong owner", [] { recordOf(masterList.first)->inMaster = false; },
       "masterList: a record whose owner"},
      {"a deleted record taken for a master one", [] { deletedList.first->record->inMaster = true; },
       "deletedList: a record that says it is in masterList"},
      {"a view record not in masterList", [] { viewList.first->record = deletedList.first->record; },
       "viewList: a record that is not"},
      {"a deleted record still shown", [] { deletedList.first->record = viewList.first->record; },
       "deletedList: a record that is also"},
      {"a row skips a node", [] { rowNodes[tableTop + 1] = rowNodes[tableTop + 1]->next; }, "table: row 12"},
      {"a record below the empty row", [] { rowNodes[tableTop + tableSpan] = viewList.first; }, "table: row"},
      {"the cursor below the table", [] { cursorRow = static_cast<int16_t>(tableTop + tableSpan + 1); },
       "table: cursorRow"},
      {"a text shorter than its block", [] { recordOf(masterList.first)->text[0] = '\0'; },
       "masterList: a record: text: text of 0 bytes"},
      {"a record of an unnamed slot", [] { recordOf(masterList.first)->slot = 4; },
       "masterList: a record: slot 4 has no file"},
      {"lineBuffer without its end", [] { std::memset(lineBuffer, 'x', sizeof lineBuffer); },
       "lineBuffer has no NUL"},
  };
  for (const auto& c : cases) {
    runShortSession();
    c.breakIt();
    EXPECT_NE(brokenInvariant().find(c.report), std::string::npos) << c.name << ": " << brokenInvariant();
  }
}

TEST(InvariantChecker, ReportsSavedFilesThatDoNotHoldTheRecords) {
  using Keys::ctrl;
  // The text of the first record gets an x in front; the slot of that record is saved.
  const std::string keys = std::string(7, '\t') + "x" + Keys::enter + quittingKeys();
  SessionResult result = runCheckedSession(keys, throwBroken);
  ASSERT_EQ(savedFilesMismatch(result, sessionFixtures()), "");
  ASSERT_TRUE(fileSlots[2].modified || fileSlots[1].modified);
  const std::string saved = fileSlots[1].modified ? "A.SDB" : "B.SDB";

  SessionResult lostLine = result;
  std::string& bytes = lostLine.files[saved];
  bytes.erase(0, bytes.find('\n') + 1);
  EXPECT_NE(savedFilesMismatch(lostLine, sessionFixtures()).find(saved + " differs"), std::string::npos);

  SessionResult unexpected = result;
  unexpected.files["STRAY.SDB"] = "";
  EXPECT_NE(savedFilesMismatch(unexpected, sessionFixtures()).find("unexpected file STRAY.SDB"),
            std::string::npos);

  SessionResult fatal = result;
  fatal.exitCode = 204;
  EXPECT_NE(savedFilesMismatch(fatal, sessionFixtures()).find("code 204"), std::string::npos);
}

}  // namespace
