// The search that builds viewList from masterList, and the sort of viewList.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/records.h"

// Draws the conditions and rebuilds viewList from the masterList records that pass every filter.
void runSearch();
// The records the last runSearch put into viewList: the size the sort's work areas start from.
size_t searchedCount();

// The first search made while the files load: from beginPreselection on, preselect tests each
// record as it is appended to masterList, and the next runSearch takes the records that passed
// instead of walking masterList again, when masterList and the conditions are still those of
// the load (otherwise it walks as always). Nothing of it is on the program's heap, so every heap
// figure stays as it is.
void beginPreselection();
void preselect(ScheduleRecord* record);
// Whether record passes the selection being made during the load (false when none is). Reads
// only what stays as it is while a file loads, so that a loader's helper thread may call it
// while the program's thread makes entries (but does not call preselect).
bool preselectionPasses(const ScheduleRecord* record);
// preselect for the nodes first..last, a piece just appended to masterList whose records were
// tested with preselectionPasses; passed[0..count) are those that passed, in list order.
void preselectAppended(MasterNode* first, MasterNode* last, ScheduleRecord* const* passed, size_t count);
// Forgets the selection made during the load (a new session).
void dropPreselection();
// True when the category key is a pattern for the start of record's category (a blank matches any byte).
bool categoryMatches(const ScheduleRecord* record);
// Resolves each view record's start against the window's start and sorts viewList.
void sortView();

// When the sort shares its work with a helper thread: never, for views of SortHelperMinimum
// records or more when there is a second processor (the default), or for every view of two
// records or more (for tests). The order is the same in every case. (A view of 17,000 records
// sorts in about 1.5 ms, and gains nothing from a helper.)
enum class ParallelSort { Never, LargeViews, Always };
constexpr uint32_t SortHelperMinimum = 65536;

// The sort's choice; tests set it.
extern ParallelSort parallelSort;
// The sort order: start key, then weekday, then start time.
bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b);

// Puts records[0..count) into the order the exchange sort gives: for each position i, for each
// later position j, the two are exchanged when records[j] sorts before records[i]. The result is
// computed in O(n log n) and is the same, equal keys included.
void exchangeSort(ScheduleRecord** records, int32_t count);
