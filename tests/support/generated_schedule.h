// A generated schedule for the tests and benchmarks that need many entries.
#pragma once
#include <string>

// count entries shuffled over four years around 1992 (dated, ranged, monthly, yearly and weekly
// entries, with and without times, Japanese and ASCII texts), in Shift-JIS with CR LF. The same
// count always gives the same bytes.
std::string generatedSchedule(int count);
