// The program's own heap: blocks cut from large chunks of memory (an arena), each behind a
// 4-byte tag that keeps its size and whether it is live, so that sizes are checked on release
// and leftovers go with their chunks. The bytes counted are the sizes asked for, exactly as
// they would be with one system allocation per block; tags, alignment and chunks are the
// heap's own overhead and are not counted against the budget.
#include "host/base/heap.h"

#include <sys/mman.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <string>

#include "host/base/end.h"
#include "host/base/worker.h"

#ifdef SDB_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

HeapCursor heapCursor;

namespace {

// Run-time error of a release with a size that is not the block's own, or of a pointer that
// is not a live block of this heap.
constexpr int InvalidPointerOperation = 204;

// The tag before a block, in one of two forms, told apart by the high bit of the byte right
// before the block. The long tag (4 bytes) is a state byte and the size in the low 24 bits; a
// block of 16 MiB or more has the size field at its maximum and its real size in the 8 bytes
// before the tag. The short tag (2 bytes), for the small blocks of a group, is the marker bit,
// a live bit, a bit for a block laid out smaller than it counts and a 13-bit size. Tags hold the
// counted size; a block laid out smaller has its own states in the long form, and when both of
// its sizes are below 4 KiB, states of its own that keep both (counted | physical << 12), so that
// it can be reused. A text block of a group has a tag of 1 byte with the high bit clear: its size
// modulo HeapTextTagModulus while it is live (below every state of a long tag), TextTagReleased
// once released; so has a block of a group that heapHasObjectTag names: heapObjectTag, above the
// states of a long tag, while it is live, and ObjectTagReleased once released.
constexpr uint32_t LiveBlock = 0x37u << 24;
constexpr uint32_t ReleasedBlock = 0x4Du << 24;
constexpr uint32_t LiveSmallerBlock = 0x38u << 24;
constexpr uint32_t ReleasedSmallerBlock = 0x4Eu << 24;
constexpr uint32_t LivePackedBlock = 0x39u << 24;
constexpr uint32_t ReleasedPackedBlock = 0x4Fu << 24;
constexpr uint32_t PackedSizeMask = 0xFFF;
constexpr unsigned PackedPhysicalShift = 12;
constexpr uint32_t StateMask = 0xFFu << 24;
constexpr uint32_t SizeMask = 0x00FFFFFFu;
constexpr size_t TagSize = sizeof(uint32_t);
constexpr uint16_t ShortTag = 0x8000;
constexpr uint16_t ShortLive = 0x4000;
constexpr uint16_t ShortSmaller = 0x2000;
constexpr uint16_t ShortSizeMask = 0x1FFF;
static_assert((ShortTag | ShortLive) == HeapShortTagLive && ShortSmaller == HeapShortTagSmaller &&
              ShortSizeMask == HeapShortSizeMax);
constexpr unsigned char TextTagReleased = 0x7F;
constexpr unsigned char ObjectTagReleased = 0x4C;
constexpr unsigned char ObjectTagFirst = 0x50;  // heapObjectTag(8)
constexpr unsigned char ObjectTagLast = 0x7E;   // heapObjectTag(HeapObjectSizeMax)
static_assert(heapObjectTag(8) == ObjectTagFirst && heapObjectTag(HeapObjectSizeMax) == ObjectTagLast &&
              (ReleasedPackedBlock >> 24) < ObjectTagFirst && ObjectTagLast < TextTagReleased &&
              HeapTextTagModulus <= ObjectTagReleased && ObjectTagReleased < (ReleasedBlock >> 24));
static_assert(HeapTextTagModulus <= (LiveBlock >> 24) && HeapTextTagModulus <= (LiveSmallerBlock >> 24) &&
              HeapTextTagModulus <= (LivePackedBlock >> 24) && (ReleasedPackedBlock >> 24) < TextTagReleased);
constexpr size_t ShortTagSize = sizeof(uint16_t);
constexpr size_t TextTagSize = 1;

// Chunks grow from 64 KiB to 2 MiB; those of 2 MiB and more are asked to use huge pages,
// which cost far less to touch for the first time than ordinary pages. Once chunks are that
// large, the next one is mapped ahead and its pages are made present by the heap's helper
// thread while the current one fills, so that the kernel's clearing of fresh pages runs beside the program
// rather than in its page faults. Small last chunks keep the pages made present but never used
// to at most one chunk. Smaller chunks have their pages made present when they are mapped:
// one call costs far less than a page fault for each page.
//
// On a virtual machine whose free memory goes back to its host a few seconds after it is freed,
// a huge page made of such memory takes 4-20 ms to touch (the host backs it again, a small page
// at a time) against about 0.1 ms otherwise, while ordinary pages, which come from the guest's
// smaller free blocks, keep their cost of about 1 ms for 2 MiB (but make the program's later
// reads slower). So the heap times the first touch of each new chunk in huge pages; one that
// takes longer than a whole chunk of ordinary pages would is slow. After a few slow ones (one
// for every 16 MiB the heap is expected to take, at least one), every chunk in the session is
// mapped in ordinary pages, made present in one call. The few are not wasted: freed, those huge
// pages stay backed until the host takes them back again, so the next run finds more of them fast.
constexpr size_t FirstChunkSize = 64 * 1024;
constexpr size_t LastChunkSize = 2 * 1024 * 1024;
constexpr size_t HugePageSize = 2 * 1024 * 1024;
constexpr int64_t DefaultSlowHugeTouch = 1000 * 1000;  // nanoseconds

// The heap allows one slow touch for every this many bytes it is expected to take, and at least
// one, before it leaves huge pages.
constexpr size_t BytesPerSlowTouch = 16 * 1024 * 1024;

// The first touch of a huge page that counts as slow, read by the helper threads.
std::atomic<int64_t> slowHugeTouch{DefaultSlowHugeTouch};
std::atomic<int> slowHugeTouches{0};     // slow first touches in the session, on either thread
std::atomic<int> slowTouchesAllowed{1};  // how many may be slow before the heap leaves huge pages
std::atomic<bool> hugePagesSlow{false};  // whether they reached those allowed

// A heap expected to stay at most this large (heapExpect) starts with one chunk of the expected
// size and maps nothing ahead: the helper thread would cost more than it saves. A heap expected
// to be larger starts with chunks of the largest size at once.
constexpr size_t SmallHeapLimit = 8 * 1024 * 1024;

// Released blocks of these sizes are reused by the next block of the same size (a smaller
// block cannot hold the link; a larger one is not worth keeping).
constexpr size_t SmallestReused = 8;
constexpr size_t LargestReused = 4096;

struct Chunk {
  Chunk* previous;  // the chunk before, or nullptr
  size_t size;      // bytes of the mapping, this header included
  size_t cut;       // bytes from the chunk's start that blocks were cut from (brought up to
                    // date when a newer chunk takes over)
};

// The bytes a chunk must have for need bytes of blocks: its header, and room for their tags and
// alignment.
size_t roomFor(size_t need) { return need + sizeof(Chunk) + 64; }

Chunk* chunks = nullptr;       // the newest chunk
Chunk* spareChunks = nullptr;  // chunks of earlier sessions, zeroed again, for the next ones
void* readyChunk = nullptr;    // memory mapped ahead for a chunk, or nullptr
size_t readySize = 0;          // the bytes of readyChunk
bool readyHuge = false;        // whether it was mapped in huge pages
bool readyPresent = false;     // whether the helper thread was asked to make its pages present
char*& bump = heapCursor.bump;
char*& bumpEnd = heapCursor.bumpEnd;
size_t nextChunkSize = FirstChunkSize;
size_t expectedBytes = 0;           // the heap's expected size (heapExpect), 0 when not known
size_t mappedBytes = 0;             // bytes of the chunks mapped for blocks, those mapped ahead left out
void* reusable[LargestReused + 1];  // released blocks by size, linked through their first bytes
void* reusableSmaller[LargestReused + 1];  // and those laid out smaller, by their counted size
int64_t& budget = heapCursor.budget;
int64_t& used = heapCursor.used;

[[noreturn]] void overflow() { fatalEnd(HeapOverflow, "sdb: heap overflow (error 203)"); }

// The alignment of a block: that of any object whose size it is (at most 8).
size_t alignmentFor(size_t size) {
  if (size % 8 == 0) return 8;
  if (size % 4 == 0) return 4;
  if (size % 2 == 0) return 2;
  return 1;
}

uint32_t readTag(const void* block) {
  uint32_t tag;
  std::memcpy(&tag, static_cast<const char*>(block) - TagSize, TagSize);
  return tag;
}

void writeTag(void* block, uint32_t tag) { std::memcpy(static_cast<char*>(block) - TagSize, &tag, TagSize); }

uint16_t readShortTag(const void* block) {
  uint16_t tag;
  std::memcpy(&tag, static_cast<const char*>(block) - ShortTagSize, ShortTagSize);
  return tag;
}

void writeShortTag(void* block, uint16_t tag) {
  std::memcpy(static_cast<char*>(block) - ShortTagSize, &tag, ShortTagSize);
}

bool hasShortTag(const void* block) { return (static_cast<const unsigned char*>(block)[-1] & 0x80) != 0; }

// Whether a block has the 1-byte tag of a text.
bool hasTextTag(const void* block) {
  const unsigned char tag = static_cast<const unsigned char*>(block)[-1];
  return tag < HeapTextTagModulus || tag == TextTagReleased;
}

// Whether a block has the 1-byte tag of heapHasObjectTag's blocks.
bool hasObjectTag(const void* block) {
  const unsigned char tag = static_cast<const unsigned char*>(block)[-1];
  return (tag >= ObjectTagFirst && tag <= ObjectTagLast) || tag == ObjectTagReleased;
}

// The size of a live text block: the first place after a 0 byte that agrees with its tag; 0 when
// there is none within the largest size of a text block.
size_t textBlockSize(const void* block) {
  const auto* text = static_cast<const char*>(block);
  const unsigned char tag = static_cast<const unsigned char*>(block)[-1];
  for (size_t size = 1; size <= ShortSizeMask; ++size) {
    if (text[size - 1] == '\0' && size % HeapTextTagModulus == tag) return size;
  }
  return 0;
}

// Whether a long tag keeps a block's physical size beside its counted one.
bool packedState(uint32_t state) { return state == LivePackedBlock || state == ReleasedPackedBlock; }

// The size a long tag names, reading the 8 bytes before it for a large block.
size_t taggedSize(const void* block, uint32_t tag) {
  if ((tag & SizeMask) != SizeMask) return tag & SizeMask;
  uint64_t size;
  std::memcpy(&size, static_cast<const char*>(block) - TagSize - sizeof size, sizeof size);
  return static_cast<size_t>(size);
}

// Whether the block is live, its counted size, and whether it is laid out smaller than that.
bool liveBlock(const void* block, size_t& size, bool& smaller) {
  if (hasTextTag(block)) {
    // A released text's bytes are not read: they may be poisoned.
    const bool live = static_cast<const unsigned char*>(block)[-1] != TextTagReleased;
    size = live ? textBlockSize(block) : 0;
    smaller = false;
    return live && size != 0;
  }
  if (hasObjectTag(block)) {
    const unsigned char tag = static_cast<const unsigned char*>(block)[-1];
    size = tag == ObjectTagReleased ? 0 : size_t{8} * (tag - (ObjectTagFirst - 1));
    smaller = true;
    return tag != ObjectTagReleased;
  }
  if (hasShortTag(block)) {
    const uint16_t tag = readShortTag(block);
    size = tag & ShortSizeMask;
    smaller = (tag & ShortSmaller) != 0;
    return (tag & ShortLive) != 0;
  }
  const uint32_t tag = readTag(block);
  const uint32_t state = tag & StateMask;
  size = packedState(state) ? tag & PackedSizeMask : taggedSize(block, tag);
  smaller = state == LiveSmallerBlock || state == ReleasedSmallerBlock || packedState(state);
  return state == LiveBlock || state == LiveSmallerBlock || state == LivePackedBlock;
}

// The physical size a long tag keeps beside the counted one, or 0 when it keeps none.
size_t packedPhysical(const void* block) {
  if (hasShortTag(block) || hasTextTag(block) || hasObjectTag(block)) return 0;
  const uint32_t tag = readTag(block);
  return packedState(tag & StateMask) ? (tag & SizeMask) >> PackedPhysicalShift : 0;
}

// Marks a block live or released, keeping the form of its tag and whether it is laid out smaller.
void setLive(void* block, size_t size, bool live, bool smaller) {
  if (hasTextTag(block)) {
    static_cast<unsigned char*>(block)[-1] = live ? heapTextTag(size) : TextTagReleased;
  } else if (hasObjectTag(block)) {
    static_cast<unsigned char*>(block)[-1] = live ? heapObjectTag(size) : ObjectTagReleased;
  } else if (hasShortTag(block)) {
    writeShortTag(block, static_cast<uint16_t>(ShortTag | (live ? ShortLive : 0) |
                                               (smaller ? ShortSmaller : 0) | size));
  } else {
    const uint32_t tag = readTag(block);
    uint32_t state = live ? LiveBlock : ReleasedBlock;
    if (packedState(tag & StateMask)) {
      state = live ? LivePackedBlock : ReleasedPackedBlock;
    } else if (smaller) {
      state = live ? LiveSmallerBlock : ReleasedSmallerBlock;
    }
    writeTag(block, state | (tag & SizeMask));
  }
}

// The helper that makes the pages of chunks mapped ahead present: one thread for the life of
// the process, started with the first chunk mapped ahead and told of each next one through a
// small ring. It never allocates (a thread's first malloc or free makes the C library reserve
// an arena of its own, 64 MiB of address space that a limit on it counts).
constexpr uint32_t RegionRing = 8;  // more than the chunks ever mapped ahead at once

struct PresentHelper {
  void* starts[RegionRing];  // the regions asked for, region k in place k % RegionRing
  size_t sizes[RegionRing];
  bool huge[RegionRing];          // and whether each is in huge pages
  WaitableCount asked;            // regions asked for
  std::atomic<uint32_t> done{0};  // regions made present
  WorkerThread thread;
  bool failed = false;  // no thread could be started: pages come on first touch
};

PresentHelper presentHelper;
bool presentAhead = true;  // chunks mapped ahead are made present

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Makes the size bytes at memory present in one call, where the kernel can; otherwise they
// come on first touch.
void makePresent(void* memory, size_t size) {
#ifdef MADV_POPULATE_WRITE
  madvise(memory, size, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

// Tells the system to keep memory in ordinary pages, in case it gives huge pages unasked.
void keepOrdinary(void* memory, size_t size) {
#ifdef MADV_NOHUGEPAGE
  madvise(memory, size, MADV_NOHUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}

// Huge pages are slow for the rest of the session when the first touch of size bytes of them
// took from start until now longer than a slow huge page.
void noteHugeTouch(int64_t start, size_t size) {
  const int64_t took = monotonicNanoseconds() - start;
  if (took < slowHugeTouch.load(std::memory_order_relaxed) * static_cast<int64_t>(size / HugePageSize))
    return;
  if (slowHugeTouches.fetch_add(1, std::memory_order_relaxed) + 1 >=
      slowTouchesAllowed.load(std::memory_order_relaxed))
    hugePagesSlow.store(true, std::memory_order_relaxed);
}

// Whether a new chunk of size bytes is mapped in huge pages.
bool inHugePages(size_t size) {
  return size >= HugePageSize && !hugePagesSlow.load(std::memory_order_relaxed);
}

// The helper's work: makes each region asked for present (the kernel clears its pages),
// leaving its bytes as they are, in order, and waits for the next. A region in huge pages is
// timed as a first touch is.
void makeRegionsPresent(void*) {
  PresentHelper& helper = presentHelper;
  uint32_t done = 0;
  for (;;) {
    const uint32_t asked = helper.asked.value.load(std::memory_order_acquire);
    if (asked == done) {
      waitWhileCount(helper.asked, asked);
      continue;
    }
    const uint32_t place = done % RegionRing;
    const int64_t start = helper.huge[place] ? monotonicNanoseconds() : 0;
    makePresent(helper.starts[place], helper.sizes[place]);
    if (helper.huge[place]) noteHugeTouch(start, helper.sizes[place]);
    ++done;
    helper.done.store(done, std::memory_order_release);
  }
}

// Asks the helper to make the pages of size bytes at memory present; nothing is written there
// before the program uses it, not even a chunk header, so that the helper does all the
// clearing. False when there is no helper to ask: the pages are the caller's to make present.
bool startMakingPresent(void* memory, size_t size, bool huge) {
#ifdef MADV_POPULATE_WRITE
  PresentHelper& helper = presentHelper;
  if (helper.failed || !presentAhead) return false;
  if (!helper.thread.running && !startWorkerThread(helper.thread, makeRegionsPresent, nullptr)) {
    helper.failed = true;
    return false;
  }
  const uint32_t asked = helper.asked.value.load(std::memory_order_relaxed);
  // A full ring (never, with one chunk mapped ahead) leaves the region to the caller.
  if (asked - helper.done.load(std::memory_order_acquire) >= RegionRing) return false;
  helper.starts[asked % RegionRing] = memory;
  helper.sizes[asked % RegionRing] = size;
  helper.huge[asked % RegionRing] = huge;
  publishCount(helper.asked, asked + 1);
  return true;
#else
  (void)memory;
  (void)size;
  (void)huge;
  return false;
#endif
}

// Maps size bytes for a chunk. A chunk in huge pages (huge, at least huge-page size) starts on
// a huge-page boundary, so that all of it can be backed by huge pages; nothing of it is present
// yet. A chunk in ordinary pages has them made present in the same call when present is set.
// When the memory is not there, a chunk that is needed ends the program with run-time error
// 203; one that is not is nullptr.
void* mapChunk(size_t size, bool needed, bool huge, bool present) {
  const size_t mapped = huge ? size + HugePageSize : size;
  // A chunk of huge-page size in ordinary pages is told so before its pages are made present,
  // in case the system gives huge pages unasked.
  const bool apart = !huge && size >= HugePageSize;
  const int populate = present && !apart ? MAP_POPULATE : 0;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  if (memory == MAP_FAILED) {
    if (needed) overflow();
    return nullptr;
  }
  if (huge) {
    // Trims the mapping to an aligned piece of size bytes.
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + HugePageSize - 1) & ~static_cast<uintptr_t>(HugePageSize - 1);
    if (aligned > start) munmap(memory, aligned - start);
    if (aligned + size < start + mapped)
      munmap(reinterpret_cast<void*>(aligned + size), start + mapped - aligned - size);
    memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, size, MADV_HUGEPAGE);
#endif
  } else if (apart) {
    keepOrdinary(memory, size);
    if (present) makePresent(memory, size);
  }
  return memory;
}

// Writes the size into the header of a chunk just mapped, its first touch. For a chunk in huge
// pages that is the fault that makes its first huge page present, and it is timed: when it is
// slow, the rest of the chunk goes to ordinary pages, made present at once.
void touchNewChunk(void* memory, size_t size, bool huge) {
  const int64_t start = huge ? monotonicNanoseconds() : 0;
  static_cast<Chunk*>(memory)->size = size;
  if (!huge) return;
  noteHugeTouch(start, HugePageSize);
  if (size > HugePageSize && hugePagesSlow.load(std::memory_order_relaxed)) {
    char* rest = static_cast<char*>(memory) + HugePageSize;
    keepOrdinary(rest, size - HugePageSize);
    makePresent(rest, size - HugePageSize);
  }
}

// Maps a chunk of size bytes (needed as mapChunk says) with its size written: in huge pages
// while they are fast, otherwise in ordinary pages made present.
Chunk* newChunk(size_t size, bool needed) {
  const bool huge = inHugePages(size);
  void* memory = mapChunk(size, needed, huge, !huge);
  if (memory == nullptr) return nullptr;
  touchNewChunk(memory, size, huge);
  return static_cast<Chunk*>(memory);
}

// Takes the first chunk of the list with room for need bytes out of it; nullptr when none has.
Chunk* takeSpare(Chunk*& list, size_t need) {
  for (Chunk** spare = &list; *spare != nullptr; spare = &(*spare)->previous) {
    Chunk* chunk = *spare;
    if (chunk->size < roomFor(need)) continue;
    *spare = chunk->previous;
    return chunk;
  }
  return nullptr;
}

// Makes chunk (its size written) the newest of a cursor's chunks, after newest, and the one the
// cursor's blocks are cut from; the chunk it returns is the newest.
Chunk* startChunk(HeapCursor& cursor, Chunk* newest, Chunk* chunk) {
  if (newest != nullptr) newest->cut = static_cast<size_t>(cursor.bump - reinterpret_cast<char*>(newest));
  chunk->previous = newest;
  chunk->cut = sizeof(Chunk);
  cursor.bump = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
  cursor.bumpEnd = reinterpret_cast<char*>(chunk) + chunk->size;
  POISON(cursor.bump, static_cast<size_t>(cursor.bumpEnd - cursor.bump));
  return chunk;
}

// Makes the chunk the one the heap's blocks are cut from.
void useChunk(Chunk* chunk) {
  chunks = startChunk(heapCursor, chunks, chunk);
  if (nextChunkSize < LastChunkSize) nextChunkSize *= 2;
}

// Makes the chunk mapped ahead one to use: its size written, and, unless the helper thread was
// asked to, its pages made present, timed as a new chunk's first touch is while in huge pages.
Chunk* takeReadyChunk() {
  void* memory = readyChunk;
  readyChunk = nullptr;
  if (!readyPresent && readyHuge && !hugePagesSlow.load(std::memory_order_relaxed)) {
    touchNewChunk(memory, readySize, true);
  } else {
    if (!readyPresent) {
      // Nothing of it is present yet; in huge pages only if they turned slow since it was mapped.
      if (readyHuge) keepOrdinary(memory, readySize);
      makePresent(memory, readySize);
    }
    static_cast<Chunk*>(memory)->size = readySize;
  }
  return static_cast<Chunk*>(memory);
}

// Makes a chunk with room for at least need bytes the one blocks are cut from: a spare chunk of
// an earlier session, the chunk mapped ahead, or a new one. Once the chunks are of huge-page
// size, the next one is mapped ahead.
void addChunk(size_t need) {
  // A spare chunk that is large enough is taken first: its pages are present already.
  if (Chunk* spare = takeSpare(spareChunks, need)) {
    useChunk(spare);
    return;
  }
  if (readyChunk != nullptr && readySize >= roomFor(need)) {
    useChunk(takeReadyChunk());
  } else {
    size_t size = nextChunkSize;
    // A heap expected to stay small gets the rest of what it expects in one chunk.
    if (expectedBytes > mappedBytes + size && expectedBytes <= SmallHeapLimit) {
      size = (expectedBytes - mappedBytes + FirstChunkSize - 1) & ~(FirstChunkSize - 1);
      if (size >= HugePageSize / 2) size = (size + HugePageSize - 1) & ~(HugePageSize - 1);
    } else if (expectedBytes > SmallHeapLimit && size < LastChunkSize) {
      size = LastChunkSize;
      nextChunkSize = LastChunkSize;
    }
    while (size < roomFor(need)) size *= 2;
    useChunk(newChunk(size, true));
    mappedBytes += size;
  }
  // Once a heap expected to stay small has grown to twice that, the expectation was wrong.
  const bool staysSmall =
      expectedBytes != 0 && expectedBytes <= SmallHeapLimit && mappedBytes < 2 * expectedBytes;
  if (readyChunk == nullptr && nextChunkSize >= HugePageSize && !staysSmall) {
    readySize = nextChunkSize;
    readyHuge = inHugePages(readySize);
    readyChunk = mapChunk(readySize, false, readyHuge, false);
    readyPresent = readyChunk != nullptr && startMakingPresent(readyChunk, readySize, readyHuge);
  }
}

// The bytes a block's tag takes before it: short tags for the small blocks of a group, and the
// 1-byte tags for its texts and for the blocks heapHasObjectTag names.
inline size_t tagBytes(size_t size, bool group, size_t alignment, size_t physical) {
  if (group && size <= ShortSizeMask) {
    return alignment == HeapTextBlock || heapHasObjectTag(size, physical) ? TextTagSize : ShortTagSize;
  }
  return TagSize + (size >= SizeMask ? sizeof(uint64_t) : 0);
}

// The place of a block of size bytes and the given alignment after the byte at, with before
// bytes of tag in front of it (a text block is byte-aligned).
inline uintptr_t placeAfter(uintptr_t at, size_t before, size_t alignment) {
  if (alignment == HeapTextBlock) return at + before;
  return (at + before + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

// Writes the tag (and large size) of a new live block of the counted size laid out in physical
// bytes.
inline void tagNewBlock(void* block, size_t size, size_t before, size_t physical) {
  const bool smaller = physical < size;
  if (before == TextTagSize) {
    static_cast<unsigned char*>(block)[-1] = smaller ? heapObjectTag(size) : heapTextTag(size);
  } else if (before == ShortTagSize) {
    writeShortTag(block, static_cast<uint16_t>(ShortTag | ShortLive | (smaller ? ShortSmaller : 0) | size));
  } else if (size >= SizeMask) {
    const uint64_t realSize = size;
    std::memcpy(static_cast<char*>(block) - TagSize - sizeof realSize, &realSize, sizeof realSize);
    writeTag(block, (smaller ? LiveSmallerBlock : LiveBlock) | SizeMask);
  } else if (smaller && size <= PackedSizeMask) {
    writeTag(block, LivePackedBlock | static_cast<uint32_t>(size | physical << PackedPhysicalShift));
  } else {
    writeTag(block, (smaller ? LiveSmallerBlock : LiveBlock) | static_cast<uint32_t>(size));
  }
}

// Makes a chunk of a helper's cursor with room for at least need bytes the one its blocks are
// cut from; false when no memory could be mapped. Touches only the cursor and the new chunk.
bool addOwnChunk(HeapCursor& cursor, size_t need) {
  if (cursor.chunksLeft == 0) return false;
  auto* spares = static_cast<Chunk*>(cursor.spareChunks);
  Chunk* chunk = takeSpare(spares, need);
  cursor.spareChunks = spares;
  if (chunk == nullptr) {
    size_t size = LastChunkSize;
    while (size < roomFor(need)) size *= 2;
    chunk = newChunk(size, false);
    if (chunk == nullptr) return false;
  }
  --cursor.chunksLeft;
  cursor.ownChunks = startChunk(cursor, static_cast<Chunk*>(cursor.ownChunks), chunk);
  return true;
}

// Cuts count new blocks, one after the other, from the cursor's newest chunk (a new chunk when
// they may not fit: the heap's own, or for a helper's cursor one of the cursor's own, false when
// none could be mapped), block i counted as sizes[i] bytes and laid out in physical[i] (nullptr:
// the counted sizes); fresh memory of a mapping is zero already.
bool cutBlocks(HeapCursor& cursor, size_t count, const size_t* sizes, const size_t* physical,
               const size_t* alignments, void** blocks, bool group) {
  size_t need = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t bytes = physical != nullptr ? physical[i] : sizes[i];
    need += bytes + (alignments[i] == HeapTextBlock ? 0 : alignments[i] - 1) +
            tagBytes(sizes[i], group, alignments[i], bytes);
  }
  if (cursor.bump == nullptr || need > static_cast<size_t>(cursor.bumpEnd - cursor.bump)) {
    if (&cursor == &heapCursor) {
      addChunk(need);
    } else if (!addOwnChunk(cursor, need)) {
      return false;
    }
  }
  uintptr_t at = reinterpret_cast<uintptr_t>(cursor.bump);
  for (size_t i = 0; i < count; ++i) {
    const size_t bytes = physical != nullptr ? physical[i] : sizes[i];
    const size_t before = tagBytes(sizes[i], group, alignments[i], bytes);
    const uintptr_t block = placeAfter(at, before, alignments[i]);
    UNPOISON(reinterpret_cast<char*>(at), block + bytes - at);
    blocks[i] = reinterpret_cast<void*>(block);
    tagNewBlock(blocks[i], sizes[i], before, bytes);
    at = block + bytes;
  }
  cursor.bump = reinterpret_cast<char*>(at);
  return true;
}

}  // namespace

void* heapAlloc(size_t size) {
  if (static_cast<int64_t>(size) > budget - used) overflow();
  void* block;
  if (size >= SmallestReused && size <= LargestReused && reusable[size] != nullptr) {
    block = reusable[size];
    UNPOISON(block, size);
    std::memcpy(&reusable[size], block, sizeof(void*));
    std::memset(block, 0, size);
    setLive(block, size, true, false);
  } else {
    const size_t alignment = alignmentFor(size);
    cutBlocks(heapCursor, 1, &size, nullptr, &alignment, &block, false);
  }
  used += static_cast<int64_t>(size);
  return block;
}

void* heapAllocCounted(size_t counted, size_t physical) {
  if (physical >= counted) return heapAlloc(counted);
  if (static_cast<int64_t>(counted) > budget - used) overflow();
  void* block = counted <= LargestReused ? reusableSmaller[counted] : nullptr;
  const size_t own = block != nullptr ? packedPhysical(block) : 0;
  if (block != nullptr && own >= physical && alignmentFor(own) >= alignmentFor(physical)) {
    UNPOISON(block, own);
    std::memcpy(&reusableSmaller[counted], block, sizeof(void*));
    std::memset(block, 0, own);
    setLive(block, counted, true, true);
  } else {
    const size_t alignment = alignmentFor(physical);
    cutBlocks(heapCursor, 1, &counted, &physical, &alignment, &block, false);
  }
  used += static_cast<int64_t>(counted);
  return block;
}

void heapAllocCountedBlocks(size_t counted, size_t physical, size_t count, void** blocks) {
  size_t k = 0;
  // While no released block of the size waits to be reused and the budget holds them all, the
  // blocks are cut here one after the other, where count calls would cut them.
  if (physical < counted && counted <= LargestReused && reusableSmaller[counted] == nullptr &&
      budget - used >= 0 && count <= static_cast<uint64_t>(budget - used) / counted) {
    const size_t alignment = alignmentFor(physical);
    const size_t before = tagBytes(counted, false, alignment, physical);
    const size_t need = physical + alignment - 1 + before;
    while (k < count) {
      if (bump == nullptr || need > static_cast<size_t>(bumpEnd - bump)) {
        blocks[k++] = heapAllocCounted(counted, physical);  // the next chunk
        continue;
      }
      uintptr_t at = reinterpret_cast<uintptr_t>(bump);
      const uintptr_t end = reinterpret_cast<uintptr_t>(bumpEnd);
      const size_t first = k;
      for (; k < count && need <= end - at; ++k) {
        const uintptr_t block = placeAfter(at, before, alignment);
        UNPOISON(reinterpret_cast<char*>(at), block + physical - at);
        blocks[k] = reinterpret_cast<void*>(block);
        tagNewBlock(blocks[k], counted, before, physical);
        at = block + physical;
      }
      bump = reinterpret_cast<char*>(at);
      used += static_cast<int64_t>((k - first) * counted);
    }
    return;
  }
  for (; k < count; ++k) blocks[k] = heapAllocCounted(counted, physical);
}

void heapAllocGroup(size_t count, const size_t* sizes, const size_t* physical, const size_t* alignments,
                    void** blocks) {
  int64_t total = 0;
  for (size_t i = 0; i < count; ++i) total += static_cast<int64_t>(sizes[i]);
  if (total > budget - used) overflow();
  cutBlocks(heapCursor, count, sizes, physical, alignments, blocks, true);
  used += total;
}

void heapStartCursor(HeapCursor& cursor) {
  cursor = HeapCursor{};
  cursor.budget = INT64_MAX / 2;
  bool give = false;
  for (Chunk** spare = &spareChunks; *spare != nullptr;) {
    give = !give;
    if (!give) {
      spare = &(*spare)->previous;
      continue;
    }
    Chunk* chunk = *spare;
    *spare = chunk->previous;
    chunk->previous = static_cast<Chunk*>(cursor.spareChunks);
    cursor.spareChunks = chunk;
  }
}

bool heapAllocGroupOn(HeapCursor& cursor, size_t count, const size_t* sizes, const size_t* physical,
                      const size_t* alignments, void** blocks) {
  if (!cutBlocks(cursor, count, sizes, physical, alignments, blocks, true)) return false;
  for (size_t i = 0; i < count; ++i) cursor.used += static_cast<int64_t>(sizes[i]);
  return true;
}

void heapMakePresentAhead(bool on) { presentAhead = on; }

void heapSetSlowHugeTouch(int64_t nanoseconds) {
  slowHugeTouch.store(nanoseconds >= 0 ? nanoseconds : DefaultSlowHugeTouch, std::memory_order_relaxed);
}

bool heapHugePagesSlow() { return hugePagesSlow.load(std::memory_order_relaxed); }

void heapUnmapSpareChunks() {
  while (spareChunks != nullptr) {
    Chunk* chunk = spareChunks;
    spareChunks = chunk->previous;
    munmap(chunk, chunk->size);
  }
}

void heapCountCursor(HeapCursor& cursor) {
  used += cursor.used;
  cursor.used = 0;
}

void heapJoinCursor(HeapCursor& cursor) {
  heapCountCursor(cursor);
  // The spare chunks it did not take go back to the heap's.
  while (cursor.spareChunks != nullptr) {
    auto* chunk = static_cast<Chunk*>(cursor.spareChunks);
    cursor.spareChunks = chunk->previous;
    chunk->previous = spareChunks;
    spareChunks = chunk;
  }
  auto* newest = static_cast<Chunk*>(cursor.ownChunks);
  if (newest == nullptr) {
    cursor = HeapCursor{};
    return;
  }
  newest->cut = static_cast<size_t>(cursor.bump - reinterpret_cast<char*>(newest));
  Chunk* oldest = newest;
  while (oldest->previous != nullptr) oldest = oldest->previous;
  if (chunks == nullptr) {
    // The heap has no chunk yet: the cursor's newest becomes the one its blocks are cut from.
    chunks = newest;
    bump = cursor.bump;
    bumpEnd = cursor.bumpEnd;
  } else {
    // Behind the heap's newest chunk, which blocks are still cut from.
    oldest->previous = chunks->previous;
    chunks->previous = newest;
  }
  cursor = HeapCursor{};
}

void heapFree(void* block, size_t size) {
  if (block == nullptr) return;
  size_t own = 0;
  bool smaller = false;
  if (!liveBlock(block, own, smaller)) {
    fatalEnd(InvalidPointerOperation,
             "sdb: invalid pointer operation: a block that is not allocated was released");
  }
  if (own != size) {
    fatalEnd(InvalidPointerOperation, "sdb: invalid pointer operation: a block of " + std::to_string(own) +
                                          " bytes was released as " + std::to_string(size) + " bytes");
  }
  const size_t physical = smaller ? packedPhysical(block) : 0;
  const bool text = hasTextTag(block);
  setLive(block, size, false, smaller);
  used -= static_cast<int64_t>(size);
  // A block laid out smaller than it counts is kept for heapAllocCounted when its tag keeps how
  // much of it is memory (a block of its counted size would not fit there); otherwise it is
  // left where it is, as a text block of a group is.
  if (smaller) {
    if (physical >= sizeof(void*) && size <= LargestReused) {
      std::memcpy(block, &reusableSmaller[size], sizeof(void*));
      reusableSmaller[size] = block;
      POISON(static_cast<char*>(block) + sizeof(void*), physical - sizeof(void*));
    }
    return;
  }
  if (text) {
    POISON(block, size);
    return;
  }
  if (size >= SmallestReused && size <= LargestReused) {
    std::memcpy(block, &reusable[size], sizeof(void*));
    reusable[size] = block;
    POISON(static_cast<char*>(block) + sizeof(void*), size - sizeof(void*));
  } else {
    POISON(block, size);
  }
}

size_t heapBlockSize(const void* block) {
  if (block == nullptr) return 0;
  size_t size = 0;
  bool smaller = false;
  return liveBlock(block, size, smaller) ? size : 0;
}

void heapCount(size_t size) {
  if (static_cast<int64_t>(size) > budget - used) overflow();
  used += static_cast<int64_t>(size);
}

void heapUncount(size_t size) { used -= static_cast<int64_t>(size); }

void heapSetBudget(int64_t newBudget) { budget = newBudget; }

void heapExpect(size_t bytes) {
  expectedBytes = bytes;
  const size_t allowed = bytes / BytesPerSlowTouch;
  slowTouchesAllowed.store(allowed > 1 ? static_cast<int>(allowed) : 1, std::memory_order_relaxed);
}

void heapReleaseAll() {
  // The chunks stay mapped for the next session (an in-process run), zeroed again where blocks
  // were cut, so that their memory is not touched for the first time once more; the oldest,
  // smallest chunk is taken first.
  if (chunks != nullptr) chunks->cut = static_cast<size_t>(bump - reinterpret_cast<char*>(chunks));
  while (chunks != nullptr) {
    Chunk* chunk = chunks;
    chunks = chunk->previous;
    UNPOISON(chunk, chunk->size);
    std::memset(reinterpret_cast<char*>(chunk) + sizeof(Chunk), 0, chunk->cut - sizeof(Chunk));
    chunk->previous = spareChunks;
    spareChunks = chunk;
  }
  if (readyChunk != nullptr) {
    auto* ready = static_cast<Chunk*>(readyChunk);
    ready->size = readySize;
    ready->cut = sizeof(Chunk);
    ready->previous = spareChunks;
    spareChunks = ready;
    readyChunk = nullptr;
  }
  bump = bumpEnd = nullptr;
  nextChunkSize = FirstChunkSize;
  expectedBytes = 0;
  mappedBytes = 0;
  slowHugeTouches.store(0, std::memory_order_relaxed);
  slowTouchesAllowed.store(1, std::memory_order_relaxed);
  hugePagesSlow.store(false, std::memory_order_relaxed);
  std::memset(reusable, 0, sizeof reusable);
  std::memset(reusableSmaller, 0, sizeof reusableSmaller);
  used = 0;
  std::memset(heapCursor.sharedTexts, 0, sizeof heapCursor.sharedTexts);
}

bool heapIsGroupText(const void* block) { return block != nullptr && hasTextTag(block); }
