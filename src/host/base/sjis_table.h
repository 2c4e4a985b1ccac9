// The Unicode code points of the Shift-JIS (CP932) characters, generated at build time from the
// C library's CP932 conversion (tools/sjis_table.cc), so that decoding Shift-JIS needs no
// conversion module at run time.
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
