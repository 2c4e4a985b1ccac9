// Fast reading of a schedule file: large reads, lines found through bit masks of 64 bytes at
// a time and handed out in place, and the change stamp hashed per block. The lines are exactly those that
// reading the file byte by byte into the line buffer gives: a line ends at LF, CR and 0 bytes are dropped, a
// 0x1A byte ends the file, and a line longer than 1023 bytes is split.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/files/files.h"
#include "host/files/stamp_hash.h"

// Gives a reader's block back: a block in a mapping of its own is unmapped (mapped bytes).
struct ReadBlockRelease {
  size_t mapped = 0;
  void operator()(char* block) const;
};

struct LineReader {
  TextFile file;                                    // the open file (its name and descriptor)
  std::unique_ptr<char[], ReadBlockRelease> block;  // the bytes read and not yet handed out
  size_t capacity = 0;                              // size of block
  size_t next = 0;                                  // first byte not yet handed out
  size_t end = 0;                  // end of the bytes read, or the end mark when it was reached
  size_t maskedWord = SIZE_MAX;    // the 64-byte word of block the masks below describe, if any
  uint64_t lineEnds = 0;           // its LF bytes, a bit each
  uint64_t strayBytes = 0;         // its 0 bytes and its CR bytes that no LF follows
  bool physicalEnd = false;        // the file has no more bytes to read
  bool endMark = false;            // a 0x1A byte was read; end stands at it
  bool bytesAfterEnd = false;      // after the end mark come bytes other than line ends and a final 0x1A
  bool finalMarkSeen = false;      // a second 0x1A after the end mark (allowed only as the last byte)
  uint64_t bytesRead = 0;          // bytes taken from the file so far
  uint64_t hash = StampHashStart;  // stamp hash of those bytes
  char line[1024];                 // a line that could not be handed out in place
};

// Opens a file for reading; a failure ends the program as openTextRead does.
void openLineReader(LineReader& reader, const std::string& sjisName);

// The same without ending the program: false (errno tells why) when the file cannot be opened.
bool tryOpenLineReader(LineReader& reader, const std::string& sjisName);

// readerAtEnd when the bytes read are all handed out: reads more.
bool readerAtEndOfBlock(LineReader& reader);

// True when no line is left (the physical end or the end mark). A read error ends the program
// with run-time error 100.
inline bool readerAtEnd(LineReader& reader) {
  return reader.next == reader.end && readerAtEndOfBlock(reader);
}

// Makes the masks of 64-byte word `word` of the reader's block.
void maskWord(LineReader& reader, size_t word);

// readerNextLine for every line the inline part does not hand out itself.
const char* readerNextLineSlow(LineReader& reader, size_t& length);

// Hands out the line from the next byte to its LF at lf in place: its CR dropped, its end made
// the 0 byte.
inline char* handOutInPlace(LineReader& reader, size_t lf, size_t& length) {
  char* line = reader.block.get() + reader.next;
  size_t n = lf - reader.next;
  if (n > 0 && line[n - 1] == '\r') --n;
  line[n] = '\0';
  reader.next = lf + 1;
  length = n;
  return line;
}

// The common line, inline: one whose LF is in the 64-byte word it starts in or the next, with
// nothing before the LF to drop but the CR right before it; nullptr, with nothing taken, for
// any other.
inline const char* quickLine(LineReader& reader, size_t& length) {
  const size_t start = reader.next;
  size_t word = start / 64;
  if (reader.maskedWord != word) return nullptr;
  uint64_t from = ~uint64_t{0} << (start % 64);
  uint64_t ends = reader.lineEnds & from;
  uint64_t stray = reader.strayBytes & from;
  if (ends == 0 && (word + 1) * 64 < reader.end) {
    ++word;
    maskWord(reader, word);
    from = ~uint64_t{0};
    ends = reader.lineEnds;
  }
  if (ends == 0) return nullptr;
  const int bit = __builtin_ctzll(ends);
  stray |= reader.strayBytes & from & ((uint64_t{1} << bit) - 1);
  if (stray != 0) return nullptr;
  // The line is under 128 bytes, so the line buffer would take it whole.
  return handOutInPlace(reader, word * 64 + static_cast<size_t>(bit), length);
}

// The next line, NUL-terminated, of at most 1023 bytes; only called when readerAtEnd is false.
// The pointer is good until the next call.
inline const char* readerNextLine(LineReader& reader, size_t& length) {
  const char* line = quickLine(reader, length);
  return line != nullptr ? line : readerNextLineSlow(reader, length);
}

// readerLineInPlace for the lines quickLine does not hand out.
const char* readerLineInPlaceSlow(LineReader& reader, size_t& length);

// The next line as readerNextLine gives it, but only when it stands whole in the bytes read and
// is handed out in place, so that nothing is read and the lines handed out before stay good;
// nullptr, with nothing taken, for any other line. The lines handed out stay good until the
// next call of readerNextLine or readerAtEnd.
inline const char* readerLineInPlace(LineReader& reader, size_t& length) {
  const char* line = quickLine(reader, length);
  return line != nullptr ? line : readerLineInPlaceSlow(reader, length);
}

// Reads what is left of the file (noting bytes after the end mark) and returns the stamp of
// its whole content; closes the file.
FileStamp readerFinish(LineReader& reader);
