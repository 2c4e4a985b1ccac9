// The search over masterList and the category test.
#include "select/search.h"

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"
#include "data/state.h"
#include "select/guide.h"
#include "select/state.h"
#include "select/windows.h"

namespace {

// Frees every viewList node; the records stay.
void releaseViewList() {
  ListNode* node = viewList.first;
  while (node != nullptr) {
    ListNode* next = node->next;
    releaseNode(node);
    node = next;
  }
  viewList.first = nullptr;
  viewList.last = nullptr;
  viewCursor = nullptr;
}

// The conditions of one search, made ready for testing every record.
struct Conditions {
  ResolvedWindow days;  // the date window
  bool weekdays;        // the weekday window applies (the date window is closed at both ends)
};

// The search filters in their order; the first that fails rejects the record.
inline bool selected(const ScheduleRecord* record, const Conditions& conditions) {
  if (categoryKey[0] != 0 && !categoryMatches(record)) return false;
  if (textKey[0] != 0 && findInText(textKey, record->text) == 0) return false;
  if (!inResolvedWindow(record, conditions.days, true)) return false;
  // An open date window switches the weekday window off.
  return !conditions.weekdays || weekdayInWindow(record->weekday, weekdayWindow.from, weekdayWindow.to);
}

// Erases a progress message on the first line of the guide panel.
void eraseMessage() {
  cursorTo(GuideColumn, MessageRow);
  clearToLineEnd();
}

}  // namespace

void runSearch() {
  showConditions(0);
  writeAt(GuideColumn, MessageRow, "Now serching.");
  releaseViewList();
  const Conditions conditions{resolveWindow(dateWindow.from, dateWindow.to),
                              weekdayWindowApplies(dateWindow.from, dateWindow.to)};
  for (ListNode* node = masterList.first; node != nullptr; node = node->next) {
    ScheduleRecord* record = node->record;
    if (selected(record, conditions)) insertNode(viewList, viewCursor, nullptr, record);
  }
  eraseMessage();
}

bool categoryMatches(const ScheduleRecord* record) {
  const char* category = record->category;
  if (category == nullptr || category[0] == 0) return false;
  uint16_t length = textLength(categoryKey);
  if (length > textLength(category)) return false;
  // The key is a pattern for the beginning of the category; a blank stands for any one byte.
  for (uint16_t i = 0; i < length; i++)
    if (categoryKey[i] != ' ' && category[i] != categoryKey[i]) return false;
  return true;
}
