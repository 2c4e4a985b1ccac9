// Global state of the schedule data: the line buffer and the three record lists with their cursors.
#pragma once
#include "data/heap_strings.h"
#include "data/records.h"

// The one line buffer: a NUL-terminated line of at most 1023 bytes.
extern char lineBuffer[LineBufferSize];
// Every loaded or new record, in file order.
extern MasterList masterList;
// The records the search selected, in the order the table shows.
extern RecordList viewList;
// The deleted records; the last one can be pasted back.
extern RecordList deletedList;
// The node insertNode linked into masterList last.
extern MasterNode* masterCursor;
// The node insertNode linked into viewList last.
extern ListNode* viewCursor;
// The node insertNode linked into deletedList last.
extern ListNode* deletedCursor;

// Empties the lists and cursors without freeing (the heap is reset as a whole between runs).
void resetDataState();
