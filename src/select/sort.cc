// The sort of viewList: the exchange sort's order, worked out without its n (n - 1) / 2
// comparisons.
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
// The run is kept as a circular order with a cursor at its first record. When every member joins
// in the same pass, the group simply comes out rotated; otherwise the members are put into the
// circle as they join, in the pass given by the count of smaller records before them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"
#include "data/state.h"
#include "select/search.h"

namespace {

// --- Keys: the start key, weekday and start time packed into one 64-bit number. ---
//
// Each part is taken relative to its smallest value in the view and given as many bits as its
// spread needs; the position in the starting order fills the lowest bits, so that the numbers
// sort in the order of the keys and, among equal keys, of the starting positions. A view whose
// parts do not fit (start keys or times spread over most of their range) has its keys ranked
// first, by a sort of the full keys.

// The number of bits that hold every value 0..spread.
int bitsFor(uint64_t spread) {
  int bits = 0;
  while (bits < 64 && (spread >> bits) != 0) bits++;
  return bits;
}

// The smallest and largest value of each key part in the view.
struct KeyRange {
  int32_t lowDay = INT32_MAX;
  int32_t highDay = INT32_MIN;
  int32_t lowTime = INT32_MAX;
  int32_t highTime = INT32_MIN;
  int32_t lowWeekday = INT32_MAX;
  int32_t highWeekday = INT32_MIN;
};

// Widens range to take one key.
inline void takeKey(KeyRange& range, int32_t day, int32_t weekday, int32_t time) {
  range.lowDay = std::min(range.lowDay, day);
  range.highDay = std::max(range.highDay, day);
  range.lowWeekday = std::min(range.lowWeekday, weekday);
  range.highWeekday = std::max(range.highWeekday, weekday);
  range.lowTime = std::min(range.lowTime, time);
  range.highTime = std::max(range.highTime, time);
}

// Where the parts go in a packed key: index bits lowest, then time, weekday and day.
struct KeyLayout {
  int indexBits;
  int timeShift;
  int weekdayShift;
  int dayShift;
  int keyBits;  // the bits above the index
};

// The packed key of one record.
inline uint64_t packKey(const KeyRange& range, const KeyLayout& layout, int32_t day, int32_t weekday,
                        int32_t time, uint32_t index) {
  return static_cast<uint64_t>(static_cast<int64_t>(day) - range.lowDay) << layout.dayShift |
         static_cast<uint64_t>(weekday - range.lowWeekday) << layout.weekdayShift |
         static_cast<uint64_t>(static_cast<int64_t>(time) - range.lowTime) << layout.timeShift | index;
}

// The layout for range and count records; false when the key does not fit into 63 bits (so that
// no part is shifted by 64).
bool layoutFor(const KeyRange& range, uint32_t count, KeyLayout& layout) {
  const int dayBits = bitsFor(static_cast<uint64_t>(static_cast<int64_t>(range.highDay) - range.lowDay));
  const int weekdayBits = bitsFor(static_cast<uint64_t>(range.highWeekday - range.lowWeekday));
  const int timeBits = bitsFor(static_cast<uint64_t>(static_cast<int64_t>(range.highTime) - range.lowTime));
  layout.indexBits = bitsFor(count - 1);
  layout.timeShift = layout.indexBits;
  layout.weekdayShift = layout.timeShift + timeBits;
  layout.dayShift = layout.weekdayShift + weekdayBits;
  layout.keyBits = dayBits + weekdayBits + timeBits;
  return layout.indexBits + layout.keyBits < 64;
}

// The circle of a group: a ring of blocks, each holding up to BlockCapacity members in circular
// order, and a cursor at the run's first record. A member joins just before the cursor, and
// each pass moves the cursor on by one record; so a join moves the members of one block only,
// and the cursor mostly moves a short way.
constexpr uint32_t BlockCapacity = 128;

// One block of a group's circle.
struct CircleBlock {
  uint32_t next;  // the block that follows in the ring
  uint32_t size;
  uint32_t members[BlockCapacity];
};

// Work areas kept from one sort to the next, so that their memory is not cleared and mapped
// again for every sort.
struct SortWork {
  std::vector<ScheduleRecord*> records;  // the records in starting order, then in their new order
  std::vector<ScheduleRecord*> moved;    // the records being put in the order of the sorted keys
  std::vector<uint64_t> keys;            // packed keys, then sorted
  std::vector<uint64_t> spare;           // the radix sort's second buffer of keys
  std::vector<uint32_t> counts;          // the radix sort's counts of digits
  std::vector<ScheduleRecord*> group;    // a group's records while they are put in order
  std::vector<uint64_t> placedBits;      // a bit for each starting position already ordered
  std::vector<int32_t> placedTree;       // a count tree of placedBits, one count per word
  std::vector<CircleBlock> circle;       // the blocks of a group's circle
  std::vector<int16_t> weekdays;         // the weekday part of each key before packing
  std::vector<uint32_t> timeRanks;       // the rank of each time among the view's times
};

SortWork work;

// Erases the progress message on the first line of the guide panel.
void eraseMessage() {
  cursorTo(GuideColumn, MessageRow);
  clearToLineEnd();
}

// Puts work.records into the order of the sorted work.keys, whose lowest indexBits bits are
// the starting positions.
void gatherRecords(uint32_t count, int indexBits) {
  const uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
  work.moved.resize(count);
  for (uint32_t k = 0; k < count; k++) work.moved[k] = work.records[work.keys[k] & indexMask];
  work.records.swap(work.moved);
}

// The most bits of a key that one pass of the radix sort takes.
constexpr int MaxDigitBits = 11;

// Sorts work.keys, packed keys whose lowest indexBits bits are the starting position, given in
// that order, by their upper keyBits bits, then puts work.records in the same order: a radix sort
// of up to MaxDigitBits bits a pass from the lowest, passing over the digits that are the same
// in every key.
void sortPackedKeys(uint32_t count, int indexBits, int keyBits) {
  uint64_t* keys = work.keys.data();
  if (count < 256 || keyBits == 0) {
    std::sort(keys, keys + count);
    gatherRecords(count, indexBits);
    return;
  }
  const int passes = (keyBits + MaxDigitBits - 1) / MaxDigitBits;
  const int width = (keyBits + passes - 1) / passes;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  work.counts.assign(static_cast<size_t>(passes) << width, 0);
  uint32_t* counts = work.counts.data();
  for (uint32_t i = 0; i < count; i++)
    for (int p = 0; p < passes; p++)
      ++counts[(static_cast<size_t>(p) << width) + (keys[i] >> (indexBits + p * width) & mask)];
  work.spare.resize(count);
  uint64_t* otherKeys = work.spare.data();
  bool swapped = false;
  for (int p = 0; p < passes; p++) {
    uint32_t* c = counts + (static_cast<size_t>(p) << width);
    const int shift = indexBits + p * width;
    if (c[keys[0] >> shift & mask] == count) continue;  // one value: the order stays
    uint32_t start = 0;
    for (uint64_t d = 0; d <= mask; d++) {
      const uint32_t here = c[d];
      c[d] = start;
      start += here;
    }
    for (uint32_t i = 0; i < count; i++) otherKeys[c[keys[i] >> shift & mask]++] = keys[i];
    std::swap(keys, otherKeys);
    swapped = !swapped;
  }
  if (swapped) work.keys.swap(work.spare);
  gatherRecords(count, indexBits);
}

// The key of an entry of the general path, in the order of sortsBefore.
struct FullKey {
  int64_t major;  // startKey and weekday, in their signed order
  int32_t time;
  uint32_t index;  // position in the starting order
};

// Puts the full keys of the records into work.keys as packed keys of their rank among the
// distinct keys and their position: the keys of a view whose parts do not fit into 64 bits.
void rankFullKeys(uint32_t count, int indexBits) {
  std::vector<FullKey> full(count);
  for (uint32_t i = 0; i < count; i++) {
    const ScheduleRecord* r = work.records[i];
    full[i] = FullKey{static_cast<int64_t>(r->startKey) * 65536 + (r->weekday + 32768), r->startTime, i};
  }
  std::sort(full.begin(), full.end(), [](const FullKey& a, const FullKey& b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.time != b.time) return a.time < b.time;
    return a.index < b.index;
  });
  uint64_t rank = 0;
  for (uint32_t k = 0; k < count; k++) {
    if (k > 0 && (full[k].major != full[k - 1].major || full[k].time != full[k - 1].time)) rank++;
    work.keys[k] = rank << indexBits | full[k].index;
  }
}

