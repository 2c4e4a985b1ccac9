// Schedule records and the list primitives shared by the master, view and deleted lists.
#include "data/records.h"

#include "data/run_state.h"
#include "data/state.h"
#include "host/base/end.h"
#include "host/base/heap.h"

namespace {

// Run-time error of a release of something that is not allocated.
constexpr int InvalidPointerOperation = 204;

}  // namespace

ScheduleRecord* allocateRecord() {
  return static_cast<ScheduleRecord*>(heapAllocCounted(CountedRecordSize, sizeof(ScheduleRecord)));
}

ScheduleRecord* newRecord() {
  ScheduleRecord* record = allocateRecord();
  record->startKey = newRecordDate;
  record->endKey = newRecordDate;
  record->startDate = newRecordDate;
  record->endDate = newRecordDate;
  record->startTime = -1;
  record->endTime = -1;
  record->weekday = 7;
  record->marked = true;  // a user's new entry carries the mark until it is cleared
  record->category = nullptr;
  record->option = nullptr;
  record->text = nullptr;
  record->slot = currentSlot;
  return record;
}

void insertNode(RecordList& list, ListNode*& node, ListNode* before, ScheduleRecord* record) {
  // Counted as CountedNodeSize, laid out in its own size; a released node is reused by the next
  // one (views are made again on every search).
  node = static_cast<ListNode*>(heapAllocCounted(CountedNodeSize, sizeof(ListNode)));
  linkNode(list, node, before, record);
}

void unlinkNode(RecordList& list, ListNode* node) {
  if (node->next != nullptr) node->next->prev = node->prev;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->prev == nullptr) list.first = node->next;
  if (node->next == nullptr) list.last = node->prev;
}

void releaseNode(ListNode* node) {
  if (node != nullptr) heapFree(node, CountedNodeSize);
}

void linkMaster(ScheduleRecord* record, ListNode* before) {
  heapCount(CountedNodeSize);
  linkNode(masterList, &record->master, before, record);
}

void unlinkMaster(ScheduleRecord* record) {
  if (record->master.record == nullptr) {
    fatalEnd(InvalidPointerOperation,
             "sdb: invalid pointer operation: a block that is not allocated was released");
  }
  unlinkNode(masterList, &record->master);
  record->master = ListNode{};
  heapUncount(CountedNodeSize);
}
