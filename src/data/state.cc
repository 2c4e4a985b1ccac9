// Global state of the schedule data: the line buffer and the three record lists with their cursors.
#include "data/state.h"

char lineBuffer[LineBufferSize];
MasterList masterList = {nullptr, nullptr};
RecordList viewList = {nullptr, nullptr};
RecordList deletedList = {nullptr, nullptr};
MasterNode* masterCursor = nullptr;
ListNode* viewCursor = nullptr;
ListNode* deletedCursor = nullptr;

void resetDataState() {
  lineBuffer[0] = '\0';
  masterList = MasterList{nullptr, nullptr};
  viewList = RecordList{nullptr, nullptr};
  deletedList = RecordList{nullptr, nullptr};
  masterCursor = nullptr;
  viewCursor = nullptr;
  deletedCursor = nullptr;
}
