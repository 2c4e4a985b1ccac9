// The search that builds viewList: its filters, its order, its messages and its nodes.
#include "select/search.h"

#include "select_fixture.h"

namespace {

class SearchTest : public SelectTest {};

struct CategoryCase {
  const char* key;       // UTF-8
  const char* category;  // UTF-8; nullptr = absent
  bool matches;
};

// A space in the key stands for exactly one byte, which must be present, and other bytes must be
// equal; the category may run on past the key. Matching counts Shift-JIS bytes, not characters, so
// two spaces are needed to pass over 会 and reach 議.
TEST_F(SearchTest, CategoryKeyIsAPatternForTheStart) {
  const CategoryCase cases[] = {
      {"AB", "AB", true},     {"AB", "ABC", true},   {"AB", "A", false},     {"AB", "XAB", false},
      {"AB", nullptr, false}, {"AB", "", false},     {"AB", "ab", false},    {"A B", "AXB", true},
      {"A B", "AXBY", true},  {"A B", "AB", false},  {"A B", "AXC", false},  {"   ", "XYZ", true},
      {"   ", "XYZW", true},  {"   ", "XY", false},  {" ", "", false},       {"会", "会議", true},
      {"会", "会食", true},   {"会", "議会", false}, {"  議", "会議", true}, {" 議", "会議", false},
  };
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key '" << c.key << "' category '"
                                    << (c.category ? c.category : "(nil)") << "'");
    setKey(categoryKey, c.key);
    ScheduleRecord* record = makeRecord({.category = c.category});
    EXPECT_EQ(categoryMatches(record), c.matches);
  }
}

// Every filter applies; with both keys empty only the windows decide.
TEST_F(SearchTest, FiltersSelectInMasterOrder) {
  ScheduleRecord* meeting = addToMaster({.start = date(1992, 1, 30), .category = "WORK", .text = "定例会議"});
  ScheduleRecord* lunch = addToMaster({.start = date(1992, 1, 23), .category = "WORK", .text = "会食"});
  ScheduleRecord* old = addToMaster({.start = date(1991, 6, 1), .category = "WORK", .text = "会議"});
  // A day-only 25 resolves to 1992/01/25, inside the window, so this recurring entry passes.
  ScheduleRecord* home = addToMaster({.start = 25, .category = "HOME", .text = "会議の準備"});
  ScheduleRecord* weeklyMon = addToMaster({.start = 0, .weekday = 1, .text = "朝会議"});
  ScheduleRecord* weeklyThu = addToMaster({.start = 0, .weekday = 4});
  ScheduleRecord* noText = addToMaster({.start = date(1992, 1, 24), .category = "WORK"});
  // It lies before the window like the 1991/06/01 entry, but being marked it is still selected.
  ScheduleRecord* overdue = addToMaster({.start = date(1991, 12, 1), .marked = true, .text = "会議"});

  runSearch();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{meeting, lunch, home, weeklyThu, noText, overdue}));

  setKey(categoryKey, "WO");
  runSearch();
  // Entries without a category fail a non-empty category key, which drops weeklyThu and overdue.
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{meeting, lunch, noText}));

  setKey(textKey, "会議");
  runSearch();
  // Both keys must now match. The text key is found anywhere in the text, here at the end of 定例会議.
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{meeting}));

  // A zero first byte empties the key, so only the text key still filters.
  categoryKey[0] = 0;
  runSearch();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{meeting, home, overdue}));

  // The open window takes in the old entry and switches the weekday window off.
  dateWindow = DateWindow{0, 0};
  runSearch();
  EXPECT_EQ(view(), (std::vector<ScheduleRecord*>{meeting, old, home, weeklyMon, overdue}));
}

// An open end on either side of the date window switches the weekday window off; with both
// ends closed it applies.
TEST_F(SearchTest, AnOpenDateWindowEndSwitchesTheWeekdayWindowOff) {
  ScheduleRecord* weeklyMon = addToMaster({.start = 0, .weekday = 1});
  ScheduleRecord* weeklyThu = addToMaster({.start = 0, .weekday = 4});
  weekdayWindow = WeekdayWindow{3, 5};
  const struct {
    DateWindow window;
    std::vector<ScheduleRecord*> expected;
  } cases[] = {
      {{baseDate, baseDate + 10}, {weeklyThu}},
      {{baseDate, 0}, {weeklyMon, weeklyThu}},
      {{0, baseDate + 10}, {weeklyMon, weeklyThu}},
      {{0, 0}, {weeklyMon, weeklyThu}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "date window " << c.window.from << ".." << c.window.to);
    dateWindow = c.window;
    runSearch();
    EXPECT_EQ(view(), c.expected);
  }
}

TEST_F(SearchTest, OldViewNodesAreReleasedAndRecordsKept) {
  for (int i = 0; i < 20; i++) addToMaster({.start = date(1992, 1, 22) + i % 15});
  runSearch();
  const size_t selected = view().size();
  const int64_t used = heapUsedBytes();
  EXPECT_EQ(selected, 16u);
  for (int round = 0; round < 3; round++) runSearch();
  EXPECT_EQ(heapUsedBytes(), used);
  EXPECT_EQ(view().size(), selected);
  EXPECT_EQ(viewCursor, viewList.last);

  // A search that selects nothing leaves an empty list and frees every view node.
  setKey(textKey, "nothing");
  runSearch();
  EXPECT_EQ(viewList.first, nullptr);
  EXPECT_EQ(viewList.last, nullptr);
  EXPECT_EQ(heapUsedBytes(), used - static_cast<int64_t>(selected * CountedNodeSize));
  for (MasterNode* node = masterList.first; node != nullptr; node = node->next)
    EXPECT_NE(recordOf(node), nullptr);
}

// The conditions are drawn, the message shown, then erased; also over an empty masterList.
TEST_F(SearchTest, ShowsConditionsAndTheProgressMessage) {
  // Text already standing at the message's place must be gone at the end too.
  sink.screen.feed("\x1b[1;55HMEMORY LINE");
  runSearch();
  EXPECT_EQ(viewList.first, nullptr);
  const std::string& bytes = sink.bytes;
  const size_t conditions = bytes.find("\x8c\x9f\x8d\xf5\x8f\xf0\x8c\x8f");  // 検索条件
  const size_t message = bytes.find("\x1b[1;55HNow serching.");
  ASSERT_NE(conditions, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(conditions, message);
  // The position sequence is 7 bytes and the message 13, so offset 20 is just past them; the erase
  // must be the last output.
  EXPECT_EQ(bytes.substr(message + 20), "\x1b[1;55H\x1b[0K");
  EXPECT_EQ(sink.screen.rowText(1), "");
  // 54 blanks put the heading at column 55, directly below the message's place.
  EXPECT_EQ(sink.screen.rowText(2), std::string(54, ' ') + "検索条件");
}

}  // namespace
