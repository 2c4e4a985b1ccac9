// The schedule line format: the parser of a line into a record, the writer of a record as a
// line, and the date and time readers that the table's cells share with them. The parser
// reads its tokens in place through a table of byte classes and copies only the three texts.
#include "data/line_format.h"

#include <array>
#include <bit>
#include <cstring>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/resolve_cache.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "host/base/heap.h"
#include "host/files/files.h"

namespace {

// Byte classes of the format: the bytes of a date run, of a time run, and the tag characters
// that open a tag word.
enum : uint8_t { DateByte = 1, TimeByte = 2, TagByte = 4 };

constexpr std::array<uint8_t, 256> makeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = DateByte | TimeByte;
  classes['/'] = DateByte;
  classes[':'] = TimeByte;
  for (unsigned char c : {'!', '=', '@', '"', '\'', '?', '_', '~'}) classes[c] = TagByte;
  return classes;
}

constexpr std::array<uint8_t, 256> byteClasses = makeByteClasses();

inline bool hasClass(char c, uint8_t kind) { return (byteClasses[static_cast<uint8_t>(c)] & kind) != 0; }

// The byte at 1-based position pos of a NUL-terminated line (0 at the line end).
inline char at(const char* line, int pos) { return line[pos - 1]; }

inline void skipBlanks(const char* line, int& pos) {
  while (at(line, pos) == ' ') ++pos;
}

// The value of a piece of decimal digits [p, end) as the standard integer reading gives it
// within limit; 0 for an empty piece or one above limit.
int32_t pieceValue(const char* p, const char* end, int32_t limit) {
  if (p == end) return 0;
  int64_t value = 0;
  for (; p < end; ++p) {
    value = value * 10 + (*p - '0');
    if (value > limit) return 0;
  }
  return static_cast<int32_t>(value);
}

// parseDate of a run of digits and "/": the last three pieces are year, month and day.
DayNumber dateOfRun(const char* p, const char* end) {
  int16_t pieces[3] = {0, 0, 0};
  for (;;) {
    const char* slash = p;
    while (slash < end && *slash != '/') ++slash;
    pieces[0] = pieces[1];
    pieces[1] = pieces[2];
    pieces[2] = static_cast<int16_t>(pieceValue(p, slash, INT16_MAX));
    if (slash == end) break;
    p = slash + 1;
  }
  return encodeDate(DateParts{pieces[0], pieces[1], pieces[2]});
}

// parseTime of a run of digits and ":": hours, minutes and seconds, wrapping in 32 bits.
TimeOfDay timeOfRun(const char* p, const char* end) {
  uint32_t fields[3] = {0, 0, 0};
  for (uint32_t& field : fields) {
    const char* colon = p;
    while (colon < end && *colon != ':') ++colon;
    field = static_cast<uint32_t>(pieceValue(p, colon, INT32_MAX));
    p = colon < end ? colon + 1 : end;
  }
  return static_cast<TimeOfDay>(fields[0] * 3600u + fields[1] * 60u + fields[2]);
}

// The length of the time run at p: digits and ":" followed by a blank, the "-" of an end time
// or the line end; 0 when the bytes at p are no time run.
size_t timeRunLength(const char* p) {
  size_t n = 0;
  while (hasClass(p[n], TimeByte)) ++n;
  return p[n] == ' ' || p[n] == '-' || p[n] == '\0' ? n : 0;
}

inline int digit(char c) { return c - '0'; }

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// True when the ten bytes at p are the written form yyyy/mm/dd and the byte after them ends the
// date run. The tests stop at the first byte that fails, so nothing past the line's 0 is read.
inline bool writtenFormAt(const char* p) {
  return isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) && p[4] == '/' && isDigit(p[5]) &&
         isDigit(p[6]) && p[7] == '/' && isDigit(p[8]) && isDigit(p[9]) && !hasClass(p[10], DateByte);
}

// The date run at pos, blanks before it skipped; 0 when there is none.
[[gnu::noinline]] DayNumber readDateRun(const char* line, int& pos) {
  skipBlanks(line, pos);
  const int start = pos;
  while (hasClass(at(line, pos), DateByte)) ++pos;
  if (pos == start) return 0;
  return dateOfRun(line + start - 1, line + pos - 1);
}

