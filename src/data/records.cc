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

void releaseNode(ListNode* node) {
  if (node != nullptr) heapFree(node, CountedNodeSize);
}

void linkMaster(ScheduleRecord* record, MasterNode* before) {
  heapCount(CountedNodeSize);
  linkNodeAt(masterList, &record->master, before);
  record->inMaster = true;
}

void unlinkMaster(ScheduleRecord* record) {
  if (!record->inMaster) {
    fatalEnd(InvalidPointerOperation,
             "sdb: invalid pointer operation: a block that is not allocated was released");
  }
  unlinkNode(masterList, &record->master);
  record->master = MasterNode{};
  record->inMaster = false;
  heapUncount(CountedNodeSize);
}