// --- The starting positions already ordered: a bit set with a count tree over its words. ---

// Clears the set for positions 0..count-1.
void resetPlaced(uint32_t count) {
  const size_t words = count / 64 + 1;
  work.placedBits.assign(words, 0);
  work.placedTree.assign(words + 1, 0);
}

// The number of ordered positions below position.
inline uint32_t placedBelow(uint32_t position) {
  const uint32_t word = position / 64;
  int32_t sum = std::popcount(work.placedBits[word] & ((uint64_t{1} << (position % 64)) - 1));
  const int32_t* tree = work.placedTree.data();
  for (uint32_t p = word; p > 0; p &= p - 1) sum += tree[p];
  return static_cast<uint32_t>(sum);
}

// Marks the positions of keys[0..count) ordered (ascending positions, lowest bits of each key).
void markPlaced(const uint64_t* keys, uint32_t count, uint64_t indexMask) {
  int32_t* tree = work.placedTree.data();
  const uint32_t size = static_cast<uint32_t>(work.placedTree.size() - 1);
  for (uint32_t k = 0; k < count;) {
    const uint32_t word = static_cast<uint32_t>((keys[k] & indexMask) / 64);
    uint64_t bits = 0;
    int32_t added = 0;
    for (; k < count && (keys[k] & indexMask) / 64 == word; k++, added++)
      bits |= uint64_t{1} << ((keys[k] & indexMask) % 64);
    work.placedBits[word] |= bits;
    for (uint32_t p = word + 1; p <= size; p += p & -p) tree[p] += added;
  }
}

