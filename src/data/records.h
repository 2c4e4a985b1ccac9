// Schedule records, list nodes and the three record lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/types.h"

struct ScheduleRecord;

// A node of a doubly linked record list.
struct ListNode {
  HeapRef<ListNode> prev;          // nullptr at the first node
  HeapRef<ListNode> next;          // nullptr at the last node
  HeapRef<ScheduleRecord> record;  // the record the node stands for
};

// One schedule entry, its dates kept as written beside their resolved keys; its links are 4-byte
// references. The heap counts it as CountedRecordSize.
struct ScheduleRecord {
  ListNode master;      // the record's node in masterList, inside the record; its record is
                        // nullptr while the record is not in masterList
  HeapText category;    // the "@" word without its "@"
  HeapText option;      // the further tag words
  HeapText text;        // the free text
  DayNumber startKey;   // startDate resolved to a complete date
  DayNumber endKey;     // endDate resolved likewise
  DayNumber startDate;  // as written; 0 = no date
  DayNumber endDate;    // as written; equal to startDate without an end date
  TimeOfDay startTime;  // -1 = none
  TimeOfDay endTime;    // -1 = none
  int16_t weekday;      // 0..6, 7 = none
  int8_t slot;          // file slot 0..5
  bool marked;          // the "!" mark
};

// The bytes the heap counts for a record and for a node (the memory-use figures, the budget
// and the heap's checks of block sizes), whatever their layout takes. A record's node in
// masterList is counted as a node of its own while the record is in masterList.
constexpr size_t CountedRecordSize = 72;
constexpr size_t CountedNodeSize = 24;

static_assert(sizeof(ScheduleRecord) <= CountedRecordSize && sizeof(ListNode) <= CountedNodeSize);

// A doubly linked list of records: masterList, viewList or deletedList.
struct RecordList {
  ListNode* first;  // nullptr when empty
  ListNode* last;   // nullptr when empty
};

// A new record with the defaults for a user's new entry (dates newRecordDate, marked, slot currentSlot).
ScheduleRecord* newRecord();
// A zeroed record block from the heap, for the line parser to fill.
ScheduleRecord* allocateRecord();

// Allocates a node for record and links it in before `before`, or at the end when nullptr.
void insertNode(RecordList& list, ListNode*& node, ListNode* before, ScheduleRecord* record);
// Links the allocated node for record into list before `before`, or at the end when nullptr.
inline void linkNode(RecordList& list, ListNode* node, ListNode* before, ScheduleRecord* record) {
  if (before == nullptr) {
    node->prev = list.last;
    if (list.first == nullptr) {
      list.first = node;
    } else {
      list.last->next = node;
    }
    list.last = node;
  } else {
    node->prev = before->prev;
    if (before->prev == nullptr) {
      list.first = node;
    } else {
      before->prev->next = node;
    }
    before->prev = node;
  }
  node->next = before;
  node->record = record;
}

// Takes node out of list; the node itself is left as it was.
void unlinkNode(RecordList& list, ListNode* node);
// Frees a node block.
void releaseNode(ListNode* node);

// Whether first..last is the piece of list that comes right after lastSeen (from the list's
// start when lastSeen is nullptr) and ends the list: what follows a walk made as the list grew.
inline bool pieceFollows(const RecordList& list, const ListNode* lastSeen, const ListNode* first,
                         const ListNode* last) {
  return first != nullptr && last == list.last &&
         (lastSeen == nullptr ? list.first : lastSeen->next.get()) == first;
}

// The record's node in masterList, or nullptr when it is not in masterList.
inline ListNode* ownerOf(const ScheduleRecord* record) {
  return record->master.record != nullptr ? const_cast<ListNode*>(&record->master) : nullptr;
}
// Links record into masterList before `before` (a node of masterList), or at the end when nullptr,
// counting its node as a node block (run-time error 203 when the budget is spent).
void linkMaster(ScheduleRecord* record, ListNode* before);
// Takes record out of masterList, its node no longer counted; a record that is not in
// masterList ends the program with run-time error 204, as the release of a block that is not
// allocated does.
void unlinkMaster(ScheduleRecord* record);
