// Schedule records, list nodes and the three record lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/types.h"

struct ScheduleRecord;

// A node of a doubly linked list of records in nodes of their own (viewList, deletedList).
struct ListNode {
  HeapRef<ListNode> prev;          // nullptr at the first node
  HeapRef<ListNode> next;          // nullptr at the last node
  HeapRef<ScheduleRecord> record;  // the record the node stands for
};

// A record's node in masterList: its links alone, the record being the one it is the start of.
struct MasterNode {
  HeapRef<MasterNode> prev;  // nullptr at the first node
  HeapRef<MasterNode> next;  // nullptr at the last node
};

// One schedule entry, its dates kept as written beside their resolved keys; its links are 4-byte
// references. The heap counts it as CountedRecordSize.
struct ScheduleRecord {
  MasterNode master;    // the record's node in masterList (or in a piece of it being loaded)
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
  bool marked : 1;      // the "!" mark
  bool inMaster : 1;    // master links the record into masterList (or a piece of it)
};

// The bytes the heap counts for a record and for a node (the memory-use figures, the budget
// and the heap's checks of block sizes), whatever their layout takes. A record's node in
// masterList is counted as a node of its own while the record is in masterList.
constexpr size_t CountedRecordSize = 72;
constexpr size_t CountedNodeSize = 24;

static_assert(sizeof(ScheduleRecord) <= CountedRecordSize && sizeof(ListNode) <= CountedNodeSize);

// A doubly linked list of nodes: of ListNode for viewList and deletedList, of MasterNode for
// masterList.
template <typename Node>
struct NodeList {
  Node* first;  // nullptr when empty
  Node* last;   // nullptr when empty
};
using RecordList = NodeList<ListNode>;
using MasterList = NodeList<MasterNode>;

// The record whose node in masterList node is.
inline ScheduleRecord* recordOf(const MasterNode* node) {
  static_assert(offsetof(ScheduleRecord, master) == 0);
  return reinterpret_cast<ScheduleRecord*>(const_cast<MasterNode*>(node));
}
// The record a node of viewList or deletedList stands for.
inline ScheduleRecord* recordOf(const ListNode* node) { return node->record; }

// A new record with the defaults for a user's new entry (dates newRecordDate, marked, slot currentSlot).
ScheduleRecord* newRecord();
// A zeroed record block from the heap, for the line parser to fill.
ScheduleRecord* allocateRecord();

// Allocates a node for record and links it in before `before`, or at the end when nullptr.
void insertNode(RecordList& list, ListNode*& node, ListNode* before, ScheduleRecord* record);
// Links the allocated node into list before `before`, or at the end when nullptr.
template <typename Node>
inline void linkNodeAt(NodeList<Node>& list, Node* node, Node* before) {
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
}
// Links the allocated node for record into list before `before`, or at the end when nullptr.
inline void linkNode(RecordList& list, ListNode* node, ListNode* before, ScheduleRecord* record) {
  linkNodeAt(list, node, before);
  node->record = record;
}

// Takes node out of list; the node itself is left as it was.
template <typename Node>
inline void unlinkNode(NodeList<Node>& list, Node* node) {
  if (node->next != nullptr) node->next->prev = node->prev;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->prev == nullptr) list.first = node->next;
  if (node->next == nullptr) list.last = node->prev;
}
// Frees a node block.
void releaseNode(ListNode* node);

// Whether first..last is the piece of list that comes right after lastSeen (from the list's
// start when lastSeen is nullptr) and ends the list: what follows a walk made as the list grew.
template <typename Node>
inline bool pieceFollows(const NodeList<Node>& list, const Node* lastSeen, const Node* first,
                         const Node* last) {
  return first != nullptr && last == list.last &&
         (lastSeen == nullptr ? list.first : lastSeen->next.get()) == first;
}

// The record's node in masterList, or nullptr when it is not in masterList.
inline MasterNode* ownerOf(const ScheduleRecord* record) {
  return record->inMaster ? const_cast<MasterNode*>(&record->master) : nullptr;
}
// Links record into masterList before `before` (a node of masterList), or at the end when nullptr,
// counting its node as a node block (run-time error 203 when the budget is spent).
void linkMaster(ScheduleRecord* record, MasterNode* before);
// Takes record out of masterList, its node no longer counted; a record that is not in
// masterList ends the program with run-time error 204, as the release of a block that is not
// allocated does.
void unlinkMaster(ScheduleRecord* record);
