// Global state of the schedule data: the line buffer and the three record lists with their cursors.
#include "data/state.h"

char lineBuffer[LineBufferSize];
RecordList masterList = {nullptr, nullptr};
RecordList viewList = {nullptr, nullptr};
RecordList deletedList = {nullptr, nullptr};
ListNode* masterCursor = nullptr;
ListNode* viewCursor = nullptr;
ListNode* deletedCursor = nullptr;

void resetDataState() {
  lineBuffer[0] = '\0';
  masterList = RecordList{nullptr, nullptr};
  viewList = RecordList{nullptr, nullptr};
  deletedList = RecordList{nullptr, nullptr};
  masterCursor = nullptr;
  viewCursor = nullptr;
  deletedCursor = nullptr;
}
