// Fast reading of a schedule file: 1 MiB reads through the disk interface, lines split through
// bit masks of their LF and stray bytes and handed out in place (their line end overwritten by the 0 byte),
// and only lines with a CR or 0 byte inside, or too long for the line buffer, copied byte by byte.
#include "host/files/reader.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/base/end.h"
#include "host/files/disk.h"
#include "host/terminal/signals.h"

namespace {

constexpr size_t BlockSize = 1 << 20;

// The longest line handed out; a longer one is split as the line buffer splits it.
constexpr size_t LongestLine = 1023;

// Notes what stands after the end mark: only CR and LF bytes, and one 0x1A as the very last
// byte of the file, are what DOS editors leave there.
void checkAfterEnd(LineReader& reader, const char* bytes, size_t count) {
  for (size_t i = 0; i < count && !reader.bytesAfterEnd; ++i) {
    const char c = bytes[i];
    if (reader.finalMarkSeen) {
      reader.bytesAfterEnd = true;
    } else if (c == 0x1A) {
      reader.finalMarkSeen = true;
    } else if (c != '\r' && c != '\n') {
      reader.bytesAfterEnd = true;
    }
  }
}

// Bytes the buffer has after its capacity, so that the masks of its last word can be made
// with whole 16-byte loads (and one byte more for the byte after each CR).
constexpr size_t BlockSlack = 80;

// A file of this size or more is read into a block in a huge page of its own: one page fault
// in place of one for every 4 KiB the reads fill (about 1.4 us each on a virtual machine,
// where a whole huge page costs about 35 us). Smaller files fill too few small pages for it to pay.
constexpr uint64_t HugeBlockFrom = 128 * 1024;
constexpr size_t HugePageSize = 2 * 1024 * 1024;
static_assert(BlockSize + 1 + BlockSlack <= HugePageSize);

// A mapping of one huge page, on a huge-page boundary, asked to be backed by one; nullptr when
// the memory is not there (the block then comes from the allocator, as for a small file).
char* mapHugeBlock() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return nullptr;  // the sanitizers watch the allocator's blocks only
#else
  void* memory = mmap(nullptr, 2 * HugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t aligned = (start + HugePageSize - 1) & ~static_cast<uintptr_t>(HugePageSize - 1);
  if (aligned > start) munmap(memory, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + HugePageSize), start + HugePageSize - aligned);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), HugePageSize, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char*>(aligned);
#endif
}

}  // namespace

void ReadBlockRelease::operator()(char* block) const {
  if (mapped != 0) {
    munmap(block, mapped);
  } else {
    delete[] block;
  }
}

// The masks of a word: its LF bytes, and its stray bytes, the 0 bytes and the CRs not followed
// by LF, which keep a line from being handed out in place. Bytes at or past the end of the
// bytes read count as neither.
void maskWord(LineReader& reader, size_t word) {
  const char* p = reader.block.get() + word * 64;
  uint64_t lineEnds = 0;
  uint64_t stray = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  uint64_t crs = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const uint64_t lfs = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const uint64_t crBytes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const uint64_t nuls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nul)));
    lineEnds |= lfs << (16 * k);
    crs |= crBytes << (16 * k);
    stray |= nuls << (16 * k);
  }
  // The bytes an LF follows: the LF mask moved down a byte, and the first byte of the next word.
  const uint64_t beforeLf = (lineEnds >> 1) | (static_cast<uint64_t>(p[64] == '\n') << 63);
  stray |= crs & ~beforeLf;
#else
  for (int i = 0; i < 64; ++i) {
    if (p[i] == '\n') lineEnds |= uint64_t{1} << i;
    if (p[i] == '\0' || (p[i] == '\r' && p[i + 1] != '\n')) stray |= uint64_t{1} << i;
  }
#endif
  const size_t present = reader.end - word * 64;
  if (present < 64) {
    const uint64_t kept = (uint64_t{1} << present) - 1;
    lineEnds &= kept;
    stray &= kept;
  }
  reader.maskedWord = word;
  reader.lineEnds = lineEnds;
  reader.strayBytes = stray;
}

