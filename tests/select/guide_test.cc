// The guide panel primitives and the conditions display, read back from the screen model.
#include "select/guide.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/run_state.h"
#include "host/base/encoding.h"
#include "host/terminal/console_out.h"
#include "host/terminal/screen_model.h"
#include "select/state.h"

namespace {

struct ScreenSink : ConsoleSink {
  ScreenModel screen;
  void send(const char* data, size_t count) override { screen.feed(data, count); }
};

constexpr ScreenAttribute NormalValue = 0x42;    // underline, colour 2
constexpr ScreenAttribute SelectedValue = 0x15;  // reverse, colour 5

class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetShellState();
    resetSelectState();
    resetConsoleOutput();
    installFastConsole();
    setConsoleSink(&sink);
    screenAttributes[ConditionAttribute] = NormalValue;
    screenAttributes[SelectedConditionAttribute] = SelectedValue;
    dateWindow = DateWindow{encodeDate({1992, 1, 22}), encodeDate({1992, 2, 1})};
    // The attribute a cell gets after the plain reset.
    ScreenModel fresh;
    fresh.feed(attributeSequence(-1));
    resetAttribute = fresh.currentAttribute();
  }

  void TearDown() override {
    setConsoleSink(nullptr);
    resetConsoleOutput();
  }

  // The text of columns first..last of a row, as UTF-8.
  std::string columns(int row, int first, int last) const {
    return sjisToUtf8(sink.screen.rowBytes(row).substr(first - 1, last - first + 1));
  }

  // The attribute word setAttribute(a) leaves in the screen model.
  static uint16_t modelAttribute(ScreenAttribute a) {
    ScreenModel model;
    model.feed(attributeSequence(-1));
    model.feed(attributeSequence(a));
    return model.currentAttribute();
  }

  // True when every cell of columns first..last of the row has attribute a.
  bool attributeOver(int row, int first, int last, uint16_t a) const {
    for (int column = first; column <= last; column++)
      if (sink.screen.cell(column, row).attribute != a) return false;
    return true;
  }

  ScreenSink sink;
  uint16_t resetAttribute = 0;
};

TEST_F(GuideTest, ConditionsPanelLayout) {
  copyText(categoryKey, "WORK");
  copyText(textKey, utf8ToSjis("会議").c_str());
  showConditions(0);
  const ScreenModel& s = sink.screen;
  EXPECT_EQ(s.rowText(1), "");
  EXPECT_EQ(s.rowText(2), std::string(54, ' ') + "検索条件");
  EXPECT_EQ(s.rowText(3), std::string(54, ' ') + "日付:1992/01/22");
  EXPECT_EQ(s.rowText(4), std::string(59, ' ') + "1992/02/01");
  EXPECT_EQ(s.rowText(5), std::string(54, ' ') + "区別:WORK");
  EXPECT_EQ(s.rowText(6), std::string(54, ' ') + "キー:会議");
  EXPECT_EQ(s.rowText(7), "");
  EXPECT_EQ(s.rowText(8), "");
  EXPECT_EQ(columns(5, 60, 69), "WORK      ");  // exactly ten columns
  EXPECT_EQ(columns(6, 60, 79), "会議                ");

  // Labels in the reset attribute, values in entry 5 over their whole width.
  const uint16_t normal = modelAttribute(NormalValue);
  EXPECT_NE(normal, resetAttribute);
  EXPECT_TRUE(attributeOver(2, 55, 62, resetAttribute));
  for (int row : {3, 5, 6}) EXPECT_TRUE(attributeOver(row, 55, 59, resetAttribute)) << row;
  EXPECT_TRUE(attributeOver(3, 60, 69, normal));
  EXPECT_TRUE(attributeOver(4, 60, 69, normal));
  EXPECT_TRUE(attributeOver(5, 60, 69, normal));
  EXPECT_TRUE(attributeOver(6, 60, 79, normal));
  EXPECT_EQ(s.currentAttribute(), resetAttribute);
  // The last value drawn leaves the cursor on its first column.
  EXPECT_EQ(s.cursorColumn(), 60);
  EXPECT_EQ(s.cursorRow(), 6);
}