// readDateRun, with the written form yyyy/mm/dd at pos read in one step, which makes the
// loader markedly faster: the form of nearly every line a file holds.
inline DayNumber readDateAt(const char* line, int& pos) {
  const char* p = line + pos - 1;
  if (!writtenFormAt(p)) return readDateRun(line, pos);
  pos += 10;
  return encodeParts(digit(p[0]) * 1000 + digit(p[1]) * 100 + digit(p[2]) * 10 + digit(p[3]),
                     digit(p[5]) * 10 + digit(p[6]), digit(p[8]) * 10 + digit(p[9]));
}

// The time run at pos, blanks before it skipped; -1 (pos at the run) when there is none.
[[gnu::noinline]] TimeOfDay readTimeRun(const char* line, int& pos) {
  skipBlanks(line, pos);
  const size_t length = timeRunLength(line + pos - 1);
  if (length == 0) return -1;
  const char* run = line + pos - 1;
  pos += static_cast<int>(length);
  return timeOfRun(run, run + length);
}

// True when the bytes at p are the written form hh:mm that ends a time run.
inline bool writtenTimeAt(const char* p) {
  return isDigit(p[0]) && isDigit(p[1]) && p[2] == ':' && isDigit(p[3]) && isDigit(p[4]) &&
         (p[5] == ' ' || p[5] == '-' || p[5] == '\0');
}

// readTimeRun, with the one blank after a date and the written form hh:mm read in one step,
// as the date's written form is.
inline TimeOfDay readTimeAt(const char* line, int& pos) {
  const char* p = line + pos - 1;
  if (p[0] != ' ' || !writtenTimeAt(p + 1)) return readTimeRun(line, pos);
  pos += 6;
  return (digit(p[1]) * 10 + digit(p[2])) * 3600 + (digit(p[4]) * 10 + digit(p[5])) * 60;
}

void readTimeRangeAt(const char* line, int& pos, TimeOfDay& startTime, TimeOfDay& endTime) {
  startTime = readTimeAt(line, pos);
  if (at(line, pos) == '-') {
    ++pos;
    endTime = readTimeAt(line, pos);
  } else {
    endTime = -1;
  }
}

// Adds the piece [from, to) of the tag run to the option, which stays a piece of the line as long
// as it is one piece, and is put together in room once it is more.
inline void addOptionPiece(ParsedLine& out, char* room, const char* from, const char* to) {
  if (from == to) return;
  const size_t count = static_cast<size_t>(to - from);
  if (out.optionLength == 0) {
    out.option = from;
    out.optionLength = count;
    return;
  }
  if (out.option != room) {
    std::memmove(room, out.option, out.optionLength);
    out.option = room;
  }
  std::memcpy(room + out.optionLength, from, count);
  out.optionLength += count;
}

// The tag run that starts at pos: a run of words that each begin with a tag character. Its words
// are read from its first 255 bytes, which may end inside a word: the first word that begins
// with "!", with "=" and with "@" are taken out, each with the one blank after it when the run
// goes on after it; the rest of those bytes is the option. Leaves pos after the run's last word.
void readTagRun(const char* line, int& pos, ParsedLine& out, char* room) {
  constexpr size_t Read = CountedStringMax;  // the bytes of the run read for words
  const char* const run = line + pos - 1;
  size_t i = 0;
  size_t copied = 0;  // the run before this is in the option or taken out
  size_t runEnd = 0;
  bool seenWeekday = false;
  bool seenCategory = false;
  out.marked = false;
  out.weekday = 7;
  out.category = run;
  out.categoryLength = 0;
  out.option = room;
  out.optionLength = 0;
  while (hasClass(run[i], TagByte)) {
    const size_t word = i;
    while (run[i] != ' ' && run[i] != '\0') ++i;
    runEnd = i;
    const size_t wordEnd = i < Read ? i : Read;
    while (run[i] == ' ') ++i;
    if (word >= Read) continue;
    bool take = false;
    if (run[word] == '!') {
      take = !out.marked;
      out.marked = true;
    } else if (run[word] == '=') {
      take = !seenWeekday;
      if (take)
        out.weekday =
            wordEnd - word >= 2 && run[word + 1] >= '0' && run[word + 1] <= '6' ? run[word + 1] - '0' : 7;
      seenWeekday = true;
    } else if (run[word] == '@') {
      take = !seenCategory;
      if (take) {
        out.category = run + word + 1;
        out.categoryLength = wordEnd - word - 1;
      }
      seenCategory = true;
    }
    if (take) {
      addOptionPiece(out, room, run + copied, run + word);
      // The blank after the word goes with it when the run goes on after it.
      copied = wordEnd < Read && hasClass(run[i], TagByte) ? wordEnd + 1 : wordEnd;
    }
  }
  const size_t readEnd = runEnd < Read ? runEnd : Read;
  if (readEnd > copied) addOptionPiece(out, room, run + copied, run + readEnd);
  pos += static_cast<int>(runEnd);
}

