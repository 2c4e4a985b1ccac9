// Global state of the schedule data: the line buffer and the three record lists with their cursors.
#pragma once
#include "data/heap_strings.h"
#include "data/records.h"

extern char lineBuffer[LineBufferSize];
extern RecordList masterList;
extern RecordList viewList;
extern RecordList deletedList;
extern ListNode* masterCursor;
extern ListNode* viewCursor;
extern ListNode* deletedCursor;

// Empties the lists and cursors without freeing (the heap is reset as a whole between runs).
void resetDataState();
