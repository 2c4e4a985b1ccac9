// The program's own heap: every record, node and heap string comes from here, counted
// against a budget so that "free heap" has a real, testable meaning.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define SDB_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDB_HEAP_ASAN 1
#endif
#endif

constexpr int64_t DefaultHeapBudget = 256LL * 1024 * 1024;

// Allocates size bytes (zeroed); ends the program with run-time error 203 when the budget is spent.
void* heapAlloc(size_t size);

// A block counted as `counted` bytes (by the budget, heapBlockSize and heapFree) whose memory is
// only its first `physical` bytes (zeroed; physical <= counted): the counted size is the
// program's bookkeeping of an object that is laid out smaller. Once released, a block of at most
// 4,095 counted and physical bytes is reused by the next heapAllocCounted of its counted size that
// needs no more memory than it has; other such blocks are not reused.
void* heapAllocCounted(size_t counted, size_t physical);

// count calls of heapAllocCounted(counted, physical) in one, the blocks put into blocks[0..count)
// in the order of the calls: the same blocks, figures and errors, with the work of a call done
// once for all of those that fit in the newest chunk.
void heapAllocCountedBlocks(size_t counted, size_t physical, size_t count, void** blocks);

// Allocates count zeroed blocks at once, block i counted as sizes[i] bytes, of physical[i] bytes
// of memory (physical may be nullptr: the counted sizes) aligned to alignments[i] (a power of
// two, at most 8, or HeapTextBlock), side by side in memory: the blocks of one loaded entry. Each is a block
// of its own for heapFree and heapBlockSize, and the budget counts them as count calls of heapAlloc would;
// when they do not all fit, the program ends with run-time error 203.
void heapAllocGroup(size_t count, const size_t* sizes, const size_t* physical, const size_t* alignments,
                    void** blocks);

// The 2-byte tag of a live block of a group: a marker bit, a live bit, a bit for a block laid out
// smaller than it counts, and the counted size, of at most HeapShortSizeMax bytes.
constexpr uint16_t HeapShortTagLive = 0xC000;
constexpr uint16_t HeapShortTagSmaller = 0x2000;
constexpr size_t HeapShortSizeMax = 0x1FFF;

// The alignment that asks heapAllocGroup for a text block of at most HeapShortSizeMax bytes: a
// NUL-terminated text of exactly size - 1 bytes (the caller writes them, no 0 byte among them),
// byte-aligned behind a 1-byte tag, the block's size modulo HeapTextTagModulus. Its size is the
// first place after a 0 byte of the text that agrees with the tag, which is where heapFree and
// heapBlockSize find it: a text cut short in its block shows, unless it is cut by a multiple of
// the modulus. Such a block is not reused once released.
constexpr size_t HeapTextBlock = 0;
constexpr size_t HeapTextTagModulus = 55;

// The 1-byte tag of a live text block of size bytes.
inline unsigned char heapTextTag(size_t size) {
  return static_cast<unsigned char>(size % HeapTextTagModulus);
}

// A block of a group laid out smaller than it counts, its counted size a multiple of 8 of at most
// HeapObjectSizeMax bytes (a record), has a 1-byte tag as well: its counted size in eighths.
constexpr size_t HeapObjectSizeMax = 47 * 8;
constexpr bool heapHasObjectTag(size_t size, size_t physical) {
  return physical < size && size % 8 == 0 && size <= HeapObjectSizeMax;
}
constexpr unsigned char heapObjectTag(size_t size) { return static_cast<unsigned char>(0x4F + size / 8); }

// A live text block of a group that later texts of the same bytes may take instead of a block of
// their own (see the loader), at a place chosen by its bytes.
struct HeapSharedText {
  const char* text;
  size_t length;
};
constexpr size_t HeapSharedTextPlaces = 512;

// Whether block is a text block of a group (HeapTextBlock).
bool heapIsGroupText(const void* block);