// --- The order inside one group of equal keys. ---

// One group: its members' starting positions (the lowest bits of its sorted keys, ascending)
// and the number of records with a smaller key.
struct Group {
  const uint64_t* keys;
  uint64_t indexMask;
  uint32_t size;
  uint32_t smaller;
};

// The starting position of the group's k-th member.
inline uint32_t memberAt(const Group& group, uint32_t k) {
  return static_cast<uint32_t>(group.keys[k] & group.indexMask);
}

// Positions up to this many words apart have the ordered ones between them counted directly.
constexpr uint32_t NearWords = 4;

// The ordered positions from position from up to below to, of which placedBelowFrom lie below
// from: counted from the bit set directly when they are near, else as the difference of two
// counts.
inline uint32_t placedBetween(uint32_t from, uint32_t to, uint32_t placedBelowFrom) {
  const uint32_t firstWord = from / 64;
  const uint32_t lastWord = to / 64;
  if (lastWord - firstWord > NearWords) return placedBelow(to) - placedBelowFrom;
  const uint64_t* bits = work.placedBits.data();
  const uint64_t low = (uint64_t{1} << (from % 64)) - 1;
  const uint64_t high = (uint64_t{1} << (to % 64)) - 1;
  if (firstWord == lastWord) return static_cast<uint32_t>(std::popcount(bits[firstWord] & high & ~low));
  int sum = std::popcount(bits[firstWord] & ~low) + std::popcount(bits[lastWord] & high);
  for (uint32_t w = firstWord + 1; w < lastWord; w++) sum += std::popcount(bits[w]);
  return static_cast<uint32_t>(sum);
}

// A group's circle while its members join.
struct Circle {
  CircleBlock* blocks;  // work.circle
  uint32_t used;        // blocks in the ring
  uint32_t block;       // the cursor's block
  uint32_t offset;      // the cursor's place in it (its size: just before the next block's first)
  uint32_t length;      // members in the ring
};

// Moves the cursor on by steps (fewer than the members in the ring).
inline void advanceCursor(Circle& circle, uint32_t steps) {
  uint32_t offset = circle.offset + steps;
  uint32_t block = circle.block;
  while (offset > circle.blocks[block].size) {
    offset -= circle.blocks[block].size;
    block = circle.blocks[block].next;
  }
  circle.block = block;
  circle.offset = offset;
}

// Puts member into the ring just before the cursor; a full block is split in two first.
inline void joinBeforeCursor(Circle& circle, uint32_t member) {
  CircleBlock* block = &circle.blocks[circle.block];
  if (block->size == BlockCapacity) {
    constexpr uint32_t Half = BlockCapacity / 2;
    const uint32_t added = circle.used++;
    CircleBlock& upper = circle.blocks[added];
    std::memcpy(upper.members, block->members + Half, Half * sizeof(uint32_t));
    upper.size = Half;
    upper.next = block->next;
    block->size = Half;
    block->next = added;
    if (circle.offset > Half) {
      circle.block = added;
      circle.offset -= Half;
      block = &upper;
    }
  }
  uint32_t* at = block->members + circle.offset;
  std::memmove(at + 1, at, (block->size - circle.offset) * sizeof(uint32_t));
  *at = member;
  block->size++;
  circle.offset++;  // the run's first record stays first, behind the record that joined
  circle.length++;
}

