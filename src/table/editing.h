// The table mode: its key loop and the commands that edit, insert, delete and paste records.
#pragma once
#include <cstdint>

#include "data/records.h"
#include "input/field_editor.h"

// The table mode: acts on keys until ESC returns to the menu.
void tableKeyLoop();

// Edits the cell under the cursor; on the empty row it first creates a record, which goes to
// deletedList again when the edit ends with ESC.
void editCurrentCell();
// Runs the editor of one column for record, if the record may be edited now.
void editCell(ScheduleRecord* record, int column);
// Links record into viewList and masterList at the cursor row and shows it there.
void insertAtCursor(ScheduleRecord* record);
// Moves the record of the cursor row out of both lists into deletedList.
void deleteAtCursor();
// Edits one heap string field through the field editor at (x, y); ESC leaves it unchanged.
void editHeapStringCell(int16_t x, int16_t y, HeapString& field, int16_t width, uint16_t maxLength,
                        LegendAction legendAction, ReferenceAction referenceAction);
