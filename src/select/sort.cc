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
#include <cstring>
#include <vector>

#include "console/places.h"
#include "console/screen.h"
#include "data/dates.h"
#include "data/resolve_cache.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/worker.h"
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

// A vector's allocator that leaves new elements uninitialized: the work areas are written in full
// before they are read, so zeroing them first would only cost a pass over their memory.
template <typename T>
struct Uninitialized : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Uninitialized<U>;
  };
  Uninitialized() = default;
  template <typename U>
  Uninitialized(const Uninitialized<U>&) {}  // NOLINT: as std::allocator converts
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using WorkVector = std::vector<T, Uninitialized<T>>;

// What one thread needs to order groups: the starting positions already ordered (a bit set with
// a count tree over its words) and a group's circle.
struct GroupWork {
  std::vector<uint64_t> placedBits;  // a bit for each starting position already ordered
  std::vector<int32_t> placedTree;   // a count tree of placedBits, one count per word
  std::vector<CircleBlock> circle;   // the blocks of a group's circle
};

// Work areas kept from one sort to the next, so that their memory is not cleared and mapped
// again for every sort. The helper thread's parts are sized by the program's thread, as a helper
// must not allocate.
struct SortWork {
  WorkVector<HeapRef<ScheduleRecord>> records;  // sortView's records in starting order
  WorkVector<uint64_t> keys;                    // packed keys, then sorted
  WorkVector<uint64_t> spare;       // key parts before packing, the key sort's buffer, then the starting
                                    // positions in the sorted order
  std::vector<uint32_t> counts[2];  // the radix sort's counts of digits, for each thread
  WorkVector<int16_t> weekdays;     // the weekday part of each key before packing
  std::vector<uint32_t> timeRanks;  // the rank of each time among the view's times
  GroupWork groups[2];              // for the program's thread and the helper
};

SortWork work;

// Erases the progress message on the first line of the guide panel.
void eraseMessage() {
  cursorTo(GuideColumn, MessageRow);
  clearToLineEnd();
}

// --- The helper thread that takes half of a large sort's work. ---
//
// It runs the jobs the program's thread posts, one at a time, each on its half of the work
// areas, while the program's thread does the other half; no job allocates.

// The helper and the job posted last.
struct SortHelper {
  WorkerThread thread;
  WaitableCount posted;          // the jobs posted so far
  WaitableCount finished;        // the jobs finished so far
  uint32_t jobs = 0;             // the jobs posted (the program's thread's own count)
  void (*job)(void*) = nullptr;  // the job posted last; nullptr ends the helper
  void* context = nullptr;       // and on what
};

SortHelper helper;

void runSortHelper(void*) {
  uint32_t seen = 0;
  for (;;) {
    seen = waitWhileCount(helper.posted, seen);
    if (helper.job == nullptr) return;
    helper.job(helper.context);
    publishCount(helper.finished, seen);
  }
}

// Whether a sort of count records shares its work.
bool wantsHelper(uint32_t count) {
  if (parallelSort == ParallelSort::Never || count < 2) return false;
  if (parallelSort == ParallelSort::Always) return true;
  return count >= SortHelperMinimum && availableProcessors() >= 2;
}

// Starts the helper for a sort of count records when it is to share the work; false when the
// program's thread does all of it.
bool startHelper(uint32_t count) {
  if (!wantsHelper(count)) return false;
  helper.jobs = 0;
  helper.posted.value.store(0);
  helper.finished.value.store(0);
  return startWorkerThread(helper.thread, runSortHelper, nullptr);
}

// Runs job(context) on the helper.
void postJob(void (*job)(void*), void* context) {
  helper.job = job;
  helper.context = context;
  publishCount(helper.posted, ++helper.jobs);
}

// Waits until the helper has finished the job posted last.
void awaitJob() {
  uint32_t done = helper.finished.value.load(std::memory_order_acquire);
  while (done != helper.jobs) done = waitWhileCount(helper.finished, done);
}

// Ends the helper, when one runs.
void stopHelper() {
  if (!helper.thread.running) return;
  postJob(nullptr, nullptr);
  joinWorkerThread(helper.thread);
}