// The plain road of parseFields: every field read byte by byte, the written forms no differently
// from any other run. parseFields must give the same for every line.
void parseFieldsPlain(const char* line, size_t length, ParsedLine& out, char* room) {
  int pos = 1;
  out.startDate = readDateRun(line, pos);
  if (at(line, pos) == '-') {
    ++pos;
    out.endDate = readDateRun(line, pos);
  } else {
    out.endDate = out.startDate;
  }
  out.startTime = readTimeRun(line, pos);
  if (at(line, pos) == '-') {
    ++pos;
    out.endTime = readTimeRun(line, pos);
  } else {
    out.endTime = -1;
  }
  skipBlanks(line, pos);
  readTagRun(line, pos, out, room);
  skipBlanks(line, pos);
  out.text = line + pos - 1;
  out.textLength = length - static_cast<size_t>(pos - 1);
}

// The date at p as readDateAt reads it, p moved behind it.
inline DayNumber dateAt(const char* line, const char*& p) {
  if (writtenFormAt(p)) {
    const DayNumber date = encodeWrittenParts(
        static_cast<uint32_t>(digit(p[0]) * 1000 + digit(p[1]) * 100 + digit(p[2]) * 10 + digit(p[3])),
        static_cast<uint32_t>(digit(p[5]) * 10 + digit(p[6])),
        static_cast<uint32_t>(digit(p[8]) * 10 + digit(p[9])));
    p += 10;
    return date;
  }
  int pos = static_cast<int>(p - line) + 1;
  const DayNumber date = readDateRun(line, pos);
  p = line + pos - 1;
  return date;
}

// The time run at p as readTimeRun reads it, p moved as it moves pos.
inline TimeOfDay timeRunAt(const char* line, const char*& p) {
  int pos = static_cast<int>(p - line) + 1;
  const TimeOfDay time = readTimeRun(line, pos);
  p = line + pos - 1;
  return time;
}

// True when the six bytes at p are hh:mm and a byte that ends a time run. All six are read
// (the tests are combined without branches), so they must be within the line and its 0.
inline bool clockAt(const char* p) {
  auto bit = [](bool test) { return static_cast<unsigned>(test); };
  const char t = p[5];
  return (bit(isDigit(p[0])) & bit(isDigit(p[1])) & bit(p[2] == ':') & bit(isDigit(p[3])) &
          bit(isDigit(p[4])) & (bit(t == ' ') | bit(t == '-') | bit(t == '\0'))) != 0;
}

inline TimeOfDay clockValue(const char* p) {
  return (digit(p[0]) * 10 + digit(p[1])) * 3600 + (digit(p[3]) * 10 + digit(p[4])) * 60;
}

// The bytes of the 8 at v that are 0, as their top bits; exact up to the first such byte.
inline uint64_t zeroBytes(uint64_t v) { return (v - 0x0101010101010101u) & ~v & 0x8080808080808080u; }

// The bytes at p before the first blank or 0 byte; end is the line's 0 byte. Eight bytes at a
// time while eight are there.
inline size_t wordLength(const char* p, const char* end) {
  const char* q = p;
  // The first byte found is the lowest one loaded only where the low byte comes first.
  while (std::endian::native == std::endian::little && end - q >= 7) {
    uint64_t v;
    std::memcpy(&v, q, 8);
    const uint64_t hits = zeroBytes(v) | zeroBytes(v ^ 0x2020202020202020u);
    if (hits != 0) return static_cast<size_t>(q - p) + static_cast<size_t>(__builtin_ctzll(hits) / 8);
    q += 8;
  }
  while (*q != ' ' && *q != '\0') ++q;
  return static_cast<size_t>(q - p);
}

inline const char* pastBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// What a tag word's first byte makes of it.
enum : uint8_t { OtherTag = 0, MarkTag = 1, WeekdayTag = 2, CategoryTag = 4 };

constexpr std::array<uint8_t, 256> makeTagKinds() {
  std::array<uint8_t, 256> kinds{};
  kinds['!'] = MarkTag;
  kinds['='] = WeekdayTag;
  kinds['@'] = CategoryTag;
  return kinds;
}

constexpr std::array<uint8_t, 256> tagKinds = makeTagKinds();