namespace {

// Reads the next block of the file into the free room at the end of the buffer, after moving
// the bytes not yet handed out to its start. False when nothing more comes (the physical end
// or the end mark). A read error ends the program with 100.
bool readMore(LineReader& reader) {
  if (reader.physicalEnd || reader.endMark) return false;
  hostPollSignals();
  if (reader.next > 0) {
    std::memmove(reader.block.get(), reader.block.get() + reader.next, reader.end - reader.next);
    reader.end -= reader.next;
    reader.next = 0;
  }
  reader.maskedWord = SIZE_MAX;  // the bytes moved, and more come
  char* room = reader.block.get() + reader.end;
  const size_t roomSize = reader.capacity - 1 - reader.end;  // one byte is kept for the 0 after a line
  ssize_t n;
  do {
    n = disk().read(reader.file.fd, room, roomSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int error = errno;
    fatalEnd(DiskReadError, "sdb: cannot read " + reader.file.hostPath + ": " + std::strerror(error));
  }
  if (n == 0) {
    reader.physicalEnd = true;
    return false;
  }
  const size_t count = static_cast<size_t>(n);
  reader.hash = stampHashAdd(reader.hash, reader.bytesRead, reinterpret_cast<unsigned char*>(room), count);
  reader.bytesRead += count;
  const char* mark = static_cast<const char*>(std::memchr(room, 0x1A, count));
  if (mark != nullptr) {
    reader.endMark = true;
    checkAfterEnd(reader, mark + 1, count - static_cast<size_t>(mark + 1 - room));
    reader.end += static_cast<size_t>(mark - room);
    return mark > room;
  }
  reader.end += count;
  return true;
}

// A line taken byte by byte, as the line buffer takes it: CR and 0 bytes dropped, at most
// LongestLine bytes, the LF after them read as the next line.
const char* slowLine(LineReader& reader, size_t& length) {
  size_t i = 0;
  for (;;) {
    if (reader.next == reader.end && !readMore(reader)) break;
    if (i == LongestLine) break;
    const char c = reader.block[reader.next++];
    if (c == '\n') break;
    if (c != '\0' && c != '\r') reader.line[i++] = c;
  }
  reader.line[i] = '\0';
  length = i;
  return reader.line;
}

// A reader's block and state for the file just opened.
void startReading(LineReader& reader) {
  reader.capacity = BlockSize + 1;
  char* huge = reader.file.sizeAtOpen >= HugeBlockFrom ? mapHugeBlock() : nullptr;
  if (huge != nullptr) {
    reader.block = std::unique_ptr<char[], ReadBlockRelease>(huge, ReadBlockRelease{HugePageSize});
  } else {
    reader.block = std::unique_ptr<char[], ReadBlockRelease>(new char[reader.capacity + BlockSlack]);
  }
  // The bytes read are masked by where they end, but the masks are made from whole words.
  std::memset(reader.block.get() + reader.capacity, 0, BlockSlack);
  reader.next = reader.end = 0;
  reader.maskedWord = SIZE_MAX;
  reader.physicalEnd = reader.endMark = reader.bytesAfterEnd = reader.finalMarkSeen = false;
  reader.bytesRead = 0;
  reader.hash = StampHashStart;
}

}  // namespace

void openLineReader(LineReader& reader, const std::string& sjisName) {
  openTextRead(reader.file, sjisName);
  startReading(reader);
}

bool tryOpenLineReader(LineReader& reader, const std::string& sjisName) {
  if (!tryOpenTextRead(reader.file, sjisName)) return false;
  startReading(reader);
  return true;
}

bool readerAtEndOfBlock(LineReader& reader) {
  while (reader.next == reader.end) {
    if (!readMore(reader)) return true;
  }
  return false;
}

namespace {

// What the bytes read hold of the line that starts at the next byte.
enum class LineInBlock {
  InPlace,     // the whole line, to be handed out in place; lf is its LF
  Incomplete,  // no LF in the bytes read, within the length of a line the line buffer takes whole
  Copied,      // a line to take byte by byte: something inside is dropped, or it is split
};

// Looks for the line that starts at the next byte: its LF and whether a stray byte comes before
// it, no further than a line the line buffer takes whole.
LineInBlock findLine(LineReader& reader, size_t& lf) {
  const size_t start = reader.next;
  size_t word = start / 64;
  uint64_t from = ~uint64_t{0} << (start % 64);
  uint64_t stray = 0;
  lf = SIZE_MAX;
  while (word * 64 < reader.end) {
    if (reader.maskedWord != word) maskWord(reader, word);
    const uint64_t ends = reader.lineEnds & from;
    if (ends != 0) {
      const int bit = __builtin_ctzll(ends);
      lf = word * 64 + static_cast<size_t>(bit);
      stray |= reader.strayBytes & from & ((uint64_t{1} << bit) - 1);
      break;
    }
    stray |= reader.strayBytes & from;
    ++word;
    from = ~uint64_t{0};
    if (word * 64 - start > LongestLine + 1) break;
  }
  if (lf == SIZE_MAX) {
    // Past the bytes read the line may go on, unless it is long anyway or the file ends with it.
    const size_t available = reader.end - start;
    if (available > LongestLine + 1 || reader.physicalEnd || reader.endMark) return LineInBlock::Copied;
    return LineInBlock::Incomplete;
  }
  // In place when nothing inside is dropped (no 0 byte, no CR but the one before the LF) and
  // the line buffer would not split it (a line of exactly LongestLine bytes leaves its line
  // end to the next line).
  size_t n = lf - start;
  if (n > 0 && reader.block[lf - 1] == '\r') --n;
  if (stray != 0 || n >= LongestLine) return LineInBlock::Copied;
  return LineInBlock::InPlace;
}

}  // namespace

const char* readerNextLineSlow(LineReader& reader, size_t& length) {
  for (;;) {
    size_t lf = 0;
    switch (findLine(reader, lf)) {
      case LineInBlock::InPlace:
        return handOutInPlace(reader, lf, length);
      case LineInBlock::Copied:
        return slowLine(reader, length);
      case LineInBlock::Incomplete:
        if (!readMore(reader)) return slowLine(reader, length);
        break;
    }
  }
}

const char* readerLineInPlaceSlow(LineReader& reader, size_t& length) {
  if (reader.next == reader.end) return nullptr;
  size_t lf = 0;
  if (findLine(reader, lf) != LineInBlock::InPlace) return nullptr;
  return handOutInPlace(reader, lf, length);
}

FileStamp readerFinish(LineReader& reader) {
  // Whatever is left is hashed and, after the end mark, checked; it is never handed out. Once
  // a read found the physical end, the stamp is of the bytes loaded: a read now could only
  // find bytes appended since, which were not loaded and must count as a change.
  reader.next = reader.end;
  char* buffer = reader.block.get();
  while (!reader.physicalEnd) {
    ssize_t n = disk().read(reader.file.fd, buffer, reader.capacity - 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      fatalEnd(DiskReadError, "sdb: cannot read " + reader.file.hostPath + ": " + std::strerror(error));
    }
    if (n == 0) break;
    const size_t count = static_cast<size_t>(n);
    reader.hash =
        stampHashAdd(reader.hash, reader.bytesRead, reinterpret_cast<unsigned char*>(buffer), count);
    reader.bytesRead += count;
    if (reader.endMark) {
      checkAfterEnd(reader, buffer, count);
    } else {
      const char* mark = static_cast<const char*>(std::memchr(buffer, 0x1A, count));
      if (mark != nullptr) {
        reader.endMark = true;
        checkAfterEnd(reader, mark + 1, count - static_cast<size_t>(mark + 1 - buffer));
      }
    }
  }
  reader.physicalEnd = true;
  closeText(reader.file);
  return FileStamp{true, reader.bytesRead, reader.hash};
}
