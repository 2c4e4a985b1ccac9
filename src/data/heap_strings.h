// Heap strings, the line buffer and the Shift-JIS aware operations on NUL-terminated texts.
// Positions are 1-based byte positions.
#pragma once
#include <cstdint>

#include "data/types.h"
#include "host/base/sjis.h"

// An open text file of the host layer.
struct TextFile;

// The bytes of lineBuffer: a line of at most 1023 bytes and its 0 byte.
constexpr int LineBufferSize = 1024;

// A new heap string holding count bytes of text (a block of count + 1 bytes, even when empty).
HeapString newHeapString(const char* bytes, size_t count);
// Frees the block with its size (length + 1) and sets the pointer to nullptr; nullptr is fine.
// A loaded text's block, which loaded entries may share, stays: only its bytes are uncounted.
void freeHeapString(HeapString& s);
void freeHeapString(HeapText& s);

// The length of a NUL-terminated text; 0 for nullptr.
uint16_t textLength(const char* text);
// The byte at pos: 1 a double-byte character's first, -1 its second, 0 a single byte, -2 outside.
int charKind(const char* text, uint16_t pos);
// The position just after the first place key ends in text on a character end, or 0 when it is not there.
uint16_t findInText(const char* key, const char* text);
// width columns of text from position start (at most 255); blanks past its end and for a half
// character at either edge.
CountedString sliceToWidth(const char* text, int width, int start);
// text from position start to its end, cut like sliceToWidth.
CountedString sliceToEnd(const char* text, int start);
// Copies s into buffer as a NUL-terminated text.
void storeCounted(const CountedString& s, char* buffer);
// Inserts s in front of position pos of the NUL-terminated text in buffer.
void insertText(char* buffer, int pos, const CountedString& s);
// Deletes count bytes at pos; a double-byte character cut in half leaves a blank.
void deleteBytes(char* buffer, int pos, int count);
// Copies the NUL-terminated source (nullptr: the empty text) into destination.
void copyText(char* destination, const char* source);
// Writes the bytes of s to file.
void writeHeapString(TextFile& file, HeapString s);
// Reads the next line of file into buffer up to LF, without CR and 0 bytes, at most 1023 bytes.
void readLineIntoBuffer(TextFile& file, char* buffer);