// readTagRun on the run at `run` of the line whose 0 byte is at end; the end of the run's last
// word.
const char* tagRunAt(const char* run, const char* end, ParsedLine& out, char* room) {
  constexpr size_t Read = CountedStringMax;  // the bytes of the run read for words
  size_t i = 0;
  size_t copied = 0;  // the run before this is in the option or taken out
  size_t runEnd = 0;
  uint8_t seen = 0;
  out.marked = false;
  out.weekday = 7;
  out.category = run;
  out.categoryLength = 0;
  out.option = room;
  out.optionLength = 0;
  while (hasClass(run[i], TagByte)) {
    const size_t word = i;
    i += wordLength(run + i, end);
    runEnd = i;
    while (run[i] == ' ') ++i;
    if (word >= Read) continue;
    const size_t wordEnd = runEnd < Read ? runEnd : Read;
    const uint8_t kind = tagKinds[static_cast<uint8_t>(run[word])];
    // Only the first word of each of the three kinds is taken out.
    const bool take = (kind & ~seen) != 0;
    seen |= kind;
    if (!take) continue;
    out.marked |= kind == MarkTag;
    if (kind == WeekdayTag)
      out.weekday =
          wordEnd - word >= 2 && run[word + 1] >= '0' && run[word + 1] <= '6' ? run[word + 1] - '0' : 7;
    if (kind == CategoryTag) {
      out.category = run + word + 1;
      out.categoryLength = wordEnd - word - 1;
    }
    addOptionPiece(out, room, run + copied, run + word);
    // The blank after the word goes with it when the run goes on after it.
    copied = wordEnd < Read && hasClass(run[i], TagByte) ? wordEnd + 1 : wordEnd;
  }
  const size_t readEnd = runEnd < Read ? runEnd : Read;
  if (readEnd > copied) addOptionPiece(out, room, run + copied, run + readEnd);
  return run + runEnd;
}

// Parses the NUL-terminated line of length bytes: the written forms of dates and times read in
// one step, a line without a time told from its first byte after the blank, the words of the
// tag run found eight bytes at a time.
void parseFields(const char* line, size_t length, ParsedLine& out, char* room) {
  const char* const end = line + length;
  const char* p = line;
  out.startDate = dateAt(line, p);
  if (*p == '-') {
    ++p;
    out.endDate = dateAt(line, p);
  } else {
    out.endDate = out.startDate;
  }
  // The start time: after one blank, hh:mm or no time at all (a byte that cannot begin one);
  // anything else the time run reader reads.
  if (end - p >= 6 && *p == ' ' && (clockAt(p + 1) || (!hasClass(p[1], TimeByte) && p[1] != ' '))) {
    const bool clock = clockAt(p + 1);
    out.startTime = clock ? clockValue(p + 1) : -1;
    p += clock ? 6 : 1;
  } else {
    out.startTime = timeRunAt(line, p);
  }
  if (*p == '-') {
    ++p;
    if (end - p >= 5 && clockAt(p)) {
      out.endTime = clockValue(p);
      p += 5;
    } else {
      out.endTime = timeRunAt(line, p);
    }
  } else {
    out.endTime = -1;
  }
  p = tagRunAt(pastBlanks(p), end, out, room);
  p = pastBlanks(p);
  out.text = p;
  out.textLength = static_cast<size_t>(end - p);
}

bool sameFields(const ParsedLine& a, const ParsedLine& b) {
  return a.startDate == b.startDate && a.endDate == b.endDate && a.startTime == b.startTime &&
         a.endTime == b.endTime && a.weekday == b.weekday && a.marked == b.marked &&
         std::string_view(a.category, a.categoryLength) == std::string_view(b.category, b.categoryLength) &&
         std::string_view(a.option, a.optionLength) == std::string_view(b.option, b.optionLength) &&
         std::string_view(a.text, a.textLength) == std::string_view(b.text, b.textLength);
}

// hh:mm, or hh:mm:ss when there are seconds.
CountedString clockText(TimeOfDay t) {
  CountedString s = zeroPaddedDigits(t / 3600, 2);
  s += ':';
  s += zeroPaddedDigits((t / 60) % 60, 2);
  if (t % 60 > 0) {
    s += ':';
    s += zeroPaddedDigits(t % 60, 2);
  }
  return s;
}

// The shortest form of clockText(t) that reads back the same: no leading zeros, minutes and
// seconds left out when they are 0.
std::string shortClockText(TimeOfDay t) {
  const int hours = (t / 3600) % 100;
  const int minutes = (t / 60) % 60;
  const int seconds = t % 60;
  std::string s = std::to_string(hours);
  if (minutes > 0 || seconds > 0) {
    s += ':';
    s += std::to_string(minutes);
  }
  if (seconds > 0) {
    s += ':';
    s += std::to_string(seconds);
  }
  return s;
}