// Runs own(context) here and other(context) on the helper when it runs (else here, after own).
void shareWork(void (*own)(void*), void (*other)(void*), void* context) {
  if (!helper.thread.running) {
    own(context);
    other(context);
    return;
  }
  postJob(other, context);
  own(context);
  awaitJob();
}

// The most bits of a key that one pass of the radix sort takes.
constexpr int MaxDigitBits = 11;

// The digits of a radix sort of keys with keyBits bits above indexBits bits.
struct RadixDigits {
  int indexBits;
  int passes;
  int width;
};

RadixDigits radixDigits(int indexBits, int keyBits) {
  const int passes = (keyBits + MaxDigitBits - 1) / MaxDigitBits;
  return RadixDigits{indexBits, passes, (keyBits + passes - 1) / passes};
}

// Sorts keys[0..count) by their upper bits with other[0..count) as the second buffer and counts
// (passes << width of them) for the digits: a radix sort from the lowest digit, passing over the
// digits that are the same in every key. The sorted keys end in keys.
void radixSort(uint64_t* keys, uint64_t* other, uint32_t count, const RadixDigits& digits, uint32_t* counts) {
  const uint64_t* const sorted = keys;
  const int width = digits.width;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  std::fill(counts, counts + (static_cast<size_t>(digits.passes) << width), 0);
  for (uint32_t i = 0; i < count; i++)
    for (int p = 0; p < digits.passes; p++)
      ++counts[(static_cast<size_t>(p) << width) + (keys[i] >> (digits.indexBits + p * width) & mask)];
  for (int p = 0; p < digits.passes; p++) {
    uint32_t* c = counts + (static_cast<size_t>(p) << width);
    const int shift = digits.indexBits + p * width;
    if (c[keys[0] >> shift & mask] == count) continue;  // one value: the order stays
    uint32_t start = 0;
    for (uint64_t d = 0; d <= mask; d++) {
      const uint32_t here = c[d];
      c[d] = start;
      start += here;
    }
    for (uint32_t i = 0; i < count; i++) other[c[keys[i] >> shift & mask]++] = keys[i];
    std::swap(keys, other);
  }
  if (keys != sorted) std::copy(keys, keys + count, other);
}

// A sort of the packed keys split between the two threads: each sorts half, and the halves are
// merged in two parts, each thread writing one part of the result.
struct SplitKeySort {
  uint32_t count;
  uint32_t half;  // keys[0..half) and keys[half..count) are sorted apart
  RadixDigits digits;
  uint32_t lowerEnd;  // the merge's second part starts with the lower half's keys from here
  uint32_t upperEnd;  // and the upper half's from here
};

void sortLowerHalf(void* context) {
  const auto& s = *static_cast<const SplitKeySort*>(context);
  radixSort(work.keys.data(), work.spare.data(), s.half, s.digits, work.counts[0].data());
}

void sortUpperHalf(void* context) {
  const auto& s = *static_cast<const SplitKeySort*>(context);
  radixSort(work.keys.data() + s.half, work.spare.data() + s.half, s.count - s.half, s.digits,
            work.counts[1].data());
}

// Merges the sorted runs a[0..aCount) and b[0..bCount) (no key in both) into keys.
void mergeRuns(const uint64_t* a, uint32_t aCount, const uint64_t* b, uint32_t bCount, uint64_t* keys) {
  const uint64_t* aEnd = a + aCount;
  const uint64_t* bEnd = b + bCount;
  while (a != aEnd && b != bEnd) *keys++ = *a < *b ? *a++ : *b++;
  keys = std::copy(a, aEnd, keys);
  std::copy(b, bEnd, keys);
}

void mergeFirstPart(void* context) {
  const auto& s = *static_cast<const SplitKeySort*>(context);
  const uint64_t* keys = work.keys.data();
  mergeRuns(keys, s.lowerEnd, keys + s.half, s.upperEnd - s.half, work.spare.data());
}

