// Heap strings, the line buffer and the Shift-JIS aware operations on NUL-terminated texts.
// Positions are 1-based byte positions.
#pragma once
#include <cstdint>

#include "data/types.h"
#include "host/sjis.h"

struct TextFile;

constexpr int LineBufferSize = 1024;


// A new heap string holding count bytes of text (a block of count + 1 bytes, even when empty).
HeapString newHeapString(const char* bytes, size_t count);
// Frees the block with its size (length + 1) and sets the pointer to nullptr; nullptr is fine.
void freeHeapString(HeapString& s);

uint16_t textLength(const char* text);
int charKind(const char* text, uint16_t pos);
uint16_t findInText(const char* key, const char* text);
CountedString sliceToWidth(const char* text, int width, int start);
CountedString sliceToEnd(const char* text, int start);
void storeCounted(const CountedString& s, char* buffer);
void insertText(char* buffer, int pos, const CountedString& s);
void deleteBytes(char* buffer, int pos, int count);
void copyText(char* destination, const char* source);
void writeHeapString(TextFile& file, HeapString s);
void readLineIntoBuffer(TextFile& file, char* buffer);
