// Output helpers of sdbcal: buffered standard output, JSON strings, display widths.
#include "sdbcal/output.h"

#include <cstdint>
#include <cstdio>

#include "host/terminal/console_out.h"

namespace {

// Standard output is written in pieces of about this size.
constexpr size_t OutputPiece = 1 << 16;

// True for code points that terminals show two columns wide (East Asian Wide and Fullwidth).
bool isWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// True for combining marks, which take no column of their own.
bool isCombining(uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

void bufferAppend(OutputBuffer& buffer, const std::string& text) {
  buffer.bytes += text;
  if (buffer.bytes.size() >= OutputPiece) bufferFlush(buffer);
}

bool bufferFlush(OutputBuffer& buffer) {
  if (!buffer.bytes.empty() && !hostStdoutWrite(buffer.bytes.data(), buffer.bytes.size()))
    buffer.failed = true;
  buffer.bytes.clear();
  return !buffer.failed;
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

int displayWidth(const std::string& utf8) {
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    uint32_t c = b;
    size_t length = 1;
    if (b >= 0xF0) {
      c = b & 0x07;
      length = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      length = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      length = 2;
    }
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (isCombining(c)) continue;
    width += isWide(c) ? 2 : 1;
  }
  return width;
}
