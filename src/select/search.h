// The search that builds viewList from masterList, and the sort of viewList.
#pragma once
#include <cstdint>

#include "data/records.h"

// Draws the conditions and rebuilds viewList from the masterList records that pass every filter.
void runSearch();
// True when the category key is a pattern for the start of record's category (a blank matches any byte).
bool categoryMatches(const ScheduleRecord* record);
// Resolves each view record's start against the window's start and sorts viewList.
void sortView();
// The sort order: start key, then weekday, then start time.
bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b);

// Puts records[0..count) into the order the exchange sort gives: for each position i, for each
// later position j, the two are exchanged when records[j] sorts before records[i]. The result is
// computed in O(n log n) and is the same, equal keys included.
void exchangeSort(ScheduleRecord** records, int32_t count);
