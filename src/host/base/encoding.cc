// Conversions between Shift-JIS (CP932) and UTF-8: to UTF-8 through the table made from the C
// library's conversion, to Shift-JIS through iconv, one character at a time so that a byte or
// character that does not convert costs only itself.
#include "host/base/encoding.h"

#include <iconv.h>

#include <cstdint>
#include <string>

#include "host/base/sjis.h"
#include "host/base/sjis_table.h"

namespace {

// One open conversion, kept for the life of the process.
struct Converter {
  iconv_t handle;
  Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
  ~Converter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input; false (out unchanged) when any part of it does not convert.
  bool convert(const char* bytes, size_t count, std::string& out) {
    if (handle == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    char buffer[256];
    char* in = const_cast<char*>(bytes);
    size_t inLeft = count;
    while (inLeft > 0) {
      char* next = buffer;
      size_t outLeft = sizeof buffer;
      size_t rc = iconv(handle, &in, &inLeft, &next, &outLeft);
      result.append(buffer, static_cast<size_t>(next - buffer));
      if (rc == static_cast<size_t>(-1) && next == buffer) return false;  // EILSEQ or EINVAL
    }
    char* next = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(handle, nullptr, nullptr, &next, &outLeft) == static_cast<size_t>(-1)) return false;
    result.append(buffer, static_cast<size_t>(next - buffer));
    out += result;
    return true;
  }
};

Converter& toSjis() {
  static Converter converter("CP932", "UTF-8");
  return converter;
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
    if (have == length) toSjis().convert(utf8.data() + i, length, out);  // no Shift-JIS form: dropped
    i += have;
  }
  return out;
}

std::string utf8ToSjisOrKeep(const std::string& utf8) {
  if (isAscii(utf8)) return utf8;
  std::string out;
  if (!toSjis().convert(utf8.data(), utf8.size(), out)) return utf8;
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
    bool converts = have == length && length > 0 && toSjis().convert(utf8.data() + i, length, sjis) &&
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