// The last day that y/m/d with 16-bit parts can name with its parts in their usual ranges.
const DayNumber LastPlainDay = encodeDate(DateParts{32767, 12, 31});

// The year, month and day of a complete date whatever its year (decodeDate keeps 16 bits of
// the year): the date is moved back by whole 400-year cycles, which repeat the calendar.
void completeParts(DayNumber n, int64_t& year, int& month, int& day) {
  constexpr DayNumber CycleDays = 146097;
  int64_t cycles = 0;
  if (n > LastPlainDay) cycles = (static_cast<int64_t>(n) - LastPlainDay) / CycleDays + 1;
  const DateParts parts = decodeDate(static_cast<DayNumber>(n - cycles * CycleDays));
  year = parts.year + cycles * 400;
  month = parts.month;
  day = parts.day;
}

// The date as a line holds it: formatDate's form, except where that would not read back. A
// day below 0 (the date entry takes a typed "-") has no written form: its digits would come
// out as bytes below "0", and the reader would take the rest of the line, times and tags
// included, for the text; it is written as no date. A year above 9999 is written with all its
// digits, and one above 32767 (which a 16-bit part cannot hold) as day d of December 32767,
// as far as a 16-bit day reaches: always digits that read back as a date.
CountedString writtenDate(DayNumber n) {
  if (n < 0) return formatDate(0);
  if (n < FirstCompleteDay) return formatDate(n);
  int64_t year;
  int month;
  int day;
  completeParts(n, year, month, day);
  if (year <= 9999) return formatDate(n);
  if (year <= 32767)
    return std::to_string(year) + "/" + zeroPaddedDigits(month, 2) + "/" + zeroPaddedDigits(day, 2);
  const int64_t beyond = static_cast<int64_t>(n) - encodeDate(DateParts{32767, 12, 0});
  return "32767/12/" + std::to_string(beyond <= INT16_MAX ? beyond : INT16_MAX);
}

// The shortest digits that read back as the same day as writtenDate(n).
std::string shortDate(DayNumber n) {
  const std::string full = writtenDate(n);
  const DayNumber meant = dateOfRun(full.data(), full.data() + full.size());
  std::string best = full;
  auto consider = [&](const std::string& candidate) {
    if (candidate.size() < best.size() &&
        dateOfRun(candidate.data(), candidate.data() + candidate.size()) == meant) {
      best = candidate;
    }
  };
  if (meant >= 0 && meant <= INT16_MAX) consider(std::to_string(meant));  // a day alone counts as itself
  const DateParts parts = decodeDate(meant);
  if (meant >= FirstCompleteDay && meant <= LastPlainDay) {
    consider(std::to_string(parts.year) + "/" + std::to_string(parts.month) + "/" +
             std::to_string(parts.day));
  } else if (meant >= FirstYearlyDay && meant < FirstCompleteDay) {
    consider(std::to_string(parts.month) + "/" + std::to_string(parts.day));
  }
  return best;
}

// True when text, placed right after the date, would be taken for a start time or for the
// "-" of an end time (the rules of readTimeToken and the "-" test of the parser).
bool readsAsTime(const char* text) {
  while (*text == ' ') ++text;  // the reader skips the blanks before a time
  return text[0] == '-' || timeRunLength(text) > 0;
}

