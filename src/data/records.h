// Schedule records, list nodes and the three record lists.
#pragma once
#include <cstdint>

#include "data/types.h"

// A node of a record list.
struct ListNode;

// One schedule entry, its dates kept as written beside their resolved keys.
struct ScheduleRecord {
  ListNode* owner;      // the record's node in masterList, or nullptr
  DayNumber startKey;   // startDate resolved to a complete date
  DayNumber endKey;     // endDate resolved likewise
  DayNumber startDate;  // as written; 0 = no date
  DayNumber endDate;    // as written; equal to startDate without an end date
  TimeOfDay startTime;  // -1 = none
  TimeOfDay endTime;    // -1 = none
  int16_t weekday;      // 0..6, 7 = none
  bool marked;          // the "!" mark
  HeapString category;  // the "@" word without its "@"
  HeapString option;    // the further tag words
  HeapString text;      // the free text
  int16_t slot;         // file slot 0..5
};

// A node of a doubly linked record list.
struct ListNode {
  ListNode* prev;          // nullptr at the first node
  ListNode* next;          // nullptr at the last node
  ScheduleRecord* record;  // the record the node stands for
};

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