// Where the heap cuts its next blocks and what it has counted, kept here for the inline
// functions below. The heap has one cursor of its own; a helper thread that makes blocks beside
// the program's thread has another (heapStartCursor), with chunks of its own until it is joined.
struct HeapCursor {
  char* bump = nullptr;                // the next free byte of the newest chunk
  char* bumpEnd = nullptr;             // the end of the newest chunk
  int64_t budget = DefaultHeapBudget;  // the bytes that may be in use
  int64_t used = 0;                    // the bytes in use
  void* ownChunks = nullptr;           // a helper's cursor: its chunks, newest first, not yet joined
  void* spareChunks = nullptr;         // and chunks of earlier sessions given to it, for its next ones
  uint32_t chunksLeft = UINT32_MAX;    // and how many more chunks it may take (tests lower it)
  HeapSharedText sharedTexts[HeapSharedTextPlaces] = {};  // text blocks later texts may share
};

// The heap's one cursor.
extern HeapCursor heapCursor;

// Cuts the blocks of a group inline where it can: blocks of at most HeapShortSizeMax counted
// bytes that fit in the cursor's newest chunk, each behind the 2-byte tag the heap gives the
// blocks of a group (texts and the blocks heapHasObjectTag names behind their 1-byte tags). False, with
// nothing cut, for anything else. The alignments are HeapTextBlock, 1, 2, 4 or 8.
template <size_t Count>
inline bool heapCutGroupInline(HeapCursor& heap, const size_t (&sizes)[Count],
                               const size_t (&physical)[Count], const size_t (&alignments)[Count],
                               void* (&blocks)[Count]) {
#ifdef SDB_HEAP_ASAN
  // The out-of-line road poisons and unpoisons the chunk's bytes.
  (void)heap, (void)sizes, (void)physical, (void)alignments, (void)blocks;
  return false;
#else
  int64_t total = 0;
  size_t need = 0;
  bool small = true;
#pragma GCC unroll 8
  for (size_t i = 0; i < Count; ++i) {
    total += static_cast<int64_t>(sizes[i]);
    need += physical[i] + alignments[i] + 1;
    small = small && sizes[i] <= HeapShortSizeMax && physical[i] <= sizes[i];
  }
  if (!small || total > heap.budget - heap.used || need > static_cast<size_t>(heap.bumpEnd - heap.bump))
    return false;
  heap.used += total;
  uintptr_t at = reinterpret_cast<uintptr_t>(heap.bump);
#pragma GCC unroll 8
  for (size_t i = 0; i < Count; ++i) {
    if (alignments[i] == HeapTextBlock) {
      *reinterpret_cast<unsigned char*>(at) = heapTextTag(sizes[i]);
      blocks[i] = reinterpret_cast<void*>(at + 1);
      at += 1 + physical[i];
      continue;
    }
    const bool object = heapHasObjectTag(sizes[i], physical[i]);
    const uintptr_t block =
        (at + (object ? 1 : 2) + alignments[i] - 1) & ~static_cast<uintptr_t>(alignments[i] - 1);
    if (object) {
      reinterpret_cast<unsigned char*>(block)[-1] = heapObjectTag(sizes[i]);
    } else {
      const uint16_t smaller = physical[i] < sizes[i] ? HeapShortTagSmaller : 0;
      const uint16_t tag = static_cast<uint16_t>(HeapShortTagLive | smaller | sizes[i]);
      __builtin_memcpy(reinterpret_cast<char*>(block) - 2, &tag, 2);
    }
    blocks[i] = reinterpret_cast<void*>(block);
    at = block + physical[i];
  }
  heap.bump = reinterpret_cast<char*>(at);
  return true;
#endif
}

// heapAllocGroup for a fixed number of blocks, inline for the loader.
template <size_t Count>
inline void heapAllocGroup(const size_t (&sizes)[Count], const size_t (&physical)[Count],
                           const size_t (&alignments)[Count], void* (&blocks)[Count]) {
  if (!heapCutGroupInline(heapCursor, sizes, physical, alignments, blocks))
    heapAllocGroup(Count, sizes, physical, alignments, blocks);
}

