// The Shift-JIS byte classes, the one test of them that every layer uses: which bytes begin a
// double-byte character and which may end one.
#pragma once
#include <cstdint>

// True for a lead byte, the first byte of a double-byte character: 0x81..0x9F or 0xE0..0xFC.
constexpr bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// True for a byte that may follow a lead byte as its second: 0x40..0x7E or 0x80..0xFC.
constexpr bool isTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
