// The Unicode code points of the Shift-JIS (CP932) characters and the Shift-JIS forms of the code
// points, generated at build time from the C library's CP932 conversions (tools/sjis_table.cc),
// so that converting needs no conversion module at run time.
#pragma once
#include <cstdint>

#include "host/base/sjis.h"

// The mark of bytes that are no character (U+FFFF, which CP932 never gives).
constexpr uint16_t NoSjisCharacter = 0xFFFF;

// The lead bytes, 0x81..0x9F and 0xE0..0xFC, in order.
constexpr int SjisLeadBytes = 60;

// The place of a lead byte among the lead bytes.
constexpr int sjisLeadIndex(uint8_t lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

// The character of each single byte (NoSjisCharacter for a lead byte and for bytes that are
// none), and of each lead byte followed by each byte.
extern const uint16_t sjisByteCharacters[256];
extern const uint16_t sjisPairCharacters[SjisLeadBytes][256];

// The mark of a code point that has no Shift-JIS form (0xFF is no lead byte).
constexpr uint16_t NoSjisBytes = 0xFFFF;

// The tag characters, which the conversion to Shift-JIS takes and drops (it writes nothing).
constexpr char32_t SjisDroppedFirst = 0xE0000;
constexpr char32_t SjisDroppedLast = 0xE007F;

// The Shift-JIS form of each code point of the Basic Multilingual Plane (none beyond it has one):
// sjisEncoded[sjisEncodedBlock[code >> 8]][code & 0xFF] is a single byte (below 0x100), a lead
// byte and a second byte (lead << 8 | second), or NoSjisBytes. Block 0 holds no form.
extern const uint8_t sjisEncodedBlock[256];
extern const uint16_t sjisEncoded[][256];
