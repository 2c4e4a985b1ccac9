// The schedule line format: the parser from lineBuffer into a record, the writer of a record
// as a line, and the date and time readers that the table's cells share with them.
#include "data/line_format.h"

#include <cstring>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/state.h"
#include "data/text_helpers.h"
#include "host/files.h"
#include "data/run_state.h"

namespace {

// The byte of lineBuffer at 1-based position pos (0 at and after the line end).
char at(int pos) { return lineBuffer[pos - 1]; }

void skipBlanks(int& pos) {
  while (at(pos) == ' ') ++pos;
}

bool isTagCharacter(char c) {
  switch (c) {
    case '!': case '=': case '@': case '"': case '\'': case '?': case '_': case '~':
      return true;
    default:
      return false;
  }
}

// The run of bytes from pos that belong to set; pos moves behind it.
CountedString takeRun(int& pos, const char* set) {
  const int start = pos;
  while (at(pos) != '\0' && std::strchr(set, at(pos)) != nullptr) ++pos;
  return CountedString(lineBuffer + start - 1, pos - start);
}

// Removes from run the first word that begins with tag (at the start or right after a blank),
// together with the one blank after it; returns the word, or an empty text with found false.
CountedString takeWord(CountedString& run, char tag, bool& found) {
  found = false;
  for (size_t i = 0; i < run.size(); ++i) {
    if (run[i] != tag || (i > 0 && run[i - 1] != ' ')) continue;
    size_t end = run.find(' ', i);
    if (end == CountedString::npos) end = run.size();
    const CountedString word = run.substr(i, end - i);
    run.erase(i, end < run.size() ? end - i + 1 : end - i);
    found = true;
    return word;
  }
  return CountedString();
}

// hh:mm, or hh:mm:ss when there are seconds.
CountedString clockText(TimeOfDay t) {
  CountedString s = zeroPaddedDigits(t / 3600, 2) + ":" + zeroPaddedDigits((t / 60) % 60, 2);
  if (t % 60 > 0) s += ":" + zeroPaddedDigits(t % 60, 2);
  return s;
}

// The date as a line holds it. A day below 0 (the date entry takes a typed "-") has no written
// form: its digits would come out as bytes below "0", and the reader would take the rest of the
// line, times and tags included, for the text. It is written as no date.
CountedString writtenDate(DayNumber n) { return formatDate(n < 0 ? 0 : n); }

// True when text, placed right after the date, would be taken for a start time or for the
// "-" of an end time (the rules of readTimeToken and the "-" test of the parser).
bool readsAsTime(const char* text) {
  while (*text == ' ') ++text;  // the reader skips the blanks before a time
  if (text[0] == '-') return true;
  size_t n = 0;
  while (text[n] != '\0' && std::strchr("0123456789:", text[n]) != nullptr) ++n;
  return n > 0 && (text[n] == ' ' || text[n] == '-' || text[n] == '\0');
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

}  // namespace

DayNumber readDateToken(int& pos) {
  skipBlanks(pos);
  const CountedString run = takeRun(pos, "0123456789/");
  return run.empty() ? 0 : parseDate(run);
}

TimeOfDay readTimeToken(int& pos) {
  skipBlanks(pos);
  int end = pos;
  const CountedString run = takeRun(end, "0123456789:");
  const char after = at(end);
  if (run.empty() || (after != ' ' && after != '-' && after != '\0')) return -1;
  pos = end;
  return parseTime(run);
}

void readTimeRange(int& pos, ScheduleRecord* record) {
  record->startTime = readTimeToken(pos);
  if (at(pos) == '-') {
    ++pos;
    record->endTime = readTimeToken(pos);
  } else {
    record->endTime = -1;
  }
}

void parseScheduleLine(ScheduleRecord* record) {
  int pos = 1;
  const int length = textLength(lineBuffer);
  record->owner = nullptr;

  record->startDate = readDateToken(pos);
  if (at(pos) == '-') {
    ++pos;
    record->endDate = readDateToken(pos);
  } else {
    record->endDate = record->startDate;
  }
  record->startKey = resolveDate(record->startDate, baseDate);
  record->endKey = resolveDate(record->endDate, baseDate);

  readTimeRange(pos, record);

  // The tag words: a run of words that each begin with a tag character.
  skipBlanks(pos);
  const int runStart = pos;
  int runEnd = pos;
  while (isTagCharacter(at(pos))) {
    while (at(pos) != ' ' && at(pos) != '\0') ++pos;
    runEnd = pos;
    skipBlanks(pos);
  }
  CountedString run(lineBuffer + runStart - 1, runEnd - runStart);
  if (run.size() > static_cast<size_t>(CountedStringMax)) run.resize(CountedStringMax);

  bool found = false;
  takeWord(run, '!', found);
  record->marked = found;
  const CountedString weekdayWord = takeWord(run, '=', found);
  record->weekday = weekdayWord.size() >= 2 && weekdayWord[1] >= '0' && weekdayWord[1] <= '6'
                        ? static_cast<int16_t>(weekdayWord[1] - '0')
                        : 7;
  const CountedString categoryWord = takeWord(run, '@', found);
  const CountedString category = found ? categoryWord.substr(1) : CountedString();

  skipBlanks(pos);
  record->category = newHeapString(category.data(), category.size());
  record->option = newHeapString(run.data(), run.size());
  record->text = newHeapString(lineBuffer + pos - 1, pos <= length ? length - pos + 1 : 0);
}

CountedString timeText(const ScheduleRecord* record) {
  if (record == nullptr || record->startTime < 0) return CountedString();
  CountedString s = clockText(record->startTime);
  if (record->endTime >= 0) s += "-" + clockText(record->endTime);
  return s;
}

std::string scheduleLineText(const ScheduleRecord* record, int16_t slot) {
  if (record->slot != slot || textLength(record->text) == 0) return std::string();
  std::string line = writtenDate(record->startDate);
  // Compared as written: two day numbers can write the same (a day alone above 99 keeps its
  // last two digits), and such an end date would read back as no end date at all.
  const CountedString endText = writtenDate(record->endDate);
  if (record->endDate != record->startDate && endText != line) {
    line += "-" + endText + " ";
  } else {
    line += " ";
  }
  if (record->startTime >= 0) line += timeText(record) + " ";
  // The reader takes the first "=" and the first "@" word, whatever follows the tag. Where
  // the record has no weekday or no category, an empty word ("=" or "@" alone, read back as
  // none) stands in its place when something after it would otherwise be read as one: an
  // option word with that tag, or, with nothing else between the date and the text, a text
  // that begins like a time or with "-" (a text "10" would become the time and vanish).
  const bool bareText = record->startTime < 0 && !record->marked && textLength(record->category) == 0 &&
                        onlyBlanks(record->option) && readsAsTime(record->text);
  if (record->weekday < 7) {
    line += "=" + std::to_string(record->weekday) + " ";
  } else if (hasTagWord(record->option, '=') || bareText) {
    line += "= ";
  }
  if (record->marked) line += "! ";
  if (textLength(record->category) > 0) {
    line += "@" + std::string(record->category) + " ";
  } else if (hasTagWord(record->option, '@')) {
    line += "@ ";
  }
  if (textLength(record->option) > 0) line += std::string(record->option) + " ";
  line += record->text;
  line += "\r\n";
  return line;
}

void writeScheduleLine(TextFile& file, const ScheduleRecord* record, int16_t slot) {
  const std::string line = scheduleLineText(record, slot);
  if (!line.empty()) textWrite(file, line);
}
