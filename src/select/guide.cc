// The guide panel right of the calendar and its default content, the search conditions.
#include "select/guide.h"

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/run_state.h"
#include "select/state.h"

namespace {

// Writes one condition value at its row and leaves the cursor on its first column.
void drawValue(int row, const CountedString& text) {
  writeAt(ConditionValueColumn, row, text);
  cursorTo(ConditionValueColumn, row);
}

// The labels of the conditions panel, in the reset attribute, each line cleared after its label.
void drawConditionLabels() {
  setAttribute(-1);
  clearGuidePanel();
  guideLine(2, "\x8c\x9f\x8d\xf5\x8f\xf0\x8c\x8f");  // 検索条件
  guideLine(conditionRow(1), "\x93\xfa\x95\x74:");   // 日付:
  guideLine(conditionRow(3), "\x8b\xe6\x95\xca:");   // 区別:
  guideLine(conditionRow(4), "\x83\x4c\x81\x5b:");   // キー:
}

}  // namespace

void guideLine(int16_t row, const CountedString& text) {
  writeAt(GuideColumn, row, text);
  clearToLineEnd();
}

void clearGuidePanel() {
  for (int16_t row = 1; row <= GuideRows; row++) guideLine(row, CountedString());
}

// n = 0 draws the whole panel; 1..4 draws value n selected; -1..-4 draws value -n normal.
void showConditions(int16_t n) {
  setAttribute(n > 0 ? screenAttributes[SelectedConditionAttribute] : screenAttributes[ConditionAttribute]);
  switch (n < 0 ? -n : n) {
    case 1:
      drawValue(conditionRow(1), formatDate(dateWindow.from));
      break;
    case 2:
      drawValue(conditionRow(2), formatDate(dateWindow.to));
      break;
    case 3:
      drawValue(conditionRow(3), sliceToWidth(categoryKey, CategoryKeyMax, 1));
      break;
    case 4:
      drawValue(conditionRow(4), sliceToWidth(textKey, TextKeyMax, 1));
      break;
    default:
      drawConditionLabels();
      for (int16_t i = -1; i >= -4; i--) showConditions(i);
      break;
  }
  setAttribute(-1);
}
