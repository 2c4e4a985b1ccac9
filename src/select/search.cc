// The search over masterList, the category test, and the sort of viewList.
#include "select/search.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"
#include "data/state.h"
#include "select/guide.h"
#include "select/state.h"
#include "select/windows.h"

namespace {

// Frees every viewList node; the records stay.
void releaseViewList() {
  ListNode* node = viewList.first;
  while (node != nullptr) {
    ListNode* next = node->next;
    releaseNode(node);
    node = next;
  }
  viewList.first = nullptr;
  viewList.last = nullptr;
  viewCursor = nullptr;
}

// The search filters in their order; the first that fails rejects the record.
bool selected(const ScheduleRecord* record) {
  if (categoryKey[0] != 0 && !categoryMatches(record)) return false;
  if (textKey[0] != 0 && findInText(textKey, record->text) == 0) return false;
  if (!inDateWindow(record, dateWindow.from, dateWindow.to, true)) return false;
  return inWeekdayWindow(record, weekdayWindow.from, weekdayWindow.to);
}

// Erases a progress message on the first line of the guide panel.
void eraseMessage() {
  cursorTo(GuideColumn, MessageRow);
  clearToLineEnd();
}

// --- The exchange sort's result without its n (n - 1) / 2 comparisons. ---
//
// Pass i of the exchange sort leaves the smallest remaining key at position i. Seen as a list of
// the remaining records, the pass takes out the first record with the smallest key, and every
// other running minimum of the pass (a record smaller than all records before it) moves on to
// just before the next smaller record; nothing else moves. So the keys come out sorted, and only
// the order inside a group of equal keys needs working out. Take a group with key v and s
// records with a smaller key:
// - the group's records with no smaller record before them form a leading run; the run's first
//   record is a running minimum, so in each of the passes 1..s it moves to the end of the run;
// - a record with smaller records before it never moves, and in each pass exactly one of those
//   smaller records (the first with the smallest key among them) moves past it or is taken out;
//   so a record with k smaller records before it at the start joins the run's end in pass k,
//   behind the record that moved there;
// - after pass s the group is taken out in run order.
// The run is kept as a circular order with the index of its first record; the places where the
// joining records go are found afterwards, from the last join back, with a count tree.

struct SortEntry {
  int64_t major;  // startKey and weekday, in their signed order
  TimeOfDay time;
  int32_t index;  // position in the starting order
};

bool entryBefore(const SortEntry& a, const SortEntry& b) {
  if (a.major != b.major) return a.major < b.major;
  if (a.time != b.time) return a.time < b.time;
  return a.index < b.index;
}

bool sameKey(const SortEntry& a, const SortEntry& b) { return a.major == b.major && a.time == b.time; }

// Byte d (0 lowest) of an entry's key as an unsigned 80-bit number in the key's order: the time
// in bytes 0..3, the major key (48 bits are enough for it) in bytes 4..9.
inline unsigned keyByte(const SortEntry& e, int d) {
  if (d < 4) return (static_cast<uint32_t>(e.time) ^ 0x80000000u) >> (8 * d) & 0xFF;
  const uint64_t major = static_cast<uint64_t>(e.major) + (uint64_t{1} << 47);
  return static_cast<unsigned>(major >> (8 * (d - 4))) & 0xFF;
}

// Sorts entries that stand in index order by key, equal keys staying in index order: the order
// of entryBefore. A radix sort, a byte at a time from the lowest, passing over the bytes that
// are the same in every entry.
void sortEntries(std::vector<SortEntry>& entries) {
  constexpr int KeyBytes = 10;
  if (entries.size() < 512) {
    std::sort(entries.begin(), entries.end(),
              [](const SortEntry& a, const SortEntry& b) { return entryBefore(a, b); });
    return;
  }
  std::vector<std::array<uint32_t, 256>> counts(KeyBytes);
  for (auto& c : counts) c.fill(0);
  for (const SortEntry& e : entries)
    for (int d = 0; d < KeyBytes; ++d) ++counts[d][keyByte(e, d)];
  std::vector<SortEntry> other(entries.size());
  for (int d = 0; d < KeyBytes; ++d) {
    std::array<uint32_t, 256>& c = counts[d];
    if (c[keyByte(entries[0], d)] == entries.size()) continue;  // one value: the order stays
    uint32_t start = 0;
    for (uint32_t& n : c) {
      const uint32_t here = n;
      n = start;
      start += here;
    }
    for (const SortEntry& e : entries) other[c[keyByte(e, d)]++] = e;
    entries.swap(other);
  }
}

// A Fenwick tree of counts over positions 1..size.
struct CountTree {
  std::vector<int32_t> counts;
  int32_t size;
  int32_t topBit;
};

// All counts 0 (empty = true) or all 1.
void initCountTree(CountTree& tree, int32_t size, bool empty) {
  tree.size = size;
  tree.counts.assign(size + 1, 0);
  if (!empty)
    for (int32_t i = 1; i <= size; i++) tree.counts[i] = i & -i;
  tree.topBit = 1;
  while (tree.topBit * 2 <= size) tree.topBit *= 2;
}

void addCount(CountTree& tree, int32_t position, int32_t delta) {
  for (; position <= tree.size; position += position & -position) tree.counts[position] += delta;
}

// The sum of the counts at positions 1..position.
int32_t countUpTo(const CountTree& tree, int32_t position) {
  int32_t sum = 0;
  for (; position > 0; position -= position & -position) sum += tree.counts[position];
  return sum;
}

// The position of the k-th counted position (k >= 1 and at most the total).
int32_t findCounted(const CountTree& tree, int32_t k) {
  int32_t position = 0;
  for (int32_t bit = tree.topBit; bit > 0; bit /= 2) {
    int32_t next = position + bit;
    if (next <= tree.size && tree.counts[next] < k) {
      position = next;
      k -= tree.counts[next];
    }
  }
  return position + 1;
}

// A batch of group records that join the circular order at one place.
struct JoinBatch {
  int32_t place;  // index in the circular order before which the batch goes
  int32_t first;  // first member (index into the group)
  int32_t count;
};

// One group of equal keys and the work areas for ordering it (kept between groups).
struct GroupOrder {
  const int32_t* members;  // starting positions of the group's records, ascending
  const int32_t* before;   // for each member, the records with a smaller key before it
  int32_t size;
  int32_t smaller;  // all records with a smaller key: the passes that rotate the run
  std::vector<JoinBatch> batches;
  std::vector<int32_t> circle;  // the members in circular order
  CountTree free;
};

// Follows the run through the passes: where each batch joins, and where the run starts at the
// end. The run's first record moves to its end in every pass; records join just before it.
int64_t planJoins(GroupOrder& group) {
  group.batches.clear();
  int64_t head = 0;  // index of the run's first record in the circular order
  int64_t length = 0;
  int32_t lastPass = 0;
  for (int32_t k = 0; k < group.size;) {
    int32_t pass = group.before[k];
    int32_t count = 1;
    while (k + count < group.size && group.before[k + count] == pass) count++;
    if (length > 0) head = (head + (pass - lastPass)) % length;
    group.batches.push_back(JoinBatch{static_cast<int32_t>(head), k, count});
    head += count;  // the run's first record stays first, behind the records that joined
    length += count;
    lastPass = pass;
    k += count;
  }
  return (head + (group.smaller - lastPass)) % length;
}

// Places the batches in the circular order: going back from the last batch, a batch takes the
// free places from its index on, since the places still free are the records present then.
void placeJoins(GroupOrder& group) {
  initCountTree(group.free, group.size, false);
  group.circle.assign(group.size, 0);
  for (size_t b = group.batches.size(); b-- > 0;) {
    const JoinBatch& batch = group.batches[b];
    for (int32_t m = 0; m < batch.count; m++) {
      int32_t position = findCounted(group.free, batch.place + 1);
      addCount(group.free, position, -1);
      group.circle[position - 1] = group.members[batch.first + m];
    }
  }
}

// Writes the group's records, in the order the exchange sort leaves them, to out.
void orderGroup(GroupOrder& group, ScheduleRecord* const* records, ScheduleRecord** out) {
  int64_t head = planJoins(group);
  placeJoins(group);
  for (int32_t i = 0; i < group.size; i++) out[i] = records[group.circle[(head + i) % group.size]];
}

}  // namespace

