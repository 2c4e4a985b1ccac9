// The value reference that lets a cell editor take over the same column's value from another
// record of the table.
#pragma once

#include "data/records.h"
#include "data/types.h"

// Reference action of the field editor: browses the current column of the table's records from
// the first one (^E and ^X) and returns the value taken with Return or TAB, or the empty text.
// Return leaves 0 in lastKey, TAB leaves 9, ESC (taking nothing) leaves 27.
CountedString valueReference();

// The value the current table column offers from record: its text, its category, its time
// text, or the empty text in every other column.
CountedString referenceValue(const ScheduleRecord* record);
