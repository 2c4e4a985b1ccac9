// The loader: the program's thread reads, checks the heap floor and makes entries; with a
// helper, both threads make entries. Of the lines that stand whole in each block read, the
// program's thread hands the first part to the helper, which makes their entries through a
// heap cursor of its own into a list piece of its own, and makes the entries of the rest
// itself into a second piece; once the block's lines are all made, the two pieces are appended
// to masterList in file order and what the helper counted is added to the heap's count. A line
// that needs the reader's own road (a read, a line taken byte by byte) is taken by the
// program's thread alone after that.
//
// Every line is loaded exactly as the sequential load would load it: a line goes the parallel
// road only when the heap floor cannot be reached before it, counting for the lines the
// helper has not finished the most an entry of their length may count (the record, the node
// and three texts each no longer than the line, with their 0 bytes). Where that cannot be
// told, the program's thread waits for the helper and checks the floor exactly, as alone.
#include "shell/loader.h"

#include <memory>
#include <vector>

#include "calendar/calendar.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/base/worker.h"
#include "select/search.h"

ParallelLoading parallelLoading = ParallelLoading::LargeFiles;
uint32_t helperChunkLimit = UINT32_MAX;

namespace {

// The most lines handed to the helper in one block (a power of two).
constexpr uint32_t ShareLines = 16384;
constexpr uint32_t Finished = 0x80000000u;
// The helper says how far it got every this many lines.
constexpr uint32_t MadeStep = 64;
// Lines are handed to the helper this many at a time, or all of its share that is left.
constexpr uint32_t HandOutStep = 512;
// The helper's part of a block's bytes, in 64ths: starts at half and follows which thread
// waited for the other at the end of the last block.
constexpr uint32_t ShareStart = 32;
constexpr uint32_t ShareLeast = 4;
constexpr uint32_t ShareMost = 60;

// The most heap bytes the entry of a line of length bytes may count.
inline int64_t entryBound(size_t length) {
  return static_cast<int64_t>(CountedRecordSize + CountedNodeSize + 3 * (length + 1));
}

// What the two threads share. The program's thread writes the lines and reads the pieces only
// while the helper has made every line handed out (the counts order the two).
struct HelperShare {
  const char*
      lines[ShareLines];       // the lines handed out, in the reader's bytes, line k in place k % ShareLines
  size_t lengths[ShareLines];  // and their lengths
  ScheduleRecord* passed[ShareLines];  // the records of this block's piece that pass the preselection
  uint32_t passedCount = 0;
  MasterList piece{nullptr, nullptr};  // the entries the helper made in this block
  CalendarMarks marks;                 // and the calendar days they mark
  HeapCursor cursor;                   // where it cuts their blocks
  DayNumber base = 0;
  int16_t slot = 0;
  bool failed = false;  // no memory for an entry: the lines from failedAt on have none
  uint32_t failedAt = 0;
  WaitableCount handedOut;  // lines handed to the helper, and Finished when no more come
  WaitableCount made;       // lines whose entries the helper has made (or failed to)
};

// The helper's work: makes the entries of the lines handed out, in order, until told that no
// more come; after a failure it makes none (but counts them made, for the program's thread to make).
void makeHandedOut(void* context) {
  HelperShare& share = *static_cast<HelperShare*>(context);
  uint32_t done = 0;
  for (;;) {
    const uint32_t state = share.handedOut.value.load(std::memory_order_acquire);
    const uint32_t count = state & ~Finished;
    if (done == count) {
      if ((state & Finished) != 0) return;
      waitWhileCount(share.handedOut, state);
      continue;
    }
    while (done != count) {
      if (!share.failed) {
        const uint32_t at = done % ShareLines;
        ParsedLine parsed;
        char room[OptionRoomSize];
        parseLine(share.lines[at], share.lengths[at], parsed, room);
        ScheduleRecord* record = makeParsedEntry(parsed, share.base, share.slot, share.cursor, share.piece);
        if (record == nullptr) {
          share.failed = true;
          share.failedAt = done;
        } else {
          if (preselectionPasses(record)) share.passed[share.passedCount++] = record;
          markLoadedDays(record, share.marks);
        }
      }
      ++done;
      if (done % MadeStep == 0 || done == count) publishCount(share.made, done);
    }
  }
}

// Appends the list piece to masterList (nothing for an empty one) and takes it into the
// selection and the calendar marks made during the load; the marks are cleared for the next.
void appendPiece(MasterList& piece, ScheduleRecord* const* passed, size_t count, CalendarMarks& marks) {
  if (piece.first == nullptr) return;
  piece.first->prev = masterList.last;
  if (masterList.last == nullptr) {
    masterList.first = piece.first;
  } else {
    masterList.last->next = piece.first;
  }
  masterList.last = piece.last;
  masterCursor = piece.last;
  preselectAppended(piece.first, piece.last, passed, count);
  addLoadMarks(piece.first, piece.last, marks);
  piece = MasterList{nullptr, nullptr};
  marks = CalendarMarks{};
}

// Loads one line straight into masterList, as the loader alone does.
void loadOne(const char* line, size_t length, int16_t slot) {
  ScheduleRecord* record = loadScheduleLine(line, length, baseDate, slot);
  preselect(record);
  CalendarMarks marks;
  markLoadedDays(record, marks);
  addLoadMarks(&record->master, &record->master, marks);
}

// The helper for one file: told to finish and joined however loading ends (also when a
// signal or a full heap ends the program while it runs); its chunks go to the heap then.
struct Helper {
  HelperShare& share;
  WorkerThread thread;
  uint32_t handedOut = 0;

