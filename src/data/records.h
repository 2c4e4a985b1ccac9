// Schedule records, list nodes and the three record lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/types.h"

// A node of a record list.
struct ListNode;

// One schedule entry, its dates kept as written beside their resolved keys; its links are 4-byte
// references. The heap counts it as CountedRecordSize.
struct ScheduleRecord {
  HeapRef<ListNode> owner;  // the record's node in masterList, or nullptr
  HeapText category;        // the "@" word without its "@"
  HeapText option;          // the further tag words
  HeapText text;            // the free text
  DayNumber startKey;       // startDate resolved to a complete date
  DayNumber endKey;         // endDate resolved likewise
  DayNumber startDate;      // as written; 0 = no date
  DayNumber endDate;        // as written; equal to startDate without an end date
  TimeOfDay startTime;      // -1 = none
  TimeOfDay endTime;        // -1 = none
  int16_t weekday;          // 0..6, 7 = none
  int8_t slot;              // file slot 0..5
  bool marked;              // the "!" mark
};

// The bytes the heap counts for a record and for a node (the memory-use figures, the budget
// and the heap's checks of block sizes), whatever their layout takes.
constexpr size_t CountedRecordSize = 72;
constexpr size_t CountedNodeSize = 24;

// A node of a doubly linked record list.
struct ListNode {
  HeapRef<ListNode> prev;          // nullptr at the first node
  HeapRef<ListNode> next;          // nullptr at the last node
  HeapRef<ScheduleRecord> record;  // the record the node stands for
};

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
void linkNode(RecordList& list, ListNode* node, ListNode* before, ScheduleRecord* record);
// Takes node out of list; the node itself is left as it was.
void unlinkNode(RecordList& list, ListNode* node);
// Frees a node block.
void releaseNode(ListNode* node);