// True when text is empty or all blanks (blanks alone are not read back as an option).
bool onlyBlanks(const char* text) {
  for (size_t i = 0; text != nullptr && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// True when text has a word that begins with tag (at its start or right after a blank).
bool hasTagWord(const char* text, char tag) {
  for (size_t i = 0; text != nullptr && text[i] != '\0'; ++i) {
    if (text[i] == tag && (i == 0 || text[i - 1] == ' ')) return true;
  }
  return false;
}

// The line of a record without its CR LF: the dates and times in their full form, or in
// their short forms (with no date at all for a record without one when leaveOutNoDate).
std::string lineBody(const ScheduleRecord* record, bool shortForms, bool leaveOutNoDate) {
  const std::string startText = shortForms ? shortDate(record->startDate) : writtenDate(record->startDate);
  // Compared as written: two day numbers can write the same (a day alone above 99 keeps its
  // last two digits), and such an end date would read back as no end date at all.
  const std::string endText = shortForms ? shortDate(record->endDate) : writtenDate(record->endDate);
  std::string line;
  if (record->endDate != record->startDate && endText != startText) {
    line = startText + "-" + endText + " ";
  } else if (!(leaveOutNoDate && startText == "0")) {
    line = startText + " ";
  }
  if (record->startTime >= 0) {
    line += shortForms ? shortClockText(record->startTime) : clockText(record->startTime);
    if (record->endTime >= 0) {
      line += '-';
      line += shortForms ? shortClockText(record->endTime) : clockText(record->endTime);
    }
    line += " ";
  }
  // The reader takes the first "=" and the first "@" word, whatever follows the tag. Where
  // the record has no weekday or no category, an empty word ("=" or "@" alone, read back as
  // none) stands in its place when something after it would otherwise be read as one: an
  // option word with that tag, or, with nothing else between the date and the text, a text
  // that begins like a time or with "-" (a text "10" would become the time and vanish).
  const bool bareText = record->startTime < 0 && !record->marked && textLength(record->category) == 0 &&
                        onlyBlanks(record->option) && readsAsTime(record->text);
  if (record->weekday < 7) {
    line += '=';
    line += std::to_string(record->weekday);
    line += ' ';
  } else if (hasTagWord(record->option, '=') || bareText) {
    line += "= ";
  }
  if (record->marked) line += "! ";
  if (textLength(record->category) > 0) {
    line += '@';
    line += record->category.get();
    line += ' ';
  } else if (hasTagWord(record->option, '@')) {
    line += "@ ";
  }
  if (textLength(record->option) > 0) line += std::string(record->option) + " ";
  line += record->text;
  return line;
}

// Every field of a record but its texts and slot from a parsed line.
void fillRecord(ScheduleRecord* record, const ParsedLine& parsed, DayNumber base) {
  record->startDate = parsed.startDate;
  record->endDate = parsed.endDate;
  record->startKey = resolveCached(parsed.startDate, base);
  record->endKey =
      parsed.endDate == parsed.startDate ? record->startKey : resolveCached(parsed.endDate, base);
  record->startTime = parsed.startTime;
  record->endTime = parsed.endTime;
  record->weekday = parsed.weekday;
  record->marked = parsed.marked;
}

// A text of count bytes copied into its block of count + 1 zeroed bytes.
HeapString copiedText(void* block, const char* bytes, size_t count) {
  if (count > 0) std::memcpy(block, bytes, count);
  return static_cast<HeapString>(block);
}

}  // namespace

DayNumber readDateToken(int& pos) { return readDateAt(lineBuffer, pos); }

TimeOfDay readTimeToken(int& pos) { return readTimeAt(lineBuffer, pos); }

DayNumber readDateTokenPlain(int& pos) { return readDateRun(lineBuffer, pos); }

TimeOfDay readTimeTokenPlain(int& pos) { return readTimeRun(lineBuffer, pos); }

void readTimeRange(int& pos, ScheduleRecord* record) {
  readTimeRangeAt(lineBuffer, pos, record->startTime, record->endTime);
}

void parseScheduleLine(ScheduleRecord* record, const char* line, size_t length, DayNumber base) {
  ParsedLine parsed;
  char room[OptionRoomSize];
  parseFields(line, length, parsed, room);
  fillRecord(record, parsed, base);
  record->category = newHeapString(parsed.category, parsed.categoryLength);
  record->option = newHeapString(parsed.option, parsed.optionLength);
  record->text = newHeapString(parsed.text, parsed.textLength);
}

void parseLine(const char* line, size_t length, ParsedLine& out, char* optionRoom) {
  parseFields(line, length, out, optionRoom);
}

void parseLinePlain(const char* line, size_t length, ParsedLine& out, char* optionRoom) {
  parseFieldsPlain(line, length, out, optionRoom);
}

ScheduleRecord* loadScheduleLine(const char* line, size_t length, DayNumber base, int16_t slot) {
  ParsedLine parsed;
  char room[OptionRoomSize];
  parseFields(line, length, parsed, room);
  return loadParsedLine(parsed, base, slot);
}

namespace {

// The four blocks of a loaded entry: the record and its three texts (text blocks, behind the
// heap's 1-byte tag). The record's node in masterList is inside the record and counted as a
// fifth block. A text takes the block of an equal text where the cursor keeps one: counted as
// a block of its own, it takes no memory (loaded texts are never released from their blocks).
struct EntryBlocks {
  size_t sizes[4];
  const char* bytes[4];
  void* blocks[4];

  explicit EntryBlocks(const ParsedLine& parsed)
      : sizes{CountedRecordSize, parsed.categoryLength + 1, parsed.optionLength + 1, parsed.textLength + 1},
        bytes{nullptr, parsed.category, parsed.option, parsed.text},
        blocks{} {}

  // Every counted byte of the entry, its node included.
  size_t total() const { return sizes[0] + sizes[1] + sizes[2] + sizes[3] + CountedNodeSize; }
};

// Cuts the N blocks of `which` (indexes into entry) as one group on cursor: the inline road,
// then the heap's own (which ends the program when the budget is spent) or, for a helper's
// cursor, heapAllocGroupOn's; false when a helper's cursor could get no memory.
template <size_t N>
inline bool cutGroup(HeapCursor& cursor, bool helper, EntryBlocks& entry, const int* which) {
  size_t sizes[N];
  size_t physical[N];
  size_t alignments[N];
  void* blocks[N];
  for (size_t i = 0; i < N; ++i) {
    sizes[i] = entry.sizes[which[i]];
    physical[i] = which[i] == 0 ? sizeof(ScheduleRecord) : sizes[i];
    alignments[i] = which[i] == 0 ? alignof(ScheduleRecord) : HeapTextBlock;
  }
  if (helper) {
    if (!heapAllocGroupOn(cursor, sizes, physical, alignments, blocks)) return false;
  } else {
    heapAllocGroup(sizes, physical, alignments, blocks);
  }
  for (size_t i = 0; i < N; ++i) entry.blocks[which[i]] = blocks[i];
  return true;
}

// The cursor's place for a text of these bytes.
inline size_t sharedTextPlace(const char* bytes, size_t length) {
  uint32_t head = 0;
  uint32_t tail = 0;
  if (length >= 4) {
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + length - 4, 4);
  } else {
    for (size_t i = 0; i < length; ++i) head = head << 8 | static_cast<unsigned char>(bytes[i]);
  }
  const uint32_t mixed = (head * 0x9E3779B1u) ^ ((tail + static_cast<uint32_t>(length)) * 0x85EBCA6Bu);
  return (mixed >> 16) % HeapSharedTextPlaces;
}

inline bool sameText(const char* a, size_t aLength, const char* b, size_t bLength) {
  return aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength) == 0);
}

