// The search over masterList and the category test.
#include "select/search.h"

#include <cstring>
#include <deque>

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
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

// The most view nodes allocated in one call.
constexpr size_t ViewNodeBatch = 512;

// Appends a node for each of records[0..count) (count at most ViewNodeBatch) to viewList, as
// insertNode at its end would, the nodes allocated in one call.
void appendViewNodes(ScheduleRecord* const* records, size_t count) {
  if (count == 0) return;
  void* nodes[ViewNodeBatch];
  heapAllocCountedBlocks(CountedNodeSize, sizeof(ListNode), count, nodes);
  // The nodes mostly lie side by side: each one's reference is made from the one before.
  ListNode* last = viewList.last;
  uint32_t lastCode = heapRefCode(last);
  for (size_t k = 0; k < count; ++k) {
    auto* node = static_cast<ListNode*>(nodes[k]);
    const uint32_t code = last != nullptr ? heapRefCodeNear(node, last, lastCode) : heapRefCode(node);
    node->prev = HeapRef<ListNode>::fromCode(lastCode);
    node->next = nullptr;
    node->record = records[k];
    if (last == nullptr) {
      viewList.first = node;
    } else {
      last->next = HeapRef<ListNode>::fromCode(code);
    }
    last = node;
    lastCode = code;
  }
  viewList.last = last;
  viewCursor = last;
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

// The selection made during the load, with what it was made for.
struct Preselection {
  bool active = false;                 // records are being tested as they load
  std::deque<ScheduleRecord*> passed;  // the records that passed, in masterList order
  MasterNode* last = nullptr;          // the last node of masterList tested
  Conditions conditions{};             // the conditions tested
  DateWindow dateWindow{};             // and what they were made from
  WeekdayWindow weekdayWindow{};
  DayNumber base = 0;
  char categoryKey[CategoryKeyMax + 1] = {};
  char textKey[TextKeyMax + 1] = {};
};

Preselection preselection;

size_t searched = 0;  // the records the last search put into viewList

// The conditions of a search now.
Conditions currentConditions() {
  return Conditions{resolveWindow(dateWindow.from, dateWindow.to),
                    weekdayWindowApplies(dateWindow.from, dateWindow.to)};
}

// Whether the selection made during the load is the one a search would make now.
bool preselectionHolds() {
  const Preselection& p = preselection;
  return p.active && p.last == masterList.last && p.dateWindow.from == dateWindow.from &&
         p.dateWindow.to == dateWindow.to && p.weekdayWindow.from == weekdayWindow.from &&
         p.weekdayWindow.to == weekdayWindow.to && p.base == baseDate &&
         std::strcmp(p.categoryKey, categoryKey) == 0 && std::strcmp(p.textKey, textKey) == 0;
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
  if (preselectionHolds()) {
    ScheduleRecord* records[ViewNodeBatch];
    size_t count = 0;
    for (ScheduleRecord* record : preselection.passed) {
      records[count++] = record;
      if (count == ViewNodeBatch) {
        appendViewNodes(records, count);
        count = 0;
      }
    }
    appendViewNodes(records, count);
    searched = preselection.passed.size();
  } else {
    const Conditions conditions = currentConditions();
    searched = 0;
    for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
      ScheduleRecord* record = recordOf(node);
      if (selected(record, conditions)) {
        insertNode(viewList, viewCursor, nullptr, record);
        ++searched;
      }
    }
  }
  preselection = Preselection{};  // for the first search only: the list may change from now on
  eraseMessage();
}

size_t searchedCount() { return searched; }

void beginPreselection() {
  preselection = Preselection{};
  Preselection& p = preselection;
  if (masterList.first != nullptr) return;  // only for a load into an empty list
  p.active = true;
  p.conditions = currentConditions();
  p.dateWindow = dateWindow;
  p.weekdayWindow = weekdayWindow;
  p.base = baseDate;
  std::memcpy(p.categoryKey, categoryKey, sizeof p.categoryKey);
  std::memcpy(p.textKey, textKey, sizeof p.textKey);
}

void dropPreselection() { preselection = Preselection{}; }

void preselect(ScheduleRecord* record) {
  Preselection& p = preselection;
  if (!p.active) return;
  // A record that is not the next one of masterList ends the preselection.
  MasterNode* owner = ownerOf(record);
  if (!pieceFollows(masterList, p.last, owner, owner)) {
    p = Preselection{};
    return;
  }
  p.last = owner;
  if (selected(record, p.conditions)) p.passed.push_back(record);
}

bool preselectionPasses(const ScheduleRecord* record) {
  const Preselection& p = preselection;
  return p.active && selected(record, p.conditions);
}

void preselectAppended(MasterNode* first, MasterNode* last, ScheduleRecord* const* passed, size_t count) {
  Preselection& p = preselection;
  if (!p.active) return;
  // A piece that does not follow the last node tested, or not at the list's end, ends the
  // preselection.
  if (!pieceFollows(masterList, p.last, first, last)) {
    p = Preselection{};
    return;
  }
  p.last = last;
  p.passed.insert(p.passed.end(), passed, passed + count);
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
