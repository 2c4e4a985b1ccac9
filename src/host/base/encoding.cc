// Conversions between Shift-JIS (CP932) and UTF-8, both ways through the tables made at build
// time from the C library's conversions, so that a run loads no conversion module.
#include "host/base/encoding.h"

#include <cstdint>
#include <string>

#include "host/base/sjis.h"
#include "host/base/sjis_table.h"

namespace {

// The code point of the UTF-8 sequence at bytes[i] and its length; false when no whole, well-formed
// sequence starts there (a stray or missing continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF).
bool utf8CodeAt(const char* bytes, size_t count, size_t i, char32_t& code, size_t& length) {
  const uint8_t b = static_cast<uint8_t>(bytes[i]);
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (b < 0x80) {
    code = b;
    length = 1;
    return true;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  if (count - i < length) return false;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
    if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return false;
    code = code << 6 | (next & 0x3F);
  }
  return true;
}

// Converts the whole UTF-8 input to Shift-JIS through the table made from the C library's CP932
// conversion (appended to out); false (out unchanged) when any part of it does not convert.
bool encodeWhole(const char* bytes, size_t count, std::string& out) {
  std::string result;
  result.reserve(count);
  for (size_t i = 0; i < count;) {
    char32_t code = 0;
    size_t length = 0;
    if (!utf8CodeAt(bytes, count, i, code, length)) return false;
    if (code > 0xFFFF) {
      if (code < SjisDroppedFirst || code > SjisDroppedLast) return false;
      i += length;
      continue;
    }
    const uint16_t sjis = sjisEncoded[sjisEncodedBlock[code >> 8]][code & 0xFF];
    if (sjis == NoSjisBytes) return false;
    if (sjis > 0xFF) result += static_cast<char>(sjis >> 8);
    result += static_cast<char>(sjis & 0xFF);
    i += length;
  }
  out += result;
  return true;
}

// True when every byte is ASCII, which both encodings write alike: such text needs no
// conversion, and a run that meets no other never opens one.
bool isAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The character at sjis[i] and its length in bytes (a lead byte with a second byte after it is
// two); NoSjisCharacter when it is none.
uint16_t sjisCharacterAt(const std::string& sjis, size_t i, size_t& length) {
  const uint8_t b = static_cast<uint8_t>(sjis[i]);
  if (isLeadByte(b) && i + 1 < sjis.size()) {
    const uint8_t trail = static_cast<uint8_t>(sjis[i + 1]);
    length = isTrailByte(trail) ? 2 : 1;
    if (length == 2) return sjisPairCharacters[sjisLeadIndex(b)][trail];
  }
  length = 1;
  return sjisByteCharacters[b];
}

void appendUtf8(uint16_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Converts the whole text to UTF-8 (appended to out); false (out unchanged) when any part of it
// is no character.
bool decodeWhole(const std::string& sjis, std::string& out) {
  std::string result;
  result.reserve(sjis.size() * 3 / 2);
  for (size_t i = 0; i < sjis.size();) {
    size_t length = 0;
    const uint16_t code = sjisCharacterAt(sjis, i, length);
    if (code == NoSjisCharacter) return false;
    appendUtf8(code, result);
    i += length;
  }
  out += result;
  return true;
}

// Length of the UTF-8 sequence that starts with b, or 0 when b cannot start one.
size_t utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string sjisToUtf8(const std::string& sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  size_t i = 0;
  while (i < sjis.size()) {
    uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t length = 0;
    const uint16_t code = sjisCharacterAt(sjis, i, length);
    if (code == NoSjisCharacter) {
      out.append(length, '?');
    } else {
      appendUtf8(code, out);
    }
    i += length;
  }
  return out;
}

std::string utf8ToSjis(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    size_t length = utf8Length(b);
    if (length == 0) {  // a byte that starts no character: dropped
      ++i;
      continue;
    }
    if (length == 1) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t have = 1;
    while (have < length && i + have < utf8.size() && (static_cast<uint8_t>(utf8[i + have]) & 0xC0) == 0x80) {
      ++have;
    }
    if (have == length) encodeWhole(utf8.data() + i, length, out);  // no Shift-JIS form: dropped
    i += have;
  }
  return out;
}

std::string utf8ToSjisOrKeep(const std::string& utf8) {
  if (isAscii(utf8)) return utf8;
  std::string out;
  if (!encodeWhole(utf8.data(), utf8.size(), out)) return utf8;
  return out;
}

bool sjisToUtf8Whole(const std::string& sjis, std::string& utf8) {
  if (isAscii(sjis)) {
    utf8 += sjis;
    return true;
  }
  return decodeWhole(sjis, utf8);
}

std::string sjisToUtf8OrKeep(const std::string& sjis) {
  if (isAscii(sjis)) return sjis;
  std::string out;
  if (!decodeWhole(sjis, out)) return sjis;
  return out;
}

std::string utf8ToSjisMarked(const std::string& utf8, bool& exact) {
  static const char StandIn[] = "\x81\xac";  // U+3013 GETA MARK, the mark of a missing character
  exact = true;
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    size_t length = utf8Length(b);
    if (length == 1) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t have = length == 0 ? 0 : 1;
    while (have > 0 && have < length && i + have < utf8.size() &&
           (static_cast<uint8_t>(utf8[i + have]) & 0xC0) == 0x80) {
      ++have;
    }
    std::string sjis, back;
    bool converts = have == length && length > 0 && encodeWhole(utf8.data() + i, length, sjis) &&
                    decodeWhole(sjis, back) && back == utf8.substr(i, length);
    if (converts) {
      out += sjis;
      i += length;
    } else {
      out += StandIn;
      exact = false;
      i += have == length && length > 0 ? length : 1;
    }
  }
  return out;
}

std::string escapeControls(const std::string& utf8) {
  static const char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  auto escape = [&](uint8_t b) {
    out += "\\x";
    out += Hex[b >> 4];
    out += Hex[b & 15];
  };
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F) {
        escape(b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    size_t length = utf8Length(b);
    size_t have = length == 0 ? 0 : 1;
    while (have > 0 && have < length && i + have < utf8.size() &&
           (static_cast<uint8_t>(utf8[i + have]) & 0xC0) == 0x80) {
      ++have;
    }
    bool c1 = length == 2 && have == 2 && b == 0xC2 && static_cast<uint8_t>(utf8[i + 1]) < 0xA0;
    if (length == 0 || have != length || c1) {
      for (size_t k = 0; k < (length == 0 || have == 0 ? 1 : have); ++k)
        escape(static_cast<uint8_t>(utf8[i + k]));
      i += length == 0 || have == 0 ? 1 : have;
      continue;
    }
    out.append(utf8, i, length);
    i += length;
  }
  return out;
}

size_t scanUtf8(const char* bytes, size_t size, bool& beyondAscii, bool& invalid) {
  size_t i = 0;
  while (i < size) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must be in (which rules out
    // overlong forms, surrogates and code points past U+10FFFF).
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      invalid = true;
      return i;
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= size) return i;
      uint8_t next = static_cast<uint8_t>(bytes[i + k]);
      if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) {
        invalid = true;
        return i;
      }
    }
    beyondAscii = true;
    i += length;
  }
  return i;
}

bool isUtf8BeyondAscii(const std::string& bytes, bool cutShort) {
  bool beyondAscii = false;
  bool invalid = false;
  const size_t scanned = scanUtf8(bytes.data(), bytes.size(), beyondAscii, invalid);
  if (invalid) return false;
  if (scanned < bytes.size()) return cutShort && beyondAscii;
  return beyondAscii;
}
