// Written dates resolved against a reference day through a table per reference, for the loops
// that resolve every record against the same one or two days (the load, the search, the sort).
#pragma once

#include "data/dates.h"
#include "data/types.h"

// resolveCached for a written date that is not a complete one: looked up in a table kept for
// each of the last few references, filled as its entries are first asked for.
DayNumber resolveThroughTable(DayNumber written, DayNumber reference);

// resolveDate(written, reference), the same for every input; a complete date is itself, so
// only the other dates go to the tables.
inline DayNumber resolveCached(DayNumber written, DayNumber reference) {
  return written >= FirstCompleteDay ? written : resolveThroughTable(written, reference);
}
