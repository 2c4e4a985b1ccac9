// Writes the tables of Shift-JIS (CP932) characters that the program converts with (the source
// file named by its argument): the Unicode code point of every single byte and of every pair of
// a lead byte and a second byte, and the Shift-JIS bytes of every code point, as the C library's
// CP932 conversions give them, so that converting needs no conversion module at run time. Exits non-zero when
// the conversion is not there or gives anything but one character of the Basic Multilingual Plane.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/base/sjis.h"
#include "host/base/sjis_table.h"

namespace {

constexpr unsigned NoCharacter = 0xFFFF;

// The code point of the bytes, NoCharacter when they are not one whole character; -1 when the
// conversion gives something the table cannot hold.
long decode(iconv_t cd, const unsigned char* bytes, size_t count) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
  char* inPointer = in;
  size_t inLeft = count;
  char32_t out[4];
  char* outPointer = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return NoCharacter;
  }
  const size_t characters = (sizeof out - outLeft) / sizeof(char32_t);
  if (characters != 1 || out[0] >= NoCharacter) return -1;
  return static_cast<long>(out[0]);
}

// What the conversion gives for a code point that it takes and drops.
constexpr long NoBytes = -2;

// The Shift-JIS bytes of the code point, as sjisEncoded (sjis_table.h) holds them:
// NoSjisBytes when the conversion has no form for it; NoBytes when it takes the code point and
// writes nothing; -1 when it gives something the table cannot hold (more than two bytes, or two
// that do not start with a lead byte).
long encode(iconv_t cd, char32_t code) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  size_t inLeft = 0;
  if (code < 0x80) {
    in[inLeft++] = static_cast<char>(code);
  } else if (code < 0x800) {
    in[inLeft++] = static_cast<char>(0xC0 | (code >> 6));
    in[inLeft++] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    in[inLeft++] = static_cast<char>(0xE0 | (code >> 12));
    in[inLeft++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    in[inLeft++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    in[inLeft++] = static_cast<char>(0xF0 | (code >> 18));
    in[inLeft++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    in[inLeft++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    in[inLeft++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  char* inPointer = in;
  unsigned char out[8];
  char* outPointer = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return NoSjisBytes;
  }
  if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == static_cast<size_t>(-1)) return NoSjisBytes;
  const size_t bytes = sizeof out - outLeft;
  if (bytes == 0) return NoBytes;
  if (bytes == 1) return out[0];
  if (bytes == 2 && isLeadByte(out[0])) return (static_cast<long>(out[0]) << 8) | out[1];
  return -1;
}

// Appends the table of Shift-JIS forms of the Basic Multilingual Plane: a block index for each
// 256 code points (0 for a block without any) and the blocks. Code points beyond the plane
// must have no form. False when the conversion gives something the table cannot hold.
bool addEncodeTable(std::string& text) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "sjis_table: no conversion to CP932\n");
    return false;
  }
  std::vector<std::vector<long>> blocks = {std::vector<long>(256, NoSjisBytes)};
  std::vector<int> index(256, 0);
  for (char32_t high = 0; high < 256; ++high) {
    std::vector<long> block(256);
    bool any = false;
    for (char32_t low = 0; low < 256; ++low) {
      block[low] = encode(cd, high << 8 | low);
      if (block[low] < 0) return false;
      any = any || block[low] != NoSjisBytes;
    }
    if (!any) continue;
    index[high] = static_cast<int>(blocks.size());
    blocks.push_back(block);
  }
  // Beyond the plane the conversion takes the tag characters, U+E0000..U+E007F, and writes
  // nothing for them (encoding.cc drops them alike); any other code point has no form.
  for (char32_t code = 0x10000; code <= 0x10FFFF; ++code) {
    const bool tag = code >= SjisDroppedFirst && code <= SjisDroppedLast;
    if (encode(cd, code) != (tag ? NoBytes : NoSjisBytes)) {
      std::fprintf(stderr, "sjis_table: U+%X beyond the BMP converts otherwise\n",
                   static_cast<unsigned>(code));
      return false;
    }
  }
  iconv_close(cd);
  if (blocks.size() > 256) return false;
  char number[32];
  text += "\nconst uint8_t sjisEncodedBlock[256] = {";
  for (int high = 0; high < 256; ++high) {
    std::snprintf(number, sizeof number, "%s%d,", high % 16 == 0 ? "\n    " : " ", index[high]);
    text += number;
  }
  text += "\n};\n\nconst uint16_t sjisEncoded[][256] = {";
  for (const std::vector<long>& block : blocks) {
    text += "\n  {";
    for (int low = 0; low < 256; ++low) {
      std::snprintf(number, sizeof number, "%s0x%04lX,", low % 12 == 0 ? "\n    " : " ", block[low]);
      text += number;
    }
    text += "\n  },";
  }
  text += "\n};\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "sjis_table: no CP932 conversion\n");
    return 1;
  }
  std::string text =
      "// Generated by tools/sjis_table.cc from the C library's CP932 conversion; do not edit.\n"
      "#include \"host/base/sjis_table.h\"\n\n"
      "const uint16_t sjisByteCharacters[256] = {";
  char number[32];
  auto add = [&](long code, int index) {
    std::snprintf(number, sizeof number, "%s0x%04lX,", index % 12 == 0 ? "\n    " : " ", code);
    text += number;
  };
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    const long code = isLeadByte(byte) ? NoCharacter : decode(cd, &byte, 1);
    if (code < 0) return 1;
    add(code, b);
  }
  text += "\n};\n\nconst uint16_t sjisPairCharacters[SjisLeadBytes][256] = {";
  for (int lead = 0; lead < 256; ++lead) {
    if (!isLeadByte(static_cast<uint8_t>(lead))) continue;
    text += "\n  {";
    for (int trail = 0; trail < 256; ++trail) {
      const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      const long code = isTrailByte(pair[1]) ? decode(cd, pair, 2) : NoCharacter;
      if (code < 0) return 1;
      add(code, trail);
    }
    text += "\n  },";
  }
  text += "\n};\n";
  iconv_close(cd);
  if (!addEncodeTable(text)) return 1;
  FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