  ~Helper() {
    publishCount(share.handedOut, handedOut | Finished);
    joinWorkerThread(thread);
    heapJoinCursor(share.cursor);
    heapMakePresentAhead(true);
  }
};

// The loader one line at a time, each entry appended to masterList as it is made; true when it
// stopped for want of heap with lines left.
bool loadLineByLine(LineReader& reader, int16_t slot) {
  while (!readerAtEnd(reader) && heapFreeBytes() > HeapFloor) {
    size_t length = 0;
    const char* line = readerNextLine(reader, length);
    loadOne(line, length, slot);
  }
  return !readerAtEnd(reader);
}

// Makes the entry of a line on the program's thread into piece, noting it in passed when the
// first search takes it and the calendar days it marks in marks.
inline void makeLineEntry(const char* line, size_t length, int16_t slot, MasterList& piece,
                          std::vector<ScheduleRecord*>& passed, CalendarMarks& marks) {
  ParsedLine parsed;
  char room[OptionRoomSize];
  parseLine(line, length, parsed, room);
  ScheduleRecord* record = makeParsedEntry(parsed, baseDate, slot, heapCursor, piece);
  if (preselectionPasses(record)) passed.push_back(record);
  markLoadedDays(record, marks);
}

// The loader without a helper; true when it stopped for want of heap with lines left. The
// lines that stand whole in each block read are made into one list piece, appended to
// masterList with its selection and calendar marks once for the block, while the heap floor
// cannot be reached before a line; from there on, and for the lines that take the reader's own
// road, one line at a time as loadLineByLine loads them.
bool loadAlone(LineReader& reader, int16_t slot) {
  MasterList piece{nullptr, nullptr};
  std::vector<ScheduleRecord*> passed;
  CalendarMarks marks;
  while (!readerAtEnd(reader)) {
    bool nearFloor = false;
    size_t length = 0;
    while (const char* line = readerLineInPlace(reader, length)) {
      if (!nearFloor && heapFreeBytes() - entryBound(length) > HeapFloor) {
        makeLineEntry(line, length, slot, piece, passed, marks);
        continue;
      }
      if (!nearFloor) {
        appendPiece(piece, passed.data(), passed.size(), marks);
        passed.clear();
        nearFloor = true;
      }
      if (heapFreeBytes() <= HeapFloor) return true;
      loadOne(line, length, slot);
    }
    appendPiece(piece, passed.data(), passed.size(), marks);
    passed.clear();
    // Every line in place is loaded: the next one takes the reader's own road.
    if (readerAtEnd(reader)) return false;
    if (heapFreeBytes() <= HeapFloor) return true;
    const char* line = readerNextLine(reader, length);
    loadOne(line, length, slot);
  }
  return false;
}

// A file of this size or more is loaded with a helper when there is a second processor. Below
// it, starting the helper (about 0.2 ms before it makes its first entry) and its own heap chunk
// cost about what its share of the lines saves: even at 430 KB, 13% less at 860 KB.
constexpr uint64_t HelperFrom = 512 * 1024;

// Whether a helper makes entries for this file.
bool useHelper(LineReader& reader) {
  if (parallelLoading == ParallelLoading::Never || parallelLoading == ParallelLoading::LineByLine)
    return false;
  if (parallelLoading == ParallelLoading::Always) return true;
  if (readerAtEnd(reader)) return false;
  // Large by its size when opened, or by a first block read that fills the buffer (it grew).
  if (reader.file.sizeAtOpen < HelperFrom && reader.end + 1 < reader.capacity) return false;
  return availableProcessors() >= 2;
}

// The program's side of a load with a helper.
struct ParallelLoad {
  LineReader& reader;
  int16_t slot;
  Helper& helper;
  HelperShare& share;
  uint32_t blockStart = 0;           // the first line handed out in this block
  int64_t helperBound = 0;           // the most the helper's lines of this block may count
  MasterList own{nullptr, nullptr};  // the entries this thread made in this block
  std::vector<ScheduleRecord*> ownPassed{};
  CalendarMarks ownMarks{};
  MasterList rescued{nullptr, nullptr};  // entries of lines the helper could not make
  std::vector<ScheduleRecord*> rescuedPassed{};
  CalendarMarks rescuedMarks{};
  uint32_t sharePart = ShareStart;
  bool alone = false;  // the helper failed: no more lines go to it

