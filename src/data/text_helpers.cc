// Reading integers and times from text, and producing fixed-width texts. Widths count bytes;
// nothing here looks at Shift-JIS boundaries.
#include "data/text_helpers.h"

#include <cstdint>

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1 when c is none.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Caps a produced text at the length a counted string can hold.
CountedString capped(CountedString s) {
  if (s.size() > static_cast<size_t>(CountedStringMax)) s.resize(CountedStringMax);
  return s;
}

}  // namespace

bool readStandardInteger(const CountedString& text, int32_t& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == n) return false;  // no digits at all
  // The magnitude is gathered in 64 bits; it may reach 2^31 only for a negative value.
  int64_t magnitude = 0;
  for (; i < n; ++i) {
    const int digit = base == 16 ? hexDigitValue(text[i]) : (isDecimalDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > 2147483648LL) return false;
  }
  if (!negative && magnitude > 2147483647LL) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t textToInteger(const CountedString& text) {
  int32_t value = 0;
  return readStandardInteger(text, value) ? value : 0;
}

int32_t textToNumber(const CountedString& text) {
  if (text.empty()) return 0;
  if (text[0] == '$') {
    // Wrapping 32-bit accumulation: unsigned arithmetic, reinterpreted at the end.
    uint32_t value = 0;
    for (size_t i = 1; i < text.size() && hexDigitValue(text[i]) >= 0; ++i) {
      value = value * 16u + static_cast<uint32_t>(hexDigitValue(text[i]));
    }
    return static_cast<int32_t>(value);
  }
  size_t digits = 0;
  while (digits < text.size() && isDecimalDigit(text[digits])) ++digits;
  return textToInteger(text.substr(0, digits));
}

TimeOfDay parseTime(const CountedString& text) {
  int32_t fields[3] = {0, 0, 0};
  CountedString rest = text;
  for (int32_t& field : fields) {
    const size_t colon = rest.find(':');
    const CountedString piece = rest.substr(0, colon);
    rest = colon == CountedString::npos ? CountedString() : rest.substr(colon + 1);
    field = textToInteger(piece);
  }
  // 32-bit arithmetic that wraps instead of overflowing.
  const uint32_t seconds = static_cast<uint32_t>(fields[0]) * 3600u + static_cast<uint32_t>(fields[1]) * 60u +
                           static_cast<uint32_t>(fields[2]);
  return static_cast<TimeOfDay>(seconds);
}

CountedString centreText(const CountedString& text, int16_t width) {
  const int d = width - static_cast<int>(text.size());
  if (d < 1) return width <= 0 ? CountedString() : text.substr(0, width);
  return capped(CountedString(d / 2, ' ') + text + CountedString(d / 2 + d % 2, ' '));
}

CountedString integerText(int32_t value, int16_t width) {
  CountedString digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return capped(digits);
}

CountedString zeroPaddedDigits(int32_t value, int16_t count) {
  if (count <= 0) return CountedString();
  const int n = count > CountedStringMax ? CountedStringMax : count;
  CountedString result(n, '0');
  // Built from the right with truncating division; a negative value gives the bytes below "0".
  for (int i = n - 1; i >= 0; --i) {
    result[i] = static_cast<char>(48 + value % 10);
    value /= 10;
  }
  return result;
}

CountedString fitWidth(const CountedString& text, uint8_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + CountedString(width - text.size(), ' ');
}
