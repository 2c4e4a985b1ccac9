// Written dates resolved against a reference day through a table per reference, for the loops
// that resolve every record against the same one or two days (the load, the search, the sort).
#pragma once

#include "data/dates.h"
#include "data/types.h"

// resolveDate(written, reference), the same for every input; a recurring date is looked up in
// a table kept for each of the last few references, filled as its entries are first asked for.
DayNumber resolveCached(DayNumber written, DayNumber reference);
