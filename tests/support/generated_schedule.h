// A generated schedule for the tests and benchmarks that need many entries.
#pragma once
#include <random>
#include <string>

// count entries shuffled over four years around 1992 (dated, ranged, monthly, yearly and weekly
// entries, with and without times, Japanese and ASCII texts), in Shift-JIS with CR LF. The same
// count always gives the same bytes.
std::string generatedSchedule(int count);

// One entry line of a realistic schedule around baseYear, as sdb writes it: a complete date in
// the two years before and after its start (55 in 100), a range of complete dates (10), a day of
// every month (15), a month and day of every year (10) or a weekly entry (10); times on six in
// ten, a weekday on the weekly ones and a few others, a mark on one in seven, a category on
// half, an option on one in ten, and a Japanese text of a few words; Shift-JIS with CR LF.
std::string realisticLine(std::mt19937& random, int baseYear);

// count realistic lines in shuffled order; the same count always gives the same bytes.
std::string realisticSchedule(int count, int baseYear);