// Writes the ring's members, from the cursor round, as records of the group to out.
void writeCircle(const Circle& circle, ScheduleRecord* const* group, ScheduleRecord** out) {
  const CircleBlock& start = circle.blocks[circle.block];
  for (uint32_t i = circle.offset; i < start.size; i++) *out++ = group[start.members[i]];
  for (uint32_t b = start.next; b != circle.block; b = circle.blocks[b].next) {
    const CircleBlock& block = circle.blocks[b];
    for (uint32_t i = 0; i < block.size; i++) *out++ = group[block.members[i]];
  }
  for (uint32_t i = 0; i < circle.offset; i++) *out++ = group[start.members[i]];
}

// Orders a group whose members do not all join in the same pass: each member joins the run
// when the passes have reached the number of smaller records before it, and after the last
// pass the run is taken out from its first record. The ring holds the members' places in the
// group; records are the group's records in starting order, and are overwritten.
void joinInPasses(const Group& group, uint32_t firstPass, ScheduleRecord** records) {
  const size_t blocks = 2 * (group.size / BlockCapacity) + 2;
  if (work.circle.size() < blocks) work.circle.resize(blocks);
  Circle circle{work.circle.data(), 1, 0, 0, 0};
  circle.blocks[0].next = 0;
  circle.blocks[0].size = 0;
  uint32_t pass = firstPass;
  uint32_t previous = memberAt(group, 0);
  joinBeforeCursor(circle, 0);
  for (uint32_t k = 1; k < group.size; k++) {
    const uint32_t member = memberAt(group, k);
    const uint32_t passes = placedBetween(previous, member, pass);
    if (passes != 0) {
      advanceCursor(circle, passes < circle.length ? passes : passes % circle.length);
      pass += passes;
    }
    joinBeforeCursor(circle, k);
    previous = member;
  }
  advanceCursor(circle, (group.smaller - pass) % circle.length);
  work.group.assign(records, records + group.size);
  writeCircle(circle, work.group.data(), records);
}

// Orders a group that has records with a smaller key; records are its records in starting
// order, and are overwritten.
void orderGroup(const Group& group, ScheduleRecord** records) {
  const uint32_t first = placedBelow(memberAt(group, 0));
  const uint32_t last = placedBelow(memberAt(group, group.size - 1));
  if (first != last) {
    joinInPasses(group, first, records);
    return;
  }
  // Every member joins in the same pass: the run is the members in their order, rotated by the
  // passes after it.
  std::rotate(records, records + (group.smaller - first) % group.size, records + group.size);
}

// Puts work.records, sorted by key with their packed keys in work.keys (indexBits bits of
// starting position under the key), into the order the exchange sort leaves.
void orderRecords(uint32_t count, int indexBits) {
  const uint64_t* keys = work.keys.data();
  ScheduleRecord** records = work.records.data();
  const uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
  resetPlaced(count);
  for (uint32_t start = 0, end; start < count; start = end) {
    const uint64_t key = keys[start] >> indexBits;
    end = start + 1;
    while (end < count && keys[end] >> indexBits == key) end++;
    const Group group{keys + start, indexMask, end - start, start};
    // A single record, or a group with no smaller key, keeps its starting order.
    if (group.size > 1 && start > 0) orderGroup(group, records + start);
    if (end < count) markPlaced(keys + start, group.size, indexMask);
  }
}

// Replaces the times in parts[0..count) (the low halves) by their rank among the distinct times,
// when the view has many more records than its times span seconds: most views have a few dozen
// times in a span of many thousand seconds, and the shorter keys take fewer passes to sort.
void rankTimes(uint64_t* parts, uint32_t count, KeyRange& range) {
  const int64_t span = static_cast<int64_t>(range.highTime) - range.lowTime + 1;
  if (span > count || span > (int64_t{1} << 18)) return;
  std::vector<uint32_t>& ranks = work.timeRanks;
  ranks.assign(static_cast<size_t>(span), 0);
  for (uint32_t i = 0; i < count; i++)
    ranks[static_cast<int32_t>(static_cast<uint32_t>(parts[i])) - range.lowTime] = 1;
  uint32_t rank = 0;
  for (uint32_t& r : ranks) {
    const uint32_t present = r;
    r = rank;
    rank += present;
  }
  for (uint32_t i = 0; i < count; i++) {
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(parts[i]));
    parts[i] = (parts[i] & ~uint64_t{0xFFFFFFFF}) | ranks[time - range.lowTime];
  }
  range.lowTime = 0;
  range.highTime = static_cast<int32_t>(rank - 1);
}

