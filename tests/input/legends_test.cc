// The key legends on the guide panel and the value reference: browsing a column of the table's
// records and taking a value over, alone and from inside a field edit.
#include "input/legends.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "data/heap_strings.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "input/field_editor.h"
#include "input/state.h"
#include "select/state.h"
#include "support/scenario.h"
#include "table/state.h"
#include "table/value_reference.h"

namespace {

using Keys::ctrl;

constexpr ScreenAttribute CellLook = 0x42;   // screenAttributes entry 2: underline, colour 2
constexpr ScreenAttribute OtherLook = 0x15;  // whatever was current before

// The attribute word that setAttribute(a) leaves in the screen model.
uint16_t modelAttribute(ScreenAttribute a) {
  ScreenModel model;
  model.feed(attributeSequence(-1));
  model.feed(attributeSequence(a));
  return model.currentAttribute();
}

// Runs entry with the shell, selection, table, data and input globals at their first values
// and the guide panel filled with an earlier writer's text.
SessionResult runWithPanel(const std::string& keys, const std::function<void()>& entry) {
  SessionSpec setup;
  setup.keys = keys;
  return runSession(setup, [&] {
    resetShellState();
    resetSelectState();
    resetTableState();
    resetDataState();
    resetInputState();
    screenAttributes[CellAttribute] = CellLook;
    for (int16_t row = 1; row <= 8; row++) writeAt(55, row, "EARLIER TEXT ON THE PANEL");
    setAttribute(OtherLook);
    entry();
  });
}

std::string panelRow(const char* utf8) { return utf8 == nullptr ? "" : std::string(54, ' ') + utf8; }

TEST(LegendsTest, EachContextAtItsRows) {
  const struct {
    GuideContext context;
    const char* rows[8];  // rows 1 to 8; nullptr = empty
  } cases[] = {
      {GuideContext::Reference,
       {nullptr, "参照::", "Return  =決定", "Escape  =取消", "↑↓    =選択", nullptr, nullptr, nullptr}},
      {GuideContext::TextInput,
       {nullptr, "文字入力::", "Return  =決定", "Escape  =取消", "←→    =ｾﾙ内移動", "Del     =削除",
        "BS      =後退", "↑↓    =決定&移動"}},
      {GuideContext::CellOperation,
       {nullptr, "ｾﾙ操作::", "←↑↓→=ｾﾙ移動", "Return  =ｾﾙ編集", "ESC     =終了", nullptr, nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.context));
    const SessionResult result = runWithPanel("", [&] { showLegends(c.context); });
    for (int row = 1; row <= 8; row++) {
      expectRow(result, row, panelRow(c.rows[row - 1]));
      // Every "=" lines up in column 63.
      if (row > 2 && c.rows[row - 1] != nullptr) expectAt(result, 63, row, "=");
    }
    // Written in the reset attribute; the cell attribute is current afterwards.
    EXPECT_EQ(attributeAt(result, 55, 2), modelAttribute(-1));
    EXPECT_EQ(result.screen.currentAttribute(), modelAttribute(CellLook));
  }
}

TEST(LegendsTest, ConditionsContextAndTextInputAction) {
  const struct {
    const char* what;
    std::function<void()> call;
    const char* row2;
  } cases[] = {
      {"conditions", [] { showLegends(GuideContext::Conditions); }, "検索条件"},
      {"text input on", [] { textInputLegends(true); }, "文字入力::"},
      {"text input off without legends shown", [] { textInputLegends(false); }, "検索条件"},
      {"text input on, then off",
       [] {
         textInputLegends(true);
         textInputLegends(false);
       },
       "検索条件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionResult result = runWithPanel("", c.call);
    expectRow(result, 1, "");
    expectRow(result, 2, panelRow(c.row2));
    EXPECT_EQ(result.screen.currentAttribute(), modelAttribute(CellLook));
  }
  const SessionResult off = runWithPanel("", [] { textInputLegends(false); });
  expectRow(off, 3, panelRow("日付:0000/00/00"));
  expectRow(off, 7, "");
}

// Three records in the view list: one with text, category and time, one with text only, one
// with a category only. The cursor stands on the second record's row.
constexpr int16_t EditedRow = 12;

ScheduleRecord* addRecord(const char* text, const char* category, TimeOfDay start, TimeOfDay end) {
  ScheduleRecord* r = allocateRecord();
  r->startTime = start;
  r->endTime = end;
  r->weekday = 7;
  if (text != nullptr) r->text = newHeapString(text, textLength(text));
  if (category != nullptr) r->category = newHeapString(category, textLength(category));
  insertNode(viewList, viewCursor, nullptr, r);
  return r;
}

void fillTable(uint8_t column) {
  addRecord("first", "WORK", 9 * 3600 + 30 * 60, 17 * 3600);
  addRecord("second", nullptr, -1, -1);
  addRecord(nullptr, "HOME", -1, -1);
  shownList = &viewList;
  cursorRow = EditedRow;
  cursorColumn = column;
}

struct ReferenceRun {
  CountedString value;
  uint8_t keyLeft = 0xff;
  SessionResult session;
};

ReferenceRun runReference(uint8_t column, const std::string& keys) {
  ReferenceRun run;
  run.session = runWithPanel(keys, [&] {
    fillTable(column);
    run.value = valueReference();
    run.keyLeft = lastKey.code;
  });
  return run;
}

TEST(LegendsTest, ValueReferenceBrowsesAndTakes) {
  const struct {
    const char* what;
    uint8_t column;
    std::string keys;
    const char* value;
    uint8_t keyLeft;
    const char* shown;  // what the text cell shows afterwards, or nullptr
  } cases[] = {
      {"Return takes the first record's value", 7, "\r", "first", 0, "first"},
      {"^X goes to the next record", 7, ctrl('X') + "\r", "second", 0, "second"},
      {"^E on the first record stays", 7, ctrl('E') + "\t", "first", Tab, "first"},
      {"^X on the last record stays", 7, ctrl('X') + ctrl('X') + ctrl('X') + ctrl('X') + ctrl('E') + "\r",
       "second", 0, "second"},
      {"other keys do nothing", 7, "a" + ctrl('G') + ctrl('X') + "\r", "second", 0, "second"},
      {"TAB on a record without text takes nothing", 7, ctrl('X') + ctrl('X') + "\t", "", Tab, "    "},
      {"ESC takes nothing and leaves the browsed value shown", 7, ctrl('X') + "\x1b", "", Escape, "second"},
      {"the time column offers the time text", 3, "\r", "09:30-17:00", 0, nullptr},
      {"a record without time offers nothing", 3, ctrl('X') + "\r", "", 0, nullptr},
      {"the category column", 6, ctrl('X') + ctrl('X') + "\r", "HOME", 0, nullptr},
      {"a record without category offers nothing", 6, ctrl('X') + "\r", "", 0, nullptr},
      {"start date column", 0, "\r", "", 0, nullptr},
      {"end date column", 1, "\r", "", 0, nullptr},
      {"weekday column", 2, "\r", "", 0, nullptr},
      {"mark column", 4, "\r", "", 0, nullptr},
      {"option column", 5, "\r", "", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReferenceRun run = runReference(c.column, c.keys);
    EXPECT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.value, c.value);
    EXPECT_EQ(run.keyLeft, c.keyLeft);
    if (c.shown != nullptr) expectAt(run.session, 40, EditedRow, c.shown);
    // The conditions are back on the panel.
    expectRow(run.session, 2, panelRow("検索条件"));
  }
}

TEST(LegendsTest, ReferenceStartsAtTheFirstRecordWithItsLegends) {
  const ReferenceRun run = runReference(7, "");  // stops while waiting for the first key
  EXPECT_TRUE(run.session.keysRanOut);
  expectRow(run.session, 2, panelRow("参照::"));
  expectRow(run.session, 5, panelRow("↑↓    =選択"));
  expectAt(run.session, 40, EditedRow, "first ");
  EXPECT_EQ(run.session.screen.cursorColumn(), 40);
  EXPECT_EQ(run.session.screen.cursorRow(), EditedRow);
}

TEST(LegendsTest, ReferenceValueOfALongText) {
  SessionResult result = runWithPanel("", [] {
    const std::string text = std::string(254, 'a') + "\x89\xef" + "tail";  // 260 bytes
    addRecord(text.c_str(), nullptr, -1, -1);
    cursorColumn = 7;
    // At most 255 bytes, and never half a double-byte character.
    EXPECT_EQ(referenceValue(viewList.first->record), std::string(254, 'a') + " ");
  });
  EXPECT_FALSE(result.programEnded);
}

// The text cell editor's use of the reference: the value taken goes into the edited text.
struct CellEdit {
  std::string text;
  uint8_t keyLeft = 0xff;
  bool changed = false;
  SessionResult session;
};

CellEdit runCellEdit(const char* before, const std::string& keys) {
  CellEdit edit;
  edit.session = runWithPanel(keys, [&] {
    fillTable(7);
    storeCounted(before, lineBuffer);
    readKey();
    editField(lineBuffer, 40, EditedRow, 40, 1, 1, 255, textInputLegends, valueReference);
    edit.keyLeft = lastKey.code;
    edit.changed = fieldChanged;
  });
  edit.text = lineBuffer;
  return edit;
}

TEST(LegendsTest, FieldEditTakesAReferenceValue) {
  const struct {
    const char* what;
    std::string keys;
    const char* after;
    uint8_t keyLeft;
    bool changed;
  } cases[] = {
      {"Return takes the value and the edit goes on", ctrl('L') + ctrl('X') + "\r" + ctrl('Q') + "d!\t",
       "second!", Tab, true},
      {"TAB takes the value and ends the edit", ctrl('L') + ctrl('X') + "\t", "second", Tab, true},
      {"ESC takes nothing and the edit waits", ctrl('L') + ctrl('X') + "\x1b\r", "old", Return, false},
      {"an empty value is not taken", ctrl('L') + ctrl('X') + ctrl('X') + "\t", "old", Tab, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CellEdit edit = runCellEdit("old", c.keys);
    EXPECT_FALSE(edit.session.keysRanOut);
    EXPECT_EQ(edit.text, c.after);
    EXPECT_EQ(edit.keyLeft, c.keyLeft);
    EXPECT_EQ(edit.changed, c.changed);
    // The field shows its text, and the panel is back to the conditions.
    if (c.changed) expectAt(edit.session, 40, EditedRow, c.after);
    expectRow(edit.session, 2, panelRow("検索条件"));
  }
}

TEST(LegendsTest, HelpKeyInAFieldShowsTheTextInputLegends) {
  const CellEdit edit = runCellEdit("old", ctrl('V'));  // stops while waiting after ^V
  EXPECT_TRUE(edit.session.keysRanOut);
  expectRow(edit.session, 2, panelRow("文字入力::"));
  expectRow(edit.session, 8, panelRow("↑↓    =決定&移動"));
}

}  // namespace
