// Fast reading of a schedule file: 1 MiB reads through the disk interface, lines split with
// memchr and handed out in place (their line end overwritten by the 0 byte), and only lines
// with a CR or 0 byte inside, or too long for the line buffer, copied byte by byte.
#include "host/reader.h"

#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/disk.h"
#include "host/end.h"
#include "host/signals.h"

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

// The first LF of the count bytes at p, or nullptr; firstCr is the first CR before it, or
// nullptr. One pass over the bytes, sixteen at a time where SSE2 is there.
char* findLineEnd(char* p, size_t count, char*& firstCr) {
  size_t i = 0;
  firstCr = nullptr;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    if (lfs != 0) crs &= (1u << __builtin_ctz(lfs)) - 1;
    if (crs != 0 && firstCr == nullptr) firstCr = p + i + __builtin_ctz(crs);
    if (lfs != 0) return p + i + __builtin_ctz(lfs);
  }
#endif
  for (; i < count; ++i) {
    if (p[i] == '\n') return p + i;
    if (p[i] == '\r' && firstCr == nullptr) firstCr = p + i;
  }
  return nullptr;
}

// Finds the first 0 byte from the next byte to hand out on (nextNul stays past the end of the
// buffer when there is none), so that a line can be checked for one by its end alone.
void findNul(LineReader& reader) {
  const char* from = reader.block.get() + reader.next;
  const char* nul = static_cast<const char*>(std::memchr(from, '\0', reader.end - reader.next));
  reader.nextNul = nul == nullptr ? reader.capacity : static_cast<size_t>(nul - reader.block.get());
  reader.nulSearched = reader.nextNul == reader.capacity ? reader.end : reader.nextNul;
}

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
    findNul(reader);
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
    findNul(reader);
    return mark > room;
  }
  reader.end += count;
  findNul(reader);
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

}  // namespace

uint64_t stampHashAdd(uint64_t hash, uint64_t offset, const unsigned char* bytes, size_t count) {
  constexpr uint64_t Factor = 0x9E3779B97F4A7C15ULL;
  // Bytes up to the next word boundary, one at a time.
  while (count > 0 && offset % 8 != 0) {
    hash += (static_cast<uint64_t>(*bytes) << (8 * (offset % 8))) * ((offset / 8) * 2 + 1) * Factor;
    ++bytes;
    ++offset;
    --count;
  }
  // Whole words: the factor of word k is (2k + 1) * Factor, which grows by 2 * Factor a word.
  uint64_t factor = ((offset / 8) * 2 + 1) * Factor;
  uint64_t sum0 = 0;
  uint64_t sum1 = 0;
  while (count >= 16) {
    uint64_t w0;
    uint64_t w1;
    std::memcpy(&w0, bytes, 8);
    std::memcpy(&w1, bytes + 8, 8);
    sum0 += w0 * factor;
    sum1 += w1 * (factor + 2 * Factor);
    factor += 4 * Factor;
    bytes += 16;
    offset += 16;
    count -= 16;
  }
  hash += sum0 + sum1;
  for (; count > 0; ++bytes, ++offset, --count) {
    hash += (static_cast<uint64_t>(*bytes) << (8 * (offset % 8))) * ((offset / 8) * 2 + 1) * Factor;
  }
  return hash;
}

void openLineReader(LineReader& reader, const std::string& sjisName) {
  openTextRead(reader.file, sjisName);
  reader.capacity = BlockSize + 1;
  reader.block.reset(new char[reader.capacity]);
  reader.next = reader.end = 0;
  reader.nextNul = reader.capacity;
  reader.nulSearched = 0;
  reader.physicalEnd = reader.endMark = reader.bytesAfterEnd = reader.finalMarkSeen = false;
  reader.bytesRead = 0;
  reader.hash = StampHashStart;
}

bool readerAtEnd(LineReader& reader) {
  while (reader.next == reader.end) {
    if (!readMore(reader)) return true;
  }
  return false;
}

const char* readerNextLine(LineReader& reader, size_t& length) {
  for (;;) {
    if (reader.nulSearched < reader.next) findNul(reader);
    char* start = reader.block.get() + reader.next;
    const size_t available = reader.end - reader.next;
    char* firstCr = nullptr;
    char* lf = findLineEnd(start, available < LongestLine + 2 ? available : LongestLine + 2, firstCr);
    if (lf == nullptr) {
      // The line goes on past the bytes read: read more unless it is long anyway or the file
      // ends with it.
      if (available > LongestLine + 1 || reader.physicalEnd || reader.endMark)
        return slowLine(reader, length);
      if (!readMore(reader)) return slowLine(reader, length);
      continue;
    }
    // In place when nothing inside is dropped (no 0 byte, no CR but the one before the LF) and
    // the line buffer would not split it (a line of exactly LongestLine bytes leaves its line
    // end to the next line).
    size_t n = static_cast<size_t>(lf - start);
    if (firstCr != nullptr) {
      if (firstCr != lf - 1) return slowLine(reader, length);
      --n;
    }
    if (n >= LongestLine || static_cast<size_t>(lf - reader.block.get()) > reader.nextNul) {
      return slowLine(reader, length);
    }
    start[n] = '\0';
    reader.next = static_cast<size_t>(lf + 1 - reader.block.get());
    length = n;
    return start;
  }
}

FileStamp readerFinish(LineReader& reader) {
  // Whatever is left is hashed and, after the end mark, checked; it is never handed out.
  reader.next = reader.end;
  char* buffer = reader.block.get();
  for (;;) {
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
