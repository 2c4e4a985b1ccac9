// Schedule records and the list primitives.
#include "data/records.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/run_state.h"
#include "data_fixture.h"
#include "host/base/end.h"
#include "support/program_end.h"

namespace {

using Records = DataTest;

// The records of a list, first to last, checking the back links on the way.
template <typename Node>
std::vector<ScheduleRecord*> contents(const NodeList<Node>& list) {
  std::vector<ScheduleRecord*> records;
  const Node* previous = nullptr;
  for (const Node* node = list.first; node != nullptr; node = node->next) {
    EXPECT_EQ(node->prev, previous);
    records.push_back(recordOf(node));
    previous = node;
  }
  EXPECT_EQ(list.last, previous);
  return records;
}

TEST_F(Records, NewRecordHasTheDefaultsOfANewEntry) {
  newRecordDate = 727219;
  currentSlot = 3;
  ScheduleRecord* r = newRecord();
  EXPECT_EQ(ownerOf(r), nullptr);
  EXPECT_EQ(r->startKey, 727219);
  EXPECT_EQ(r->endKey, 727219);
  EXPECT_EQ(r->startDate, 727219);
  EXPECT_EQ(r->endDate, 727219);
  EXPECT_EQ(r->startTime, -1);
  EXPECT_EQ(r->endTime, -1);
  EXPECT_EQ(r->weekday, 7);
  EXPECT_TRUE(r->marked);
  EXPECT_EQ(r->category, nullptr);
  EXPECT_EQ(r->option, nullptr);
  EXPECT_EQ(r->text, nullptr);
  EXPECT_EQ(r->slot, 3);
  EXPECT_EQ(heapUsedBytes(), static_cast<int64_t>(CountedRecordSize));
}

TEST_F(Records, InsertAppendsOrInsertsBefore) {
  ScheduleRecord* a = allocateRecord();
  ScheduleRecord* b = allocateRecord();
  ScheduleRecord* c = allocateRecord();
  ScheduleRecord* d = allocateRecord();
  // insertNode puts the new node before the one given as its third argument, or at the end when
  // that is null, and hands it back through the second.
  RecordList list{nullptr, nullptr};
  ListNode* nodeB = nullptr;
  insertNode(list, nodeB, nullptr, b);  // into the empty list
  EXPECT_EQ(list.first, nodeB);
  EXPECT_EQ(list.last, nodeB);
  EXPECT_EQ(nodeB->record, b);
  ListNode* nodeD = nullptr;
  insertNode(list, nodeD, nullptr, d);  // append
  ListNode* nodeA = nullptr;
  insertNode(list, nodeA, nodeB, a);  // before the first node
  EXPECT_EQ(list.first, nodeA);
  ListNode* nodeC = nullptr;
  insertNode(list, nodeC, nodeD, c);  // in the middle
  // The insertion order was b, d, a, c, so this order shows that each link was placed by position.
  EXPECT_EQ(contents(list), (std::vector<ScheduleRecord*>{a, b, c, d}));
}

TEST_F(Records, UnlinkMovesTheEndsAndLeavesTheNodeAsItWas) {
  ScheduleRecord* r[4];
  ListNode* nodes[4];
  RecordList list{nullptr, nullptr};
  for (int i = 0; i < 4; ++i) {
    r[i] = allocateRecord();
    insertNode(list, nodes[i], nullptr, r[i]);
  }
  unlinkNode(list, nodes[1]);  // a middle node
  EXPECT_EQ(contents(list), (std::vector<ScheduleRecord*>{r[0], r[2], r[3]}));
  EXPECT_EQ(nodes[1]->prev, nodes[0]);
  EXPECT_EQ(nodes[1]->next, nodes[2]);
  EXPECT_EQ(nodes[1]->record, r[1]);
  unlinkNode(list, nodes[0]);  // the first
  EXPECT_EQ(list.first, nodes[2]);
  EXPECT_EQ(contents(list), (std::vector<ScheduleRecord*>{r[2], r[3]}));
  unlinkNode(list, nodes[3]);  // the last
  EXPECT_EQ(list.last, nodes[2]);
  EXPECT_EQ(contents(list), (std::vector<ScheduleRecord*>{r[2]}));
  unlinkNode(list, nodes[2]);  // the only one
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);

