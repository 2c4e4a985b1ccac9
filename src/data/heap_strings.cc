// Heap strings, reading a line into the line buffer, and the operations on NUL-terminated
// texts that keep Shift-JIS double-byte characters whole.
#include "data/heap_strings.h"

#include <cstring>

#include "host/base/heap.h"
#include "host/files/files.h"

namespace {

// The byte at 1-based position pos.
uint8_t byteAt(const char* text, int pos) { return static_cast<uint8_t>(text[pos - 1]); }

}  // namespace

HeapString newHeapString(const char* bytes, size_t count) {
  char* block = static_cast<char*>(heapAlloc(count + 1));
  if (count > 0) std::memcpy(block, bytes, count);
  block[count] = '\0';
  return block;
}

void freeHeapString(HeapString& s) {
  if (s == nullptr) return;
  if (heapIsGroupText(s)) {
    // Loaded entries share the blocks of equal texts, empty ones included: the block stays, its
    // bytes are no longer counted for this text. A text block of a group is not reused once
    // released, so its memory is the same either way.
    heapUncount(std::strlen(s) + 1);
  } else {
    heapFree(s, std::strlen(s) + 1);
  }
  s = nullptr;
}

void freeHeapString(HeapText& s) {
  HeapString text = s;
  freeHeapString(text);
  s = nullptr;
}

uint16_t textLength(const char* text) {
  return text == nullptr ? 0 : static_cast<uint16_t>(std::strlen(text));
}

int charKind(const char* text, uint16_t pos) {
  if (pos < 1 || pos > textLength(text)) return -2;
  // Walk back over bytes that pair as lead and trail; the parity of the walk tells which
  // half of a character pos is.
  int k = pos;
  while (k > 1 && isLeadByte(byteAt(text, k - 1)) && isTrailByte(byteAt(text, k))) --k;
  if ((pos - k) % 2 == 1) return -1;
  return isLeadByte(byteAt(text, pos)) ? 1 : 0;
}

uint16_t findInText(const char* key, const char* text) {
  const int keyLength = textLength(key);
  const int length = textLength(text);
  // Try each character end of the text, earliest first: a match must end on one.
  int pos = 1;
  while (pos <= length) {
    int end = pos;
    if (isLeadByte(byteAt(text, pos)) && pos < length) end = pos + 1;
    if (end >= keyLength && std::memcmp(text + end - keyLength, key, keyLength) == 0) {
      return static_cast<uint16_t>(end + 1);
    }
    pos = end + 1;
  }
  return 0;
}

CountedString sliceToWidth(const char* text, int width, int start) {
  if (width > CountedStringMax) width = CountedStringMax;
  if (width <= 0) return CountedString();
  CountedString result(width, ' ');
  const int length = textLength(text);
  for (int column = 1; column <= width; ++column) {
    const int pos = start + column - 1;
    if (pos >= 1 && pos <= length) result[column - 1] = text[pos - 1];
  }
  // Never show half a character at either edge of the window.
  if (start >= 1 && start <= 0xFFFF && charKind(text, static_cast<uint16_t>(start)) == -1) result[0] = ' ';
  const int last = start + width - 1;
  if (last >= 1 && last <= 0xFFFF && charKind(text, static_cast<uint16_t>(last)) == 1)
    result[width - 1] = ' ';
  return result;
}

CountedString sliceToEnd(const char* text, int start) {
  return sliceToWidth(text, textLength(text) - start + 1, start);
}

void storeCounted(const CountedString& s, char* buffer) {
  std::memcpy(buffer, s.data(), s.size());
  buffer[s.size()] = '\0';
}

void insertText(char* buffer, int pos, const CountedString& s) {
  const int length = textLength(buffer);
  if (pos > length) pos = length + 1;
  if (charKind(buffer, static_cast<uint16_t>(pos)) == -1) {
    // Inserting inside a double-byte character: both of its halves become blanks.
    buffer[pos - 2] = ' ';
    buffer[pos - 1] = ' ';
  }
  std::memmove(buffer + pos - 1 + s.size(), buffer + pos - 1, length - pos + 2);
  std::memcpy(buffer + pos - 1, s.data(), s.size());
}

void deleteBytes(char* buffer, int pos, int count) {
  const int length = textLength(buffer);
  if (pos > length || count < 0) return;
  // A half of a double-byte character left behind becomes a blank. A lead byte that ends the
  // text has no second half: the 0 byte after it is left alone.
  const int kind = charKind(buffer, static_cast<uint16_t>(pos));
  if (kind == 1 && pos < length) buffer[pos] = ' ';
  if (kind == -1) buffer[pos - 2] = ' ';
  const int end = pos + count - 1;
  if (count > 1 && end < length && charKind(buffer, static_cast<uint16_t>(end)) == 1) buffer[end] = ' ';
  if (end > length) {
    buffer[pos - 1] = '\0';
  } else {
    std::memmove(buffer + pos - 1, buffer + end, length - end + 1);
  }
}

void copyText(char* destination, const char* source) {
  if (source == nullptr) {
    destination[0] = '\0';
    return;
  }
  std::memmove(destination, source, std::strlen(source) + 1);
}

void writeHeapString(TextFile& file, HeapString s) {
  const size_t length = s == nullptr ? 0 : std::strlen(s);
  if (length > 0) textWrite(file, s, length);
}

void readLineIntoBuffer(TextFile& file, char* buffer) {
  int i = 1;
  while (!textAtEnd(file) && i < LineBufferSize) {
    const uint8_t c = textReadByte(file);
    if (c == 0x0A) break;
    if (c != 0x00 && c != 0x0D) buffer[(i++) - 1] = static_cast<char>(c);
  }
  buffer[i - 1] = '\0';
}