// Cuts the blocks of an entry on cursor and fills its texts. A text equal to the one the cursor
// keeps at its place, or to an earlier text of the entry, takes that block (counted on the
// cursor as its own block would be); the others are cut and kept at their places.
inline bool cutEntry(HeapCursor& cursor, bool helper, EntryBlocks& entry) {
  int which[4] = {0, 0, 0, 0};
  size_t count = 1;
  int sameAs[4] = {0, 0, 0, 0};  // an earlier text of the entry with the same bytes, being cut
  size_t places[4] = {0, 0, 0, 0};
  int64_t shared = 0;  // the counted bytes of the texts that take a block cut before
  for (int i = 1; i < 4; ++i) {
    const size_t length = entry.sizes[i] - 1;
    places[i] = sharedTextPlace(entry.bytes[i], length);
    const HeapSharedText& kept = cursor.sharedTexts[places[i]];
    if (kept.text != nullptr && sameText(kept.text, kept.length, entry.bytes[i], length)) {
      entry.blocks[i] = const_cast<char*>(kept.text);
      shared += static_cast<int64_t>(entry.sizes[i]);
      continue;
    }
    for (int j = 1; j < i && sameAs[i] == 0; ++j) {
      if (entry.blocks[j] == nullptr && sameAs[j] == 0 &&
          sameText(entry.bytes[j], entry.sizes[j] - 1, entry.bytes[i], length))
        sameAs[i] = j;
    }
    if (sameAs[i] == 0) {
      which[count++] = i;
    } else {
      shared += static_cast<int64_t>(entry.sizes[i]);
    }
  }
  bool cut = false;
  switch (count) {
    case 1:
      cut = cutGroup<1>(cursor, helper, entry, which);
      break;
    case 2:
      cut = cutGroup<2>(cursor, helper, entry, which);
      break;
    case 3:
      cut = cutGroup<3>(cursor, helper, entry, which);
      break;
    default:
      cut = cutGroup<4>(cursor, helper, entry, which);
      break;
  }
  if (!cut) return false;
  for (size_t k = 1; k < count; ++k) {
    const int i = which[k];
    const size_t length = entry.sizes[i] - 1;
    copiedText(entry.blocks[i], entry.bytes[i], length);
    cursor.sharedTexts[places[i]] = HeapSharedText{static_cast<const char*>(entry.blocks[i]), length};
  }
  for (int i = 1; i < 4; ++i) {
    if (sameAs[i] != 0) entry.blocks[i] = entry.blocks[sameAs[i]];
  }
  cursor.used += shared;
  return true;
}

