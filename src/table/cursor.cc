// Placeholder: replaced by the real implementation.
#include "table/cursor.h"
void initTable(RecordList*, int16_t, int16_t) {}
void redrawTable() {}
void parkCursor() {}