void mergeSecondPart(void* context) {
  const auto& s = *static_cast<const SplitKeySort*>(context);
  const uint64_t* keys = work.keys.data();
  const uint32_t out = s.lowerEnd + (s.upperEnd - s.half);
  mergeRuns(keys + s.lowerEnd, s.half - s.lowerEnd, keys + s.upperEnd, s.count - s.upperEnd,
            work.spare.data() + out);
}

// Sorts work.keys, packed keys whose lowest indexBits bits are the starting position, given in
// that order, by their upper keyBits bits. With the helper, each thread sorts half and the
// halves are merged, a part on each thread.
void sortPackedKeys(uint32_t count, int indexBits, int keyBits) {
  uint64_t* keys = work.keys.data();
  if (count < 256 || keyBits == 0) {
    std::sort(keys, keys + count);
    return;
  }
  const RadixDigits digits = radixDigits(indexBits, keyBits);
  const size_t countsSize = static_cast<size_t>(digits.passes) << digits.width;
  work.spare.resize(count);
  work.counts[0].resize(countsSize);
  if (!helper.thread.running) {
    radixSort(keys, work.spare.data(), count, digits, work.counts[0].data());
    return;
  }
  work.counts[1].resize(countsSize);
  SplitKeySort split{count, count / 2, digits, 0, 0};
  shareWork(sortLowerHalf, sortUpperHalf, &split);
  // The merge's first part is the count / 2 smallest keys: lowerEnd of the lower half's and the
  // rest of the upper half's, found by a search for where the two halves cross.
  const uint32_t target = count / 2;
  const uint64_t* lower = keys;
  const uint64_t* upper = keys + split.half;
  const uint32_t upperCount = count - split.half;
  uint32_t low = target > upperCount ? target - upperCount : 0;
  uint32_t high = std::min(target, split.half);
  while (low < high) {  // the least i with lower[i] greater than upper[target - i - 1]
    const uint32_t i = low + (high - low) / 2;
    if (lower[i] < upper[target - i - 1]) {
      low = i + 1;
    } else {
      high = i;
    }
  }
  split.lowerEnd = low;
  split.upperEnd = split.half + (target - low);
  shareWork(mergeFirstPart, mergeSecondPart, &split);
  work.keys.swap(work.spare);
}

// The key of an entry of the general path, in the order of sortsBefore.
struct FullKey {
  int64_t major;  // startKey and weekday, in their signed order
  int32_t time;
  uint32_t index;  // position in the starting order
};

