// The search that builds viewList from masterList, and the sort of viewList.
#pragma once
#include "data/records.h"

void runSearch();
bool categoryMatches(const ScheduleRecord* record);
void sortView();
bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b);