// A cursor for a helper thread: nothing counted, a budget it never reaches (the caller keeps the
// heap's budget, counting what the cursor may take), and every other chunk the heap keeps from
// earlier sessions, so that in-process sessions reuse the helper's memory too.
void heapStartCursor(HeapCursor& cursor);

// heapAllocGroup on a helper's cursor, out of line: false, with nothing cut, when no memory could
// be mapped for a new chunk (a helper must not end the program). Touches only the cursor.
bool heapAllocGroupOn(HeapCursor& cursor, size_t count, const size_t* sizes, const size_t* physical,
                      const size_t* alignments, void** blocks);

// The same, inline where the blocks fit in the cursor's newest chunk.
template <size_t Count>
inline bool heapAllocGroupOn(HeapCursor& cursor, const size_t (&sizes)[Count],
                             const size_t (&physical)[Count], const size_t (&alignments)[Count],
                             void* (&blocks)[Count]) {
  return heapCutGroupInline(cursor, sizes, physical, alignments, blocks) ||
         heapAllocGroupOn(cursor, Count, sizes, physical, alignments, blocks);
}

// Whether the pages of the chunk mapped ahead are made present by the heap's helper thread (the
// default). The loader turns it off while two threads make entries: with both processors busy,
// a third thread clearing pages only takes turns with them, and each thread clears its own.
void heapMakePresentAhead(bool on);

// How long the first touch of 2 MiB of a new chunk in huge pages may take before it counts as
// slow. After a few slow ones (more for a heap expected to be large), every further chunk of the
// session, on either thread's road, is mapped in ordinary pages made present in one call. Only
// the layout changes: every block, figure and error is as without it. Tests set 0 to take that
// road after the first few chunks in huge pages; a negative value restores the default of 1 ms.
void heapSetSlowHugeTouch(int64_t nanoseconds);

// Whether the heap left huge pages in this session (heapReleaseAll starts a new one).
bool heapHugePagesSlow();

// Unmaps the chunks heapReleaseAll kept for the next session, so that a test's next session maps
// new ones.
void heapUnmapSpareChunks();

// Adds what a helper's cursor has counted to the heap's count; the cursor counts from 0 again.
// Only while the helper does not use the cursor.
void heapCountCursor(HeapCursor& cursor);

// heapCountCursor, and the cursor's chunks become the heap's (released with the others); the
// cursor is empty then. Only once the helper has stopped using it.
void heapJoinCursor(HeapCursor& cursor);

// Budget minus the bytes in use.
inline int64_t heapFreeBytes() { return heapCursor.budget - heapCursor.used; }

// Bytes in use.
inline int64_t heapUsedBytes() { return heapCursor.used; }

// Releases a block; size must be the size it was allocated with (checked).
void heapFree(void* block, size_t size);

// The size a live block was allocated with, or 0 for nullptr or a block that is no longer live
// (block must come from heapAlloc); for consistency checks of the program's data.
size_t heapBlockSize(const void* block);

// Counts size bytes as in use without a block, for an object kept inside another block that
// the program counts as a block of its own; ends the program with run-time error 203 as
// heapAlloc does when the budget is spent.
void heapCount(size_t size);
// Counts size bytes counted by heapCount as no longer in use.
void heapUncount(size_t size);

// Sets the budget; releases nothing.
void heapSetBudget(int64_t budget);

// Tells the heap how many bytes its blocks are expected to take (a guess, from the sizes of the
// files about to be loaded), so that a heap that stays small is laid out for that size. Only
// the layout changes: every block, figure and error is as without it.
void heapExpect(size_t bytes);

// Releases every block still allocated (end of an in-process session) and resets the counters.
void heapReleaseAll();
