// The loader: one thread reads, makes entries and checks the heap floor before each line; with
// a helper, the helper parses the lines in between. Lines go to the helper through a ring: the
// reader's thread hands out the lines that stand whole in the bytes read (so that no read
// moves them while they wait), the helper parses them in order, and the reader's thread makes
// the entries in order as they are parsed. A line that needs the reader's own road (a read, a
// line taken byte by byte) is taken by the reader's thread once the ring is empty.
#include "shell/loader.h"

#include <memory>

#include "data/line_format.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/base/worker.h"
#include "select/search.h"

ParallelLoading parallelLoading = ParallelLoading::LargeFiles;

namespace {

constexpr uint32_t RingSize = 4096;  // a power of two
constexpr uint32_t Finished = 0x80000000u;
// The helper says how far it got every this many lines.
constexpr uint32_t ParsedStep = 64;
// Lines are handed to the helper this many at a time, or all that are left.
constexpr uint32_t HandOutStep = 1024;

// The lines on their way from the reader's thread to the helper and back, line k in place
// k % RingSize.
struct LoadRing {
  const char* lines[RingSize];                 // the lines handed out, in the reader's bytes
  size_t lengths[RingSize];                    // and their lengths
  ParsedLine parsed[RingSize];                 // what the helper made of them
  char optionRooms[RingSize][OptionRoomSize];  // touched only by options made of pieces
  WaitableCount handedOut;                     // lines handed to the helper, and Finished when no more come
  WaitableCount parsedUpTo;                    // lines the helper has parsed
};

// The helper's work: parses the lines handed out, in order, until told that no more come.
void parseHandedOut(void* context) {
  LoadRing& ring = *static_cast<LoadRing*>(context);
  uint32_t done = 0;
  for (;;) {
    const uint32_t state = ring.handedOut.value.load(std::memory_order_acquire);
    const uint32_t count = state & ~Finished;
    if (done == count) {
      if ((state & Finished) != 0) return;
      waitWhileCount(ring.handedOut, state);
      continue;
    }
    while (done != count) {
      const uint32_t at = done % RingSize;
      parseLine(ring.lines[at], ring.lengths[at], ring.parsed[at], ring.optionRooms[at]);
      ++done;
      if (done % ParsedStep == 0 || done == count) publishCount(ring.parsedUpTo, done);
    }
  }
}

// The helper for one file: told to finish and joined however loading ends (also when a
// signal or a full heap ends the program while it runs).
struct Helper {
  LoadRing& ring;
  WorkerThread thread;
  uint32_t handedOut = 0;

  ~Helper() {
    publishCount(ring.handedOut, handedOut | Finished);
    joinWorkerThread(thread);
  }
};

// The loader without a helper; true when it stopped for want of heap with lines left.
bool loadAlone(LineReader& reader, int16_t slot) {
  while (!readerAtEnd(reader) && heapFreeBytes() > HeapFloor) {
    size_t length = 0;
    const char* line = readerNextLine(reader, length);
    preselect(loadScheduleLine(line, length, baseDate, slot));
  }
  return !readerAtEnd(reader);
}

// Whether a helper parses this file.
bool useHelper(LineReader& reader) {
  if (parallelLoading == ParallelLoading::Never) return false;
  if (parallelLoading == ParallelLoading::Always) return true;
  // The first block read tells whether the file is large.
  if (readerAtEnd(reader) || reader.end + 1 < reader.capacity) return false;
  return availableProcessors() >= 2;
}

}  // namespace

bool loadLines(LineReader& reader, int16_t slot) {
  if (!useHelper(reader)) return loadAlone(reader, slot);
  std::unique_ptr<LoadRing> ring(new LoadRing);
  Helper helper{*ring, WorkerThread{}};
  if (!startWorkerThread(helper.thread, parseHandedOut, ring.get())) return loadAlone(reader, slot);
  uint32_t& handedOut = helper.handedOut;
  uint32_t loaded = 0;
  for (;;) {
    // Hands out the lines that stand whole in the bytes read, while the ring has room: in steps
    // of many lines, so that the helper is not woken for every few.
    if (RingSize - (handedOut - loaded) >= HandOutStep || handedOut == loaded) {
      const uint32_t before = handedOut;
      while (handedOut - loaded < RingSize) {
        size_t length = 0;
        const char* line = readerLineInPlace(reader, length);
        if (line == nullptr) break;
        ring->lines[handedOut % RingSize] = line;
        ring->lengths[handedOut % RingSize] = length;
        ++handedOut;
        if ((handedOut - before) % HandOutStep == 0) publishCount(ring->handedOut, handedOut);
      }
      if ((handedOut - before) % HandOutStep != 0) publishCount(ring->handedOut, handedOut);
    }
    // Makes the entries of the lines parsed so far, in order, waiting for the helper when it
    // has parsed none of those handed out.
    if (loaded != handedOut) {
      const uint32_t parsed = ring->parsedUpTo.value.load(std::memory_order_acquire);
      if (parsed == loaded) {
        waitWhileCount(ring->parsedUpTo, parsed);
        continue;
      }
      for (; loaded != parsed; ++loaded) {
        if (heapFreeBytes() <= HeapFloor) return true;  // a line is left: the one not loaded
        preselect(loadParsedLine(ring->parsed[loaded % RingSize], baseDate, slot));
      }
      continue;
    }
    // Every line handed out is loaded: the next one takes the reader's own road.
    if (readerAtEnd(reader)) return false;
    if (heapFreeBytes() <= HeapFloor) return true;
    size_t length = 0;
    const char* line = readerNextLine(reader, length);
    preselect(loadScheduleLine(line, length, baseDate, slot));
  }
}