// The entry of a parsed line in its blocks, appended to list through the record's own node.
inline ScheduleRecord* fillEntry(const EntryBlocks& entry, const ParsedLine& parsed, DayNumber base,
                                 int16_t slot, MasterList& list) {
  auto* record = static_cast<ScheduleRecord*>(entry.blocks[0]);
  fillRecord(record, parsed, base);
  // The texts, the record's node and, mostly, the list's last node are in the record's unit:
  // their references come from the record's code without a lookup each.
  const uint32_t code = heapRefCode(record);
  const auto textRef = [&](int i) {
    return HeapText::fromCode(heapRefCodeNear(entry.blocks[i], record, code));
  };
  record->category = textRef(1);
  record->option = textRef(2);
  record->text = textRef(3);
  record->slot = slot;
  // linkNode at the end of list.
  MasterNode* node = &record->master;
  const uint32_t nodeCode = heapRefCodeNear(node, record, code);
  node->prev = HeapRef<MasterNode>::fromCode(heapRefCodeNear(list.last, record, code));
  if (list.first == nullptr) {
    list.first = node;
  } else {
    list.last->next = HeapRef<MasterNode>::fromCode(nodeCode);
  }
  list.last = node;
  node->next = nullptr;
  record->inMaster = true;
  return record;
}

}  // namespace

ScheduleRecord* loadParsedLine(const ParsedLine& parsed, DayNumber base, int16_t slot) {
  // An entry that does not fit in the budget as a whole ends the program with none of it counted.
  EntryBlocks entry(parsed);
  if (static_cast<int64_t>(entry.total()) > heapFreeBytes()) heapCount(entry.total());  // run-time error 203
  heapCount(CountedNodeSize);
  cutEntry(heapCursor, false, entry);
  ScheduleRecord* record = fillEntry(entry, parsed, base, slot, masterList);
  masterCursor = &record->master;
  return record;
}

ScheduleRecord* makeParsedEntry(const ParsedLine& parsed, DayNumber base, int16_t slot, HeapCursor& cursor,
                                MasterList& list) {
  EntryBlocks entry(parsed);
  if (!cutEntry(cursor, true, entry)) return nullptr;
  cursor.used += static_cast<int64_t>(CountedNodeSize);
  return fillEntry(entry, parsed, base, slot, list);
}

void parseScheduleLine(ScheduleRecord* record, const char* line, DayNumber base) {
  parseScheduleLine(record, line, std::strlen(line), base);
}

CountedString timeText(const ScheduleRecord* record) {
  if (record == nullptr || record->startTime < 0) return CountedString();
  CountedString s = clockText(record->startTime);
  if (record->endTime >= 0) {
    s += '-';
    s += clockText(record->endTime);
  }
  return s;
}

std::string scheduleLineText(const ScheduleRecord* record, int16_t slot) {
  if (record->slot != slot || textLength(record->text) == 0) return std::string();
  std::string line = lineBody(record, false, false);
  if (line.size() > LongestLine) {
    // Too long to be read back as one line: the short forms, first without a date where the
    // record has none, taken only when they read back exactly as the full form does.
    ParsedLine full;
    char fullRoom[OptionRoomSize];
    parseFields(line.c_str(), line.size(), full, fullRoom);
    for (bool leaveOut : {true, false}) {
      const std::string shorter = lineBody(record, true, leaveOut);
      if (shorter.size() > LongestLine) continue;
      ParsedLine back;
      char backRoom[OptionRoomSize];
      parseFields(shorter.c_str(), shorter.size(), back, backRoom);
      if (sameFields(full, back)) {
        line = shorter;
        break;
      }
    }
  }
  line += "\r\n";
  return line;
}

bool fitsOnOneLine(const ScheduleRecord* record) {
  // A record without a text is not written at all.
  const std::string line = scheduleLineText(record, record->slot);
  return line.empty() || line.size() - 2 <= LongestLine;
}

void writeScheduleLine(TextFile& file, const ScheduleRecord* record, int16_t slot) {
  const std::string line = scheduleLineText(record, slot);
  if (!line.empty()) textWrite(file, line);
}