// Puts the full keys of the records into work.keys, sorted, as packed keys of their rank among
// the distinct keys and their position: the keys of a view whose parts do not fit into 64 bits.
// The parts stand in work.spare and work.weekdays.
void rankFullKeys(uint32_t count, int indexBits) {
  std::vector<FullKey> full(count);
  for (uint32_t i = 0; i < count; i++) {
    const auto day = static_cast<int32_t>(work.spare[i] >> 32);
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(work.spare[i]));
    full[i] = FullKey{static_cast<int64_t>(day) * 65536 + (work.weekdays[i] + 32768), time, i};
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

// The bits set in word, inline: built for the x86-64 baseline, which has no popcount
// instruction, std::popcount is a call into the compiler's support library.
inline int countBits(uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555u;
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((word * 0x0101010101010101u) >> 56);
}

// Sizes the set for positions 0..count-1; resetPlaced or placeAll clears it.
void sizePlaced(GroupWork& g, uint32_t count) {
  const size_t words = count / 64 + 1;
  g.placedBits.resize(words);
  g.placedTree.resize(words + 1);
}

// Clears the set for positions 0..count-1.
void resetPlaced(GroupWork& g, uint32_t count) {
  sizePlaced(g, count);
  std::fill(g.placedBits.begin(), g.placedBits.end(), 0);
  std::fill(g.placedTree.begin(), g.placedTree.end(), 0);
}

// Makes the set (sized already) hold just the positions of keys[0..count), at once.
void placeAll(GroupWork& g, const uint64_t* keys, uint32_t count, uint64_t indexMask) {
  uint64_t* bits = g.placedBits.data();
  std::fill(g.placedBits.begin(), g.placedBits.end(), 0);
  for (uint32_t k = 0; k < count; k++)
    bits[(keys[k] & indexMask) / 64] |= uint64_t{1} << (keys[k] & indexMask) % 64;
  int32_t* tree = g.placedTree.data();
  const auto size = static_cast<uint32_t>(g.placedTree.size() - 1);
  tree[0] = 0;
  for (uint32_t p = 1; p <= size; p++) tree[p] = countBits(bits[p - 1]);
  for (uint32_t p = 1; p <= size; p++) {
    const uint32_t parent = p + (p & -p);
    if (parent <= size) tree[parent] += tree[p];
  }
}

// The number of ordered positions below position.
inline uint32_t placedBelow(const GroupWork& g, uint32_t position) {
  const uint32_t word = position / 64;
  int32_t sum = countBits(g.placedBits[word] & ((uint64_t{1} << (position % 64)) - 1));
  const int32_t* tree = g.placedTree.data();
  for (uint32_t p = word; p > 0; p &= p - 1) sum += tree[p];
  return static_cast<uint32_t>(sum);
}

// Marks the positions of keys[0..count) ordered (ascending positions, lowest bits of each key).
void markPlaced(GroupWork& g, const uint64_t* keys, uint32_t count, uint64_t indexMask) {
  int32_t* tree = g.placedTree.data();
  const auto size = static_cast<uint32_t>(g.placedTree.size() - 1);
  for (uint32_t k = 0; k < count;) {
    const auto word = static_cast<uint32_t>((keys[k] & indexMask) / 64);
    uint64_t bits = 0;
    int32_t added = 0;
    for (; k < count && (keys[k] & indexMask) / 64 == word; k++, added++)
      bits |= uint64_t{1} << ((keys[k] & indexMask) % 64);
    g.placedBits[word] |= bits;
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
inline uint32_t placedBetween(const GroupWork& g, uint32_t from, uint32_t to, uint32_t placedBelowFrom) {
  const uint32_t firstWord = from / 64;
  const uint32_t lastWord = to / 64;
  if (lastWord - firstWord > NearWords) return placedBelow(g, to) - placedBelowFrom;
  const uint64_t* bits = g.placedBits.data();
  const uint64_t low = (uint64_t{1} << (from % 64)) - 1;
  const uint64_t high = (uint64_t{1} << (to % 64)) - 1;
  if (firstWord == lastWord) return static_cast<uint32_t>(countBits(bits[firstWord] & high & ~low));
  int sum = countBits(bits[firstWord] & ~low) + countBits(bits[lastWord] & high);
  for (uint32_t w = firstWord + 1; w < lastWord; w++) sum += countBits(bits[w]);
  return static_cast<uint32_t>(sum);
}

// A group's circle while its members join.
struct Circle {
  CircleBlock* blocks;  // GroupWork::circle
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

// Writes the starting positions of the ring's members, from the cursor round, to out.
void writeCircle(const Circle& circle, const Group& group, uint64_t* out) {
  const CircleBlock& start = circle.blocks[circle.block];
  for (uint32_t i = circle.offset; i < start.size; i++) *out++ = memberAt(group, start.members[i]);
  for (uint32_t b = start.next; b != circle.block; b = circle.blocks[b].next) {
    const CircleBlock& block = circle.blocks[b];
    for (uint32_t i = 0; i < block.size; i++) *out++ = memberAt(group, block.members[i]);
  }
  for (uint32_t i = 0; i < circle.offset; i++) *out++ = memberAt(group, start.members[i]);
}

// The blocks a circle of size members may need.
size_t circleBlocks(uint32_t size) { return 2 * (size / BlockCapacity) + 2; }

// Orders a group whose members do not all join in the same pass: each member joins the run
// when the passes have reached the number of smaller records before it, and after the last
// pass the run is taken out from its first record. The ring holds the members' places in the
// group; their starting positions go to order in the run's order.
void joinInPasses(GroupWork& g, const Group& group, uint32_t firstPass, uint64_t* order) {
  const size_t blocks = circleBlocks(group.size);
  if (g.circle.size() < blocks) g.circle.resize(blocks);
  Circle circle{g.circle.data(), 1, 0, 0, 0};
  circle.blocks[0].next = 0;
  circle.blocks[0].size = 0;
  uint32_t pass = firstPass;
  uint32_t previous = memberAt(group, 0);
  joinBeforeCursor(circle, 0);
  for (uint32_t k = 1; k < group.size; k++) {
    const uint32_t member = memberAt(group, k);
    const uint32_t passes = placedBetween(g, previous, member, pass);
    if (passes != 0) {
      advanceCursor(circle, passes < circle.length ? passes : passes % circle.length);
      pass += passes;
    }
    joinBeforeCursor(circle, k);
    previous = member;
  }
  advanceCursor(circle, (group.smaller - pass) % circle.length);
  writeCircle(circle, group, order);
}

// Writes the starting positions of a group's members to order in the order the exchange sort
// leaves them.
void orderGroup(GroupWork& g, const Group& group, uint64_t* order) {
  // A single record, or a group with no smaller key, keeps its starting order.
  uint32_t first = 0;
  uint32_t turn = 0;
  if (group.size > 1 && group.smaller > 0) {
    first = placedBelow(g, memberAt(group, 0));
    if (first != placedBelow(g, memberAt(group, group.size - 1))) {
      joinInPasses(g, group, first, order);
      return;
    }
    // Every member joins in the same pass: the run is the members in their order, rotated by
    // the passes after it.
    turn = (group.smaller - first) % group.size;
  }
  for (uint32_t k = turn; k < group.size; k++) *order++ = memberAt(group, k);
  for (uint32_t k = 0; k < turn; k++) *order++ = memberAt(group, k);
}

// The end of the group of sorted keys that starts at start.
inline uint32_t groupEnd(const uint64_t* keys, uint32_t start, uint32_t count, int indexBits) {
  const uint64_t key = keys[start] >> indexBits;
  uint32_t end = start + 1;
  while (end < count && keys[end] >> indexBits == key) end++;
  return end;
}

// Orders the groups from the one that starts at begin to the one that ends at end, with g's
// set holding the positions of every record before begin; the set is marked as far as end.
void orderGroups(GroupWork& g, uint32_t begin, uint32_t end, int indexBits) {
  const uint64_t* keys = work.keys.data();
  uint64_t* order = work.spare.data();
  const uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
  for (uint32_t start = begin, next; start < end; start = next) {
    next = groupEnd(keys, start, end, indexBits);
    const Group group{keys + start, indexMask, next - start, start};
    orderGroup(g, group, order + start);
    if (next < end) markPlaced(g, keys + start, group.size, indexMask);
  }
}

// The groups split between the threads: the program's thread orders those before split, the
// helper those from split on.
struct SplitGroups {
  uint32_t count;
  uint32_t split;
  int indexBits;
};

void orderLowerGroups(void* context) {
  const auto& s = *static_cast<const SplitGroups*>(context);
  resetPlaced(work.groups[0], s.count);
  orderGroups(work.groups[0], 0, s.split, s.indexBits);
}

void orderUpperGroups(void* context) {
  const auto& s = *static_cast<const SplitGroups*>(context);
  GroupWork& g = work.groups[1];
  placeAll(g, work.keys.data(), s.split, (uint64_t{1} << s.indexBits) - 1);
  orderGroups(g, s.split, s.count, s.indexBits);
}

// Fills work.spare with the starting positions in the order the exchange sort leaves, from the
// sorted packed keys in work.keys (indexBits bits of starting position under the key). With
// the helper, the groups are split near the middle and each thread orders one part.
void orderRecords(uint32_t count, int indexBits) {
  const uint64_t* keys = work.keys.data();
  uint32_t split = count;
  if (helper.thread.running) split = groupEnd(keys, count / 2, count, indexBits);
  if (split == count) {
    resetPlaced(work.groups[0], count);
    orderGroups(work.groups[0], 0, count, indexBits);
    return;
  }
  // The helper's areas, made large enough for its largest group here.
  GroupWork& upper = work.groups[1];
  sizePlaced(upper, count);
  uint32_t largest = 0;
  for (uint32_t start = split, next; start < count; start = next) {
    next = groupEnd(keys, start, count, indexBits);
    largest = std::max(largest, next - start);
  }
  if (upper.circle.size() < circleBlocks(largest)) upper.circle.resize(circleBlocks(largest));
  SplitGroups groups{count, split, indexBits};
  shareWork(orderLowerGroups, orderUpperGroups, &groups);
}

// The rank of each time among the distinct times in parts[0..count) (the low halves), from
// range.lowTime on, when the view has many more records than its times span seconds: most
// views have a few dozen times in a span of many thousand seconds, and the shorter keys take
// fewer passes to sort. range then holds the ranks; nullptr (range as it was) otherwise.
const uint32_t* rankTimes(const uint64_t* parts, uint32_t count, KeyRange& range) {
  const int64_t span = static_cast<int64_t>(range.highTime) - range.lowTime + 1;
  if (span > count || span > (int64_t{1} << 18)) return nullptr;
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
  range.lowTime = 0;
  range.highTime = static_cast<int32_t>(rank - 1);
  return ranks.data();
}

// The packing of the gathered keys, split between the threads.
struct SplitPack {
  uint32_t count;
  uint32_t half;
  KeyRange range;
  KeyLayout layout;
  const uint32_t* ranks;  // the rank of each time from rankedFrom on, or nullptr
  int32_t rankedFrom;
  bool inOrder[2];  // each part is in key order
};

// Packs the keys begin..end-1 into work.keys from their parts in work.spare and work.weekdays.
bool packSpan(const SplitPack& s, uint32_t begin, uint32_t end) {
  const uint64_t* parts = work.spare.data();
  const int16_t* weekdays = work.weekdays.data();
  uint64_t* keys = work.keys.data();
  bool inOrder = true;
  for (uint32_t i = begin; i < end; i++) {
    const auto day = static_cast<int32_t>(parts[i] >> 32);
    auto time = static_cast<int32_t>(static_cast<uint32_t>(parts[i]));
    if (s.ranks != nullptr) time = static_cast<int32_t>(s.ranks[time - s.rankedFrom]);
    keys[i] = packKey(s.range, s.layout, day, weekdays[i], time, i);
    if (i > begin && keys[i] < keys[i - 1]) inOrder = false;
  }
  return inOrder;
}

void packLowerHalf(void* context) {
  auto& s = *static_cast<SplitPack*>(context);
  s.inOrder[0] = packSpan(s, 0, s.half);
}

void packUpperHalf(void* context) {
  auto& s = *static_cast<SplitPack*>(context);
  s.inOrder[1] = packSpan(s, s.half, s.count);
}

// Fills work.keys with the packed keys of count records, whose day and time parts stand in
// work.spare and weekdays in work.weekdays, and then work.spare with their starting positions in
// the sorted order; false, with the parts left as they are, when they are in key order already.
bool orderGathered(uint32_t count, KeyRange range) {
  KeyLayout layout;
  work.keys.resize(count);
  if (!layoutFor(range, count, layout)) {
    rankFullKeys(count, layout.indexBits);
    orderRecords(count, layout.indexBits);
    return true;
  }
  SplitPack pack{count, count / 2, range, layout, nullptr, range.lowTime, {}};
  pack.ranks = rankTimes(work.spare.data(), count, pack.range);
  layoutFor(pack.range, count, pack.layout);
  shareWork(packLowerHalf, packUpperHalf, &pack);
  const uint64_t* keys = work.keys.data();
  if (pack.inOrder[0] && pack.inOrder[1] && (pack.half == 0 || keys[pack.half] > keys[pack.half - 1]))
    return false;
  layout = pack.layout;
  sortPackedKeys(count, layout.indexBits, layout.keyBits);
  orderRecords(count, layout.indexBits);
  return true;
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

// orderGathered, then the helper (when one runs) ended.
bool orderWithHelper(uint32_t count, const KeyRange& range) {
  const bool moved = orderGathered(count, range);
  stopHelper();
  return moved;
}

// How many records ahead of the one being read the view's walk asks for a record.
constexpr int PrefetchDistance = 12;

// Asks for the cache lines of the record's key fields, for writing.
inline void prefetchRecord(const ScheduleRecord* record) {
  __builtin_prefetch(&record->startKey, 1);
  __builtin_prefetch(&record->weekday, 1);
}

// The view's records split between the threads for resolving their starts and gathering their
// keys: each thread takes a part and widens a range of its own.
struct SplitGather {
  uint32_t count;
  uint32_t half;
  DayNumber reference;
  KeyRange ranges[2];
};

// Resolves the starts of work.records[begin..end) against reference and gathers their keys.
void gatherSpan(uint32_t begin, uint32_t end, DayNumber reference, KeyRange& range) {
  const HeapRef<ScheduleRecord>* records = work.records.data();
  for (uint32_t i = begin; i < end; i++) {
    if (i + PrefetchDistance < end) prefetchRecord(records[i + PrefetchDistance]);
    ScheduleRecord* r = records[i];
    const DayNumber day = resolveCached(r->startDate, reference);
    r->startKey = day;
    gatherKey(range, i, day, r);
  }
}

void gatherLowerHalf(void* context) {
  auto& s = *static_cast<SplitGather*>(context);
  gatherSpan(0, s.half, s.reference, s.ranges[0]);
}

void gatherUpperHalf(void* context) {
  auto& s = *static_cast<SplitGather*>(context);
  gatherSpan(s.half, s.count, s.reference, s.ranges[1]);
}

}  // namespace

ParallelSort parallelSort = ParallelSort::LargeViews;

bool sortsBefore(const ScheduleRecord* a, const ScheduleRecord* b) {
  if (a->startKey != b->startKey) return a->startKey < b->startKey;
  if (a->weekday != b->weekday) return a->weekday < b->weekday;
  return a->startTime < b->startTime;
}

void exchangeSort(ScheduleRecord** records, int32_t count) {
  if (count < 2) return;
  const auto n = static_cast<uint32_t>(count);
  KeyRange range;
  work.spare.resize(n);
  work.weekdays.resize(n);
  for (uint32_t i = 0; i < n; i++) gatherKey(range, i, records[i]->startKey, records[i]);
  startHelper(n);
  if (!orderWithHelper(n, range)) return;
  const std::vector<ScheduleRecord*> start(records, records + n);
  for (uint32_t k = 0; k < n; k++) records[k] = start[work.spare[k]];
}

void sortView() {
  writeAt(GuideColumn, MessageRow, "Now sorting.");
  // Every view record's start is resolved against the window's start (baseDate when open).
  const DayNumber reference = resolveDate(dateWindow.from, baseDate);
  work.records.clear();
  work.records.reserve(searchedCount());
  for (const ListNode* node = viewList.first; node != nullptr; node = node->next)
    work.records.push_back(node->record);
  const auto count = static_cast<uint32_t>(work.records.size());
  work.spare.resize(count);
  work.weekdays.resize(count);
  SplitGather gather{count, count / 2, reference, {}};
  startHelper(count);
  shareWork(gatherLowerHalf, gatherUpperHalf, &gather);
  KeyRange& range = gather.ranges[0];
  const KeyRange& upper = gather.ranges[1];
  range.lowDay = std::min(range.lowDay, upper.lowDay);
  range.highDay = std::max(range.highDay, upper.highDay);
  range.lowWeekday = std::min(range.lowWeekday, upper.lowWeekday);
  range.highWeekday = std::max(range.highWeekday, upper.highWeekday);
  range.lowTime = std::min(range.lowTime, upper.lowTime);
  range.highTime = std::max(range.highTime, upper.highTime);
  if (count >= 2 && orderWithHelper(count, range)) {
    // The nodes keep their places; only their records change.
    const HeapRef<ScheduleRecord>* start = work.records.data();
    const uint64_t* order = work.spare.data();
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) node->record = start[*order++];
  }
  stopHelper();
  eraseMessage();
}
