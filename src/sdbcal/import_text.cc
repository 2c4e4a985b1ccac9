// The texts of imported entries and the UID word.
#include "sdbcal/import_text.h"

#include <cstdint>
#include <cstdio>

#include "data/dates.h"
#include "data/line_format.h"
#include "host/base/encoding.h"
#include "host/base/sjis.h"

const char* const sjisStandIn = "\x81\xac";  // 〓

namespace {

// Bytes of text and category that an entry keeps (the import then cuts the text further where
// the whole line would not stay within sdb's 1023 bytes).
constexpr size_t MaxTextBytes = LongestLine;
constexpr size_t MaxCategoryBytes = 60;
constexpr size_t MaxOptionBytes = 80;
// The longest UID word kept as it is (sdb's tag words take 255 bytes in all).
constexpr size_t MaxUidWordBytes = 150;

// Length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t sequenceLength(const std::string& s, size_t i) {
  const uint8_t b = static_cast<uint8_t>(s[i]);
  size_t n = b < 0x80                 ? 1
             : b >= 0xC2 && b <= 0xDF ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// The code point of a valid UTF-8 sequence.
uint32_t codePoint(const std::string& s, size_t i, size_t n) {
  const uint8_t first = static_cast<uint8_t>(s[i]);
  uint32_t c = n == 1 ? first : n == 2 ? first & 0x1F : n == 3 ? first & 0x0F : first & 0x07;
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  return c;
}

// A text that begins with a tag character would be read back as a tag word: its first
// character becomes the full-width form of it.
std::string safeStart(const std::string& text) {
  static const char* const fullWidth[][2] = {
      {"!", "\xEF\xBC\x81"}, {"=", "\xEF\xBC\x9D"}, {"@", "\xEF\xBC\xA0"}, {"\"", "\xE2\x80\x9D"},
      {"'", "\xE2\x80\x99"}, {"?", "\xEF\xBC\x9F"}, {"_", "\xEF\xBC\xBF"}, {"~", "\xEF\xBD\x9E"},
  };
  for (const auto& pair : fullWidth) {
    if (!text.empty() && text[0] == pair[0][0]) return pair[1] + text.substr(1);
  }
  return text;
}

// The words of an option text that sdb reads back as option words (they begin with one of
// " ' ? _ ~), UID words left out: a UID word is written anew for the component.
std::string optionWords(const std::string& options) {
  std::string kept;
  size_t pos = 0;
  while (pos < options.size()) {
    size_t end = options.find(' ', pos);
    if (end == std::string::npos) end = options.size();
    const std::string word = options.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty() || std::string("\"'?_~").find(word[0]) == std::string::npos || isUidWord(word)) continue;
    if (kept.size() + word.size() + 1 > MaxOptionBytes) break;
    kept += (kept.empty() ? "" : " ") + word;
  }
  return kept;
}

}  // namespace

std::string sjisWithStandIns(const std::string& utf8, std::set<std::string>& standIns) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t n = sequenceLength(utf8, i);
    if (n == 1) {
      out += utf8[i++];
      continue;
    }
    const std::string sjis = n == 0 ? std::string() : utf8ToSjis(utf8.substr(i, n));
    if (!sjis.empty()) {
      out += sjis;
    } else {
      char what[80];
      if (n == 0) {
        std::snprintf(what, sizeof what, "the byte 0x%02X is not UTF-8", static_cast<uint8_t>(utf8[i]));
      } else {
        std::snprintf(what, sizeof what, "U+%04X \"%s\" has no Shift-JIS form", codePoint(utf8, i, n),
                      utf8.substr(i, n).c_str());
      }
      standIns.insert(std::string(what) + ": written as \xE3\x80\x93");
      out += sjisStandIn;
    }
    i += n == 0 ? 1 : n;
  }
  return out;
}

ImportTexts importTexts(const CalendarEntry& entry, std::set<std::string>& standIns) {
  ImportTexts texts;
  texts.category = cutSjis(sjisWithStandIns(entry.category, standIns), MaxCategoryBytes);
  texts.text = cutSjis(sjisWithStandIns(safeStart(entry.text.empty() ? "(no title)" : entry.text), standIns),
                       MaxTextBytes);
  texts.options = optionWords(sjisWithStandIns(entry.options, standIns));
  return texts;
}

std::string uidWordOf(const std::string& uid) {
  std::string word = "~uid:";
  for (char c : uid) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b > 0x20 && b < 0x7F && b != '%') {
      word += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      word += hex;
    }
  }
  if (word.size() <= MaxUidWordBytes) return word;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : uid) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "~uid:#%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string cutSjis(const std::string& s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t n = isLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + n > max) break;
    i += n;
  }
  return s.substr(0, i);
}

bool isUidWord(const std::string& word) { return word.size() > 5 && word.compare(0, 5, "~uid:") == 0; }

std::string importHashWordOf(const std::string& line) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : line) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char text[16];
  std::snprintf(text, sizeof text, "~imp:%08x", static_cast<unsigned>((hash ^ (hash >> 32)) & 0xFFFFFFFFu));
  return text;
}

bool isImportHashWord(const std::string& word) {
  if (word.size() != 13 || word.compare(0, 5, "~imp:") != 0) return false;
  return word.find_first_not_of("0123456789abcdef", 5) == std::string::npos;
}

DayNumber oneYearOn(DayNumber day) {
  DateParts parts = decodeDate(day);
  parts.year = static_cast<int16_t>(parts.year + 1);
  // 29 February has no day in the next year: encodeDate gives 1 March, and the day before it.
  return encodeDate(parts) - 1;
}

ScheduleRecord entryRecord(const CalendarEntry& entry, std::string& category, std::string& option,
                           std::string& text, int slot) {
  ScheduleRecord record{};
  record.startDate = record.startKey = entry.startDate;
  record.endDate = record.endKey = entry.endDate;
  record.startTime = entry.startTime;
  record.endTime = entry.startTime >= 0 ? entry.endTime : -1;
  record.weekday = entry.weekday;
  record.marked = entry.marked;
  record.category = category.data();
  record.option = option.data();
  record.text = text.data();
  record.slot = static_cast<int16_t>(slot);
  return record;
}
