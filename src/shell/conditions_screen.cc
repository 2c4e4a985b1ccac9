// The search-conditions screen: the date window and the two keys edited on the guide panel,
// one condition current at a time, until ESC.
#include "shell/conditions_screen.h"

#include <cstdint>

#include "console/keys.h"
#include "console/screen.h"
#include "data/run_state.h"
#include "input/field_editor.h"
#include "select/guide.h"
#include "select/state.h"
#include "table/date_editors.h"

namespace {

constexpr int ConditionCount = 4;

// The condition the screen stands on, 1 to 4: window start, window end, category key, text key.
// It belongs to one run of the screen and starts at 1 each time it opens.
int16_t currentCondition = 1;

}  // namespace

void nextCondition() {
  currentCondition = currentCondition < ConditionCount ? static_cast<int16_t>(currentCondition + 1) : 1;
}

void editCondition(int i) {
  setAttribute(screenAttributes[ConditionAttribute]);
  if (i == 1 || i == 2) {
    // Both bounds are edited together; the one of condition i is active.
    dateRangeEditor(ConditionValueColumn, conditionRow(1), 1, dateWindow.from, ConditionValueColumn,
                    conditionRow(2), 1, dateWindow.to, baseDate, i);
  } else if (i == 3) {
    editField(categoryKey, ConditionValueColumn, conditionRow(3), CategoryKeyMax, 1, 1, CategoryKeyMax,
              noLegends, noReference);
  } else if (i == 4) {
    editField(textKey, ConditionValueColumn, conditionRow(4), TextKeyMax, 1, 1, TextKeyMax, noLegends,
              noReference);
  }
  setAttribute(-1);
}

void conditionsScreen() {
  showConditions(0);
  currentCondition = 1;
  do {
    showConditions(currentCondition);
    readKey();
    showConditions(static_cast<int16_t>(-currentCondition));
    switch (lastKey.code) {
      case CtrlE:
        if (currentCondition > 1) --currentCondition;
        break;
      case CtrlX:
        if (currentCondition < ConditionCount) ++currentCondition;
        break;
      case Tab:
        nextCondition();
        break;
      case Escape:
        break;
      default:
        // Whatever the editor leaves stays in force, also when it ended with ESC.
        editCondition(currentCondition);
        // The date editor may have moved the other bound along.
        if (currentCondition == 1) showConditions(-2);
        if (currentCondition == 2) showConditions(-1);
        if (lastKey.code == Tab || lastKey.code == Return) nextCondition();
        break;
    }
  } while (lastKey.code != Escape);
}
