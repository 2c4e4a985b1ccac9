// Scalar types shared by every subsystem: day numbers, times, counted and heap strings.
#pragma once
#include <cstdint>
#include <string>

#include "host/base/heap_ref.h"

// Signed day code: >= 1462 a complete date, 1096..1461 a yearly month and day,
// <= 1095 a monthly day, 0 no date.
using DayNumber = int32_t;

// Seconds since midnight; -1 means no time.
using TimeOfDay = int32_t;

// A short Shift-JIS text of at most 255 bytes (the length byte of the original form).
// Operations that produce one cut it to 255 bytes where they say so.
using CountedString = std::string;

// A NUL-terminated text in a heap block of exactly length + 1 bytes; nullptr is the empty text.
using HeapString = char*;
// A heap string kept in a record: 4 bytes, converting to and from HeapString.
using HeapText = HeapRef<char>;

// The most bytes a counted string holds.
constexpr int CountedStringMax = 255;

// Display attribute word: bits 0-3 colour, 0x10 reverse, 0x20 blink, 0x40 underline,
// 0x80 bold, 0x100 reset first; -1 is the plain reset.
using ScreenAttribute = int16_t;
