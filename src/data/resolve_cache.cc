// Written dates resolved against a reference day through a table per reference.
#include "data/resolve_cache.h"

#include <cstdint>

namespace {

// A recurring written date is one of the day numbers below FirstCompleteDay, so the dates that
// one reference can resolve fit in a small table.
constexpr DayNumber Unknown = INT32_MIN;
// The search resolves against the window's start and end in turn: two tables, and one more.
constexpr int TableCount = 3;

struct ResolveTable {
  bool used = false;
  DayNumber reference = 0;
  DayNumber resolved[FirstCompleteDay];  // Unknown until asked for
};

// Each thread has tables of its own, so that a loader's helper thread resolves beside the
// program's thread.
thread_local ResolveTable tables[TableCount];
thread_local int nextReplaced = 0;

ResolveTable& tableFor(DayNumber reference) {
  for (ResolveTable& table : tables) {
    if (table.used && table.reference == reference) return table;
  }
  ResolveTable& table = tables[nextReplaced];
  nextReplaced = (nextReplaced + 1) % TableCount;
  table.used = true;
  table.reference = reference;
  for (DayNumber& day : table.resolved) day = Unknown;
  return table;
}

}  // namespace

DayNumber resolveThroughTable(DayNumber written, DayNumber reference) {
  if (written < 0) return resolveDate(written, reference);
  // The last table found is asked first: a loop keeps to one or two references.
  static thread_local ResolveTable* last = nullptr;
  ResolveTable* table = last;
  if (table == nullptr || !table->used || table->reference != reference) {
    table = &tableFor(reference);
    last = table;
  }
  DayNumber& day = table->resolved[written];
  if (day == Unknown) day = resolveDate(written, reference);
  return day;
}
