// The search-conditions screen: moving between the four conditions, opening their editors with
// the key typed, and what stays in force when the screen closes.
#include "shell/conditions_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar.h"
#include "console/keys.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/run_state.h"
#include "data/state.h"
#include "select/state.h"
#include "support/scenario.h"

namespace {

DayNumber date(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}

const DayNumber Base = date(1992, 1, 22);
const DateWindow StartWindow{Base, Base + 10};  // 1992/01/22 to 1992/02/01

// The value attributes: normal (entry 5) and selected (entry 6), each starting with a reset.
constexpr ScreenAttribute NormalValue = 0x100 | 2;
constexpr ScreenAttribute SelectedValue = 0x100 | 0x10 | 5;
constexpr ScreenAttribute DateInput = 0x100 | 0x40 | 6;  // entry 4, the date editor's own
constexpr uint16_t shownAs(ScreenAttribute a) { return static_cast<uint16_t>(a & 0xFF); }

// What a run of the screen left in the conditions.
struct ScreenRun {
  SessionResult session;
  DateWindow window{};
  std::string category;
  std::string text;
  uint8_t mode = 0;
};

// Runs the screen with the category key "abc", the text key "key" and the window above.
ScreenRun runScreen(const std::string& keys) {
  ScreenRun run;
  SessionSpec setup;
  setup.keys = keys;
  run.session = runSession(setup, [&] {
    resetShellState();
    resetDataState();
    resetCalendarState();
    resetSelectState();
    baseDate = Base;
    dateWindow = StartWindow;
    copyText(categoryKey, "abc");
    copyText(textKey, "key");
    screenAttributes[ConditionAttribute] = NormalValue;
    screenAttributes[SelectedConditionAttribute] = SelectedValue;
    screenAttributes[InputAttribute] = DateInput;
    showCalendar(baseDate);
    conditionsScreen();
    run.window = dateWindow;
    run.category = categoryKey;
    run.text = textKey;
    run.mode = mode;
  });
  return run;
}

TEST(ConditionsScreen, EscapeFirstClosesWithNothingChanged) {
  ScreenRun run = runScreen("\x1b");
  ASSERT_FALSE(run.session.keysRanOut);
  EXPECT_EQ(run.session.keysRead, 1u);
  EXPECT_EQ(run.window.from, StartWindow.from);
  EXPECT_EQ(run.window.to, StartWindow.to);
  EXPECT_EQ(run.category, "abc");
  EXPECT_EQ(run.text, "key");
  EXPECT_EQ(run.mode, ModeSearch);
  expectAt(run.session, 55, 2, "検索条件");
  expectAt(run.session, 55, 3, "日付:1992/01/22");
  expectAt(run.session, 60, 4, "1992/02/01");
  expectAt(run.session, 55, 5, "区別:abc       ");
  expectAt(run.session, 55, 6, "キー:key");
  // The value that was current is drawn normal again.
  EXPECT_EQ(attributeAt(run.session, 60, 3), shownAs(NormalValue));
}

TEST(ConditionsScreen, MovesEditsAndKeepsWhatTheEditorsLeave) {
  const struct {
    const char* name;
    std::string keys;
    DayNumber from;
    DayNumber to;
    const char* category;
    const char* text;
  } cases[] = {
      // ^D steps the active date, so it tells condition 1 from 2; a letter goes into a key.
      {"^E on condition 1 stays there", "\x05\x04\x1b", Base + 1, Base + 10, "abc", "key"},
      {"^X moves down", "\x18\x04\x1b", Base, Base + 11, "abc", "key"},
      {"^X stops at condition 4", "\x18\x18\x18\x18x\x1b", Base, Base + 10, "abc", "xkey"},
      {"^E moves up", "\x18\x18\x05\x04\x1b", Base, Base + 11, "abc", "key"},
      {"TAB on condition 4 goes to condition 1", "\t\t\t\t\x04\x1b", Base + 1, Base + 10, "abc", "key"},
      {"Return on the category line opens its editor, a second moves on", "\x18\x18\r\ry\x1b", Base,
       Base + 10, "abc", "ykey"},
      {"a typed character goes in front of the key", "\x18\x18x\x1b", Base, Base + 10, "xabc", "key"},
      {"^E ending the key editor does not move", "\x18\x18x\x05y\x1b", Base, Base + 10, "yxabc", "key"},
      {"^X ending the key editor does not move", "\x18\x18x\x18y\x1b", Base, Base + 10, "yxabc", "key"},
      {"TAB ending the key editor moves on", "\x18\x18x\ty\x1b", Base, Base + 10, "xabc", "ykey"},
      {"emptying the category key", "\x18\x18\x07\x07\x07\x1b", Base, Base + 10, "", "key"},
      {"the key's maximum length holds",
       "\x18\x18"
       "1234567890\x1b",
       Base, Base + 10, "1234567abc", "key"},
      {"a digit on the start line types a date, the end moves along", "5\r\r\x1b", 5, 5, "abc", "key"},
      {"ESC in the date editor keeps its steps and closes the screen", "\x04\x04\x1b", Base + 2, Base + 10,
       "abc", "key"},
      {"TAB ending the date editor moves to the end date", "\x04\t\x04\x1b", Base + 1, Base + 11, "abc",
       "key"},
      {"^U ending the date editor stays", "\x04\x15\x04\x1b", Base + 2, Base + 10, "abc", "key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRun run = runScreen(c.keys);
    ASSERT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.session.keysRead, c.keys.size());
    EXPECT_EQ(formatDate(run.window.from), formatDate(c.from));
    EXPECT_EQ(formatDate(run.window.to), formatDate(c.to));
    EXPECT_EQ(run.category, c.category);
    EXPECT_EQ(run.text, c.text);
  }
}

TEST(ConditionsScreen, DrawsTheCurrentValueSelectedWithTheCursorOnIt) {
  // The keys run out while the screen waits on the category line.
  ScreenRun run = runScreen("\x18\x18");
  ASSERT_TRUE(run.session.keysRanOut);
  EXPECT_EQ(attributeAt(run.session, 60, 5), shownAs(SelectedValue));
  EXPECT_EQ(attributeAt(run.session, 69, 5), shownAs(SelectedValue));
  EXPECT_EQ(attributeAt(run.session, 60, 3), shownAs(NormalValue));
  EXPECT_EQ(attributeAt(run.session, 60, 4), shownAs(NormalValue));
  EXPECT_EQ(run.session.screen.cursorColumn(), 60);
  EXPECT_EQ(run.session.screen.cursorRow(), 5);
}

TEST(ConditionsScreen, RedrawsBothDatesAfterTheDateEditor) {
  ScreenRun run = runScreen("5\r\r\x1b");
  expectAt(run.session, 60, 3, "0000/00/05");
  expectAt(run.session, 60, 4, "0000/00/05");
  // Only the other bound is redrawn after the editor: the edited one keeps the editor's
  // attribute, the end date (current afterwards) is drawn normal when the screen closes.
  EXPECT_EQ(attributeAt(run.session, 60, 3), shownAs(DateInput));
  EXPECT_EQ(attributeAt(run.session, 60, 4), shownAs(NormalValue));
  // The calendar went to the month of the window's start and stays there.
  expectAt(run.session, 10, 1, "1992/ 2");
}

}  // namespace
