// The search that builds viewList from masterList, and the sort of viewList.
#pragma once
#include <cstdint>

#include "data/records.h"

void runSearch();
bool categoryMatches(const ScheduleRecord* record);
void sortView();
bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b);

// Puts records[0..count) into the order the exchange sort gives: for each position i, for each
// later position j, the two are exchanged when records[j] sorts before records[i]. The result is
// computed in O(n log n) and is the same, equal keys included.
void exchangeSort(ScheduleRecord** records, int32_t count);
