// The value reference of the cell editors: browsing the current column of the table's records
// and taking one record's value over into the field being edited.
#include "table/value_reference.h"

#include "console/keys.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "input/legends.h"
#include "table/cursor.h"
#include "table/layout.h"
#include "table/state.h"

CountedString valueReference() {
  showLegends(GuideContext::Reference);
  // Browsing starts at the table's first record, not at the one being edited; the list is
  // never empty here, as the edited cell belongs to one of its records.
  ListNode* node = shownList->first;
  CountedString result;
  for (;;) {
    parkCursor();
    drawCell(false, cursorColumn, node->record);
    readKey();
    switch (lastKey.code) {
      case CtrlE:
        if (node->prev != nullptr) node = node->prev;
        break;
      case CtrlX:
        if (node->next != nullptr) node = node->next;
        break;
      case Tab:
        result = referenceValue(node->record);
        break;
      case Return:
        // The field editor goes on with the value instead of ending.
        lastKey.code = 0;
        result = referenceValue(node->record);
        break;
      default:
        break;
    }
    if (lastKey.code == 0 || lastKey.code == Tab || lastKey.code == Escape) break;
  }
  showLegends(GuideContext::Conditions);
  return result;
}

CountedString referenceValue(const ScheduleRecord* record) {
  switch (cursorColumn) {
    case TextColumn:
      return sliceToEnd(record->text, 1);
    case CategoryColumn:
      return sliceToEnd(record->category, 1);
    case TimeColumn:
      return timeText(record);
    default:
      return CountedString();
  }
}