  const int64_t used = heapUsedBytes();
  for (ListNode* node : nodes) releaseNode(node);
  EXPECT_EQ(used - heapUsedBytes(), static_cast<int64_t>(4 * CountedNodeSize));
  releaseNode(nullptr);
}

TEST_F(Records, AReleasedNodeBlockIsTakenByTheNextNode) {
  // Views are made again on every search: their nodes must not take new memory each time.
  ScheduleRecord* record = allocateRecord();
  RecordList list{nullptr, nullptr};
  ListNode* first = nullptr;
  insertNode(list, first, nullptr, record);
  unlinkNode(list, first);
  releaseNode(first);
  ListNode* second = nullptr;
  insertNode(list, second, nullptr, record);
  EXPECT_EQ(second, first);
}

TEST_F(Records, AMasterNodeIsCountedWhileItsRecordIsInMasterList) {
  ScheduleRecord* r[3];
  for (ScheduleRecord*& record : r) record = allocateRecord();
  const int64_t used = heapUsedBytes();
  linkMaster(r[2], nullptr);        // into the empty list
  linkMaster(r[0], ownerOf(r[2]));  // before the first
  linkMaster(r[1], ownerOf(r[2]));  // in the middle
  EXPECT_EQ(contents(masterList), (std::vector<ScheduleRecord*>{r[0], r[1], r[2]}));
  for (ScheduleRecord* record : r) EXPECT_EQ(recordOf(ownerOf(record)), record);
  EXPECT_EQ(heapUsedBytes() - used, static_cast<int64_t>(3 * CountedNodeSize));

  unlinkMaster(r[1]);
  EXPECT_EQ(contents(masterList), (std::vector<ScheduleRecord*>{r[0], r[2]}));
  EXPECT_EQ(ownerOf(r[1]), nullptr);
  EXPECT_EQ(heapUsedBytes() - used, static_cast<int64_t>(2 * CountedNodeSize));
  // Taking a record out that is not in masterList is a release of what is not allocated.
  EXPECT_EQ(endCodeOf([&] { unlinkMaster(r[1]); }), 204);
  EXPECT_EQ(heapUsedBytes() - used, static_cast<int64_t>(2 * CountedNodeSize));

  // The node needs its bytes of the budget like a node block: with fewer left, nothing is linked.
  heapSetBudget(heapUsedBytes() + static_cast<int64_t>(CountedNodeSize) - 1);
  EXPECT_EQ(endCodeOf([&] { linkMaster(r[1], nullptr); }), 203);
  EXPECT_EQ(ownerOf(r[1]), nullptr);
  EXPECT_EQ(contents(masterList), (std::vector<ScheduleRecord*>{r[0], r[2]}));
  heapSetBudget(DefaultHeapBudget);
}

TEST_F(Records, ResetEmptiesTheListsAndCursors) {
  ScheduleRecord* record = allocateRecord();
  linkMaster(record, nullptr);
  masterCursor = &record->master;
  insertNode(viewList, viewCursor, nullptr, record);
  insertNode(deletedList, deletedCursor, nullptr, record);
  resetDataState();
  EXPECT_EQ(masterList.first, nullptr);
  EXPECT_EQ(masterList.last, nullptr);
  for (const RecordList* list : {&viewList, &deletedList}) {
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
  }
  EXPECT_EQ(masterCursor, nullptr);
  EXPECT_EQ(viewCursor, nullptr);
  EXPECT_EQ(deletedCursor, nullptr);
}

}  // namespace