// Fills work.keys with the packed keys of work.records[0..count), whose day and time parts
// stand in work.spare and weekdays in work.weekdays, and puts work.records in order. A view
// already in key order stays as it is.
void orderGathered(uint32_t count, KeyRange range) {
  KeyLayout layout;
  work.keys.resize(count);
  if (!layoutFor(range, count, layout)) {
    rankFullKeys(count, layout.indexBits);
    gatherRecords(count, layout.indexBits);
    orderRecords(count, layout.indexBits);
    return;
  }
  uint64_t* parts = work.spare.data();
  rankTimes(parts, count, range);
  layoutFor(range, count, layout);
  const int16_t* weekdays = work.weekdays.data();
  uint64_t* keys = work.keys.data();
  bool inOrder = true;
  for (uint32_t i = 0; i < count; i++) {
    const auto day = static_cast<int32_t>(parts[i] >> 32);
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(parts[i]));
    keys[i] = packKey(range, layout, day, weekdays[i], time, i);
    if (i > 0 && keys[i] < keys[i - 1]) inOrder = false;
  }
  if (inOrder) return;
  sortPackedKeys(count, layout.indexBits, layout.keyBits);
  orderRecords(count, layout.indexBits);
}

// The day and time parts of a key as work.spare holds them before packing.
inline uint64_t keyParts(int32_t day, int32_t time) {
  return static_cast<uint64_t>(static_cast<uint32_t>(day)) << 32 | static_cast<uint32_t>(time);
}

// Takes the key of record r, starting on day, as the i-th of the records to order.
inline void gatherKey(KeyRange& range, size_t i, int32_t day, const ScheduleRecord* r) {
  takeKey(range, day, r->weekday, r->startTime);
  work.spare[i] = keyParts(day, r->startTime);
  work.weekdays[i] = r->weekday;
}

// How many nodes ahead of the one being read the list walk asks for a record.
constexpr int PrefetchDistance = 12;

// Asks for the cache lines of the record's key fields, for writing.
inline void prefetchRecord(const ScheduleRecord* record) {
  __builtin_prefetch(&record->startKey, 1);
  __builtin_prefetch(&record->weekday, 1);
}

}  // namespace

bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b) {
  if (a->startKey != b->startKey) return a->startKey < b->startKey;
  if (a->weekday != b->weekday) return a->weekday < b->weekday;
  return a->startTime < b->startTime;
}

void exchangeSort(ScheduleRecord** records, int32_t count) {
  if (count < 2) return;
  const auto n = static_cast<uint32_t>(count);
  KeyRange range;
  work.records.assign(records, records + n);
  work.spare.resize(n);
  work.weekdays.resize(n);
  for (uint32_t i = 0; i < n; i++) gatherKey(range, i, records[i]->startKey, records[i]);
  orderGathered(n, range);
  std::copy(work.records.begin(), work.records.begin() + n, records);
}

void sortView() {
  writeAt(GuideColumn, MessageRow, "Now sorting.");
  // Every view record's start is resolved against the window's start (baseDate when open).
  const DayNumber reference = resolveDate(dateWindow.from, baseDate);
  // The view is counted first, so that the work areas are made the right size at once.
  size_t viewSize = 0;
  for (const ListNode* node = viewList.first; node != nullptr; node = node->next) ++viewSize;
  work.records.resize(viewSize);
  work.spare.resize(viewSize);
  work.weekdays.resize(viewSize);
  KeyRange range;
  // The records lie far apart; each is asked for a few nodes before it is read.
  ListNode* ahead = viewList.first;
  for (int i = 0; i < PrefetchDistance && ahead != nullptr; i++) ahead = ahead->next;
  size_t i = 0;
  for (ListNode* node = viewList.first; node != nullptr; node = node->next, i++) {
    if (ahead != nullptr) {
      prefetchRecord(ahead->record);
      ahead = ahead->next;
    }
    ScheduleRecord* r = node->record;
    const DayNumber day = resolveCached(r->startDate, reference);
    r->startKey = day;
    work.records[i] = r;
    gatherKey(range, i, day, r);
  }
  const auto count = static_cast<uint32_t>(viewSize);
  if (count >= 2) {
    orderGathered(count, range);
    // The nodes keep their places; only their record pointers change.
    ScheduleRecord* const* sorted = work.records.data();
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) node->record = *sorted++;
  }
  eraseMessage();
}