  // Waits until the helper has made every line handed out, makes those it could not, and
  // appends the block's pieces to masterList in file order; the heap's count then is that of
  // the sequential load.
  void finishBlock() {
    uint32_t made = share.made.value.load(std::memory_order_acquire);
    while (made != helper.handedOut) made = waitWhileCount(share.made, made);
    if (share.failed && !alone) {
      alone = true;
      // Their lines are still in the block; what they count is within helperBound.
      for (uint32_t k = share.failedAt; k != helper.handedOut; ++k) {
        ParsedLine parsed;
        char room[OptionRoomSize];
        parseLine(share.lines[k % ShareLines], share.lengths[k % ShareLines], parsed, room);
        ScheduleRecord* record = makeParsedEntry(parsed, baseDate, slot, heapCursor, rescued);
        if (preselectionPasses(record)) rescuedPassed.push_back(record);
        markLoadedDays(record, rescuedMarks);
      }
    }
    heapCountCursor(share.cursor);
    appendPiece(share.piece, share.passed, share.passedCount, share.marks);
    share.passedCount = 0;
    appendPiece(rescued, rescuedPassed.data(), rescuedPassed.size(), rescuedMarks);
    rescuedPassed.clear();
    appendPiece(own, ownPassed.data(), ownPassed.size(), ownMarks);
    ownPassed.clear();
    blockStart = helper.handedOut;
    helperBound = 0;
  }

  // Loads the lines that stand whole in the bytes read; true when it stopped for want of heap.
  bool loadBlock() {
    const char* line = nullptr;
    size_t length = 0;
    // The helper's share: the first part of the block's bytes, while the floor cannot be reached.
    if (!alone) {
      const size_t shareEnd = reader.next + (reader.end - reader.next) * sharePart / 64;
      uint32_t published = helper.handedOut;
      while (helper.handedOut - blockStart < ShareLines && reader.next < shareEnd) {
        line = readerLineInPlace(reader, length);
        if (line == nullptr) break;
        const int64_t bound = entryBound(length);
        if (heapFreeBytes() - helperBound - bound <= HeapFloor) break;  // this thread takes it
        helperBound += bound;
        share.lines[helper.handedOut % ShareLines] = line;
        share.lengths[helper.handedOut % ShareLines] = length;
        line = nullptr;
        ++helper.handedOut;
        if (helper.handedOut - published == HandOutStep) {
          publishCount(share.handedOut, helper.handedOut);
          published = helper.handedOut;
        }
      }
      if (helper.handedOut != published) publishCount(share.handedOut, helper.handedOut);
    }
    // The rest of the block, in a piece of this thread's own while the floor cannot be reached
    // before a line; once it may be, after the helper's lines are appended, as alone.
    bool finished = false;
    for (;;) {
      if (line == nullptr) line = readerLineInPlace(reader, length);
      if (line == nullptr) break;
      if (!finished && heapFreeBytes() - helperBound - entryBound(length) > HeapFloor) {
        makeLineEntry(line, length, slot, own, ownPassed, ownMarks);
      } else {
        if (!finished) {
          finishBlock();
          finished = true;
        }
        if (heapFreeBytes() <= HeapFloor) return true;
        loadOne(line, length, slot);
      }
      line = nullptr;
    }
    if (!finished) {
      // The helper's share follows the thread that waited: more for the helper when it was
      // done first.
      const bool helperDone = share.made.value.load(std::memory_order_acquire) == helper.handedOut;
      if (helperDone && sharePart < ShareMost) ++sharePart;
      if (!helperDone && sharePart > ShareLeast) --sharePart;
      finishBlock();
    }
    return false;
  }
};

}  // namespace

bool loadLines(LineReader& reader, int16_t slot) {
  if (parallelLoading == ParallelLoading::LineByLine) return loadLineByLine(reader, slot);
  if (!useHelper(reader)) return loadAlone(reader, slot);
  std::unique_ptr<HelperShare> share(new HelperShare);
  heapStartCursor(share->cursor);
  share->cursor.chunksLeft = helperChunkLimit;
  share->base = baseDate;
  share->slot = slot;
  Helper helper{*share, WorkerThread{}};
  if (!startWorkerThread(helper.thread, makeHandedOut, share.get())) return loadAlone(reader, slot);
  heapMakePresentAhead(false);
  ParallelLoad load{reader, slot, helper, *share};
  for (;;) {
    if (load.loadBlock()) return true;
    // Every line handed out is loaded: the next one takes the reader's own road.
    if (readerAtEnd(reader)) return false;
    if (heapFreeBytes() <= HeapFloor) return true;
    size_t length = 0;
    const char* line = readerNextLine(reader, length);
    loadOne(line, length, slot);
  }
}