TEST_F(GuideTest, DateBoundsShowTheirMissingPartsAsZeros) {
  const struct {
    DayNumber bound;
    const char* text;
  } cases[] = {{0, "0000/00/00"},
               {25, "0000/00/25"},
               {encodeDate({0, 12, 25}), "0000/12/25"},
               {encodeDate({1992, 1, 22}), "1992/01/22"}};
  for (const auto& c : cases) {
    dateWindow = DateWindow{c.bound, c.bound};
    showConditions(0);
    EXPECT_EQ(columns(3, 60, 69), c.text);
    EXPECT_EQ(columns(4, 60, 69), c.text);
  }
}

// Key values are exactly their maximum width, cut whole at a double-byte character.
TEST_F(GuideTest, KeyValuesFillTheirWidth) {
  copyText(categoryKey, "0123456789");
  copyText(textKey, "ABCDEFGHIJKLMNOPQRST");
  showConditions(0);
  EXPECT_EQ(columns(5, 55, 80), "区別:0123456789           ");
  EXPECT_EQ(columns(6, 55, 80), "キー:ABCDEFGHIJKLMNOPQRST ");

  // A shorter key leaves nothing of the longer one; an empty key shows ten blanks in entry 5.
  categoryKey[0] = 0;
  copyText(textKey, "ABCDEFGHIJKLMNOPQRS\x89");  // the 20th byte is a lead byte
  showConditions(-3);
  showConditions(-4);
  EXPECT_EQ(columns(5, 60, 69), std::string(10, ' '));
  EXPECT_TRUE(attributeOver(5, 60, 69, modelAttribute(NormalValue)));
  EXPECT_EQ(columns(6, 60, 79), "ABCDEFGHIJKLMNOPQRS ");
}

// Each call draws only its own value; a selected value is in entry 6, a normal one in entry 5.
TEST_F(GuideTest, SelectedAndNormalValues) {
  showConditions(0);
  const uint16_t normal = modelAttribute(NormalValue);
  const uint16_t selected = modelAttribute(SelectedValue);
  showConditions(1);
  EXPECT_TRUE(attributeOver(3, 60, 69, selected));
  EXPECT_EQ(sink.screen.cursorColumn(), 60);
  EXPECT_EQ(sink.screen.cursorRow(), 3);
  showConditions(2);
  EXPECT_TRUE(attributeOver(3, 60, 69, selected));
  EXPECT_TRUE(attributeOver(4, 60, 69, selected));
  EXPECT_EQ(sink.screen.cursorRow(), 4);
  showConditions(-1);
  EXPECT_TRUE(attributeOver(3, 60, 69, normal));
  EXPECT_TRUE(attributeOver(4, 60, 69, selected));
  showConditions(3);
  EXPECT_TRUE(attributeOver(5, 60, 69, selected));
  EXPECT_EQ(sink.screen.cursorRow(), 5);
  showConditions(4);
  EXPECT_TRUE(attributeOver(6, 60, 79, selected));
  EXPECT_EQ(sink.screen.cursorRow(), 6);
  EXPECT_EQ(sink.screen.currentAttribute(), resetAttribute);
  // The whole panel redraws every value normal.
  showConditions(0);
  for (int row = 3; row <= 6; row++) EXPECT_TRUE(attributeOver(row, 60, 69, normal)) << row;
}

// The panel is rows 1 to 8 from column 55: earlier text there goes, the calendar side stays.
TEST_F(GuideTest, ClearingThePanelKeepsTheCalendarSide) {
  for (int row = 1; row <= 9; row++) {
    writeAt(1, row, "CALENDAR");
    writeAt(55, row, "OLD TEXT LONGER THAN LABEL");
  }
  clearGuidePanel();
  for (int row = 1; row <= 8; row++) EXPECT_EQ(sink.screen.rowText(row), "CALENDAR") << row;
  EXPECT_EQ(sink.screen.rowText(9), "CALENDAR" + std::string(46, ' ') + "OLD TEXT LONGER THAN LABEL");

  for (int row = 1; row <= 8; row++) writeAt(55, row, "OLD TEXT LONGER THAN LABEL");
  showConditions(0);
  EXPECT_EQ(sink.screen.rowText(1), "CALENDAR");
  EXPECT_EQ(columns(2, 55, 80), "検索条件" + std::string(18, ' '));
  EXPECT_EQ(sink.screen.rowText(7), "CALENDAR");
  EXPECT_EQ(sink.screen.rowText(8), "CALENDAR");

  guideLine(4, "GUIDE");
  EXPECT_EQ(columns(4, 55, 80), "GUIDE" + std::string(21, ' '));
}

}  // namespace