void runSearch() {
  showConditions(0);
  writeAt(GuideColumn, MessageRow, "Now serching.");
  releaseViewList();
  for (ListNode* node = masterList.first; node != nullptr; node = node->next) {
    ScheduleRecord* record = node->record;
    if (selected(record)) insertNode(viewList, viewCursor, nullptr, record);
  }
  eraseMessage();
}

bool categoryMatches(const ScheduleRecord* record) {
  const char* category = record->category;
  if (category == nullptr || category[0] == 0) return false;
  uint16_t length = textLength(categoryKey);
  if (length > textLength(category)) return false;
  // The key is a pattern for the beginning of the category; a blank stands for any one byte.
  for (uint16_t i = 0; i < length; i++)
    if (categoryKey[i] != ' ' && category[i] != categoryKey[i]) return false;
  return true;
}

bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b) {
  if (a->startKey != b->startKey) return a->startKey < b->startKey;
  if (a->weekday != b->weekday) return a->weekday < b->weekday;
  return a->startTime < b->startTime;
}

void exchangeSort(ScheduleRecord** records, int32_t count) {
  if (count < 2) return;
  std::vector<SortEntry> entries(count);
  for (int32_t i = 0; i < count; i++) {
    const ScheduleRecord* record = records[i];
    entries[i] = SortEntry{static_cast<int64_t>(record->startKey) * 65536 + (record->weekday + 32768),
                           record->startTime, i};
  }
  sortEntries(entries);

  // smallerBefore[k]: the records with a smaller key before the record of entries[k].
  std::vector<int32_t> smallerBefore(count);
  CountTree placed;
  initCountTree(placed, count, true);
  for (int32_t start = 0; start < count;) {
    int32_t end = start + 1;
    while (end < count && sameKey(entries[start], entries[end])) end++;
    for (int32_t k = start; k < end; k++) smallerBefore[k] = countUpTo(placed, entries[k].index);
    for (int32_t k = start; k < end; k++) addCount(placed, entries[k].index + 1, 1);
    start = end;
  }

  std::vector<ScheduleRecord*> sorted(count);
  std::vector<int32_t> members;
  GroupOrder group;
  for (int32_t start = 0; start < count;) {
    int32_t end = start + 1;
    while (end < count && sameKey(entries[start], entries[end])) end++;
    if (end - start == 1 || start == 0) {  // a single record, or no smaller key: no rotations
      for (int32_t k = start; k < end; k++) sorted[k] = records[entries[k].index];
    } else {
      members.resize(end - start);
      for (int32_t k = start; k < end; k++) members[k - start] = entries[k].index;
      group.members = members.data();
      group.before = smallerBefore.data() + start;
      group.size = end - start;
      group.smaller = start;
      orderGroup(group, records, sorted.data() + start);
    }
    start = end;
  }
  std::copy(sorted.begin(), sorted.end(), records);
}

void sortView() {
  writeAt(GuideColumn, MessageRow, "Now sorting.");
  // Every view record's start is resolved against the window's start (baseDate when open).
  DayNumber reference = resolveDate(dateWindow.from, baseDate);
  size_t count = 0;
  for (ListNode* node = viewList.first; node != nullptr; node = node->next) ++count;
  std::vector<ScheduleRecord*> records;
  records.reserve(count);
  for (ListNode* node = viewList.first; node != nullptr; node = node->next) {
    node->record->startKey = resolveCached(node->record->startDate, reference);
    records.push_back(node->record);
  }
  exchangeSort(records.data(), static_cast<int32_t>(records.size()));
  // The nodes keep their places; only their record pointers change.
  size_t i = 0;
  for (ListNode* node = viewList.first; node != nullptr; node = node->next) node->record = records[i++];
  eraseMessage();
}
