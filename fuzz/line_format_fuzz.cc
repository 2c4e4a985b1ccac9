// The schedule line parser and writer on any bytes: no fault, and the written form is a fixed
// point: a line written from a parsed record reads back to the same fields, and from then on
// every round writes the same bytes. The one change the first round may make is the one the
// line format itself defines: blanks at the ends of the option (left where a "!", "=" or "@"
// word was taken out of the tag words) are not read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "fuzz_check.h"
#include "host/base/heap.h"

namespace {

// Puts a line into lineBuffer as the loader leaves it: no 0, CR or LF bytes, at most 1023 bytes.
void loadLine(const uint8_t* data, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size && n < LineBufferSize - 1; ++i) {
    if (data[i] == 0x00 || data[i] == 0x0D || data[i] == 0x0A) continue;
    lineBuffer[n++] = static_cast<char>(data[i]);
  }
  lineBuffer[n] = '\0';
}

ScheduleRecord* parsed() {
  ScheduleRecord* record = allocateRecord();
  parseScheduleLine(record, lineBuffer, baseDate);
  record->slot = 1;
  return record;
}

// A written line back into lineBuffer, checked to be one line ended by CR LF. False when it
// is longer than the loader reads as one line: the written form adds the date and the times
// in full, so a loaded line near 1023 bytes can come out longer and is read back split in
// two, as the loader splits any long line.
bool reload(const std::string& line) {
  FUZZ_CHECK(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
  const std::string body = line.substr(0, line.size() - 2);
  FUZZ_CHECK(body.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  if (body.size() > LineBufferSize - 1) return false;
  std::memcpy(lineBuffer, body.data(), body.size());
  lineBuffer[body.size()] = '\0';
  return true;
}

// The fields of a record as the line format writes them: dates and times in their written
// form, the option without the blanks at its ends (a tag word begins and ends with a byte
// that is not a blank, so those blanks are not read back).
std::string writtenFields(const ScheduleRecord* record) {
  const std::string start = formatDate(record->startDate);
  const std::string end = formatDate(record->endDate);
  std::string option = record->option.get();
  option.erase(
      0, option.find_first_not_of(' ') == std::string::npos ? option.size() : option.find_first_not_of(' '));
  while (!option.empty() && option.back() == ' ') option.pop_back();
  return start + "|" + (end != start ? end : "") + "|" + timeText(record) + "|" +
         std::to_string(record->weekday) + "|" + (record->marked ? "!" : "") + "|" + record->category.get() +
         "|" + option + "|" + record->text.get();
}

// The parser's shortcuts for the common forms read the line as its plain reading does. The
// line is copied into a block of exactly its bytes, so that reading past its 0 is a fault.
void checkAgainstPlainReading() {
  const size_t length = std::strlen(lineBuffer);
  std::unique_ptr<char[]> exact(new char[length + 1]);
  std::memcpy(exact.get(), lineBuffer, length + 1);
  ParsedLine fast;
  ParsedLine plain;
  char fastRoom[OptionRoomSize];
  char plainRoom[OptionRoomSize];
  parseLine(exact.get(), length, fast, fastRoom);
  parseLinePlain(exact.get(), length, plain, plainRoom);
  FUZZ_CHECK(fast.startDate == plain.startDate && fast.endDate == plain.endDate);
  FUZZ_CHECK(fast.startTime == plain.startTime && fast.endTime == plain.endTime);
  FUZZ_CHECK(fast.weekday == plain.weekday && fast.marked == plain.marked);
  FUZZ_CHECK(std::string(fast.category, fast.categoryLength) ==
             std::string(plain.category, plain.categoryLength));
  FUZZ_CHECK(std::string(fast.option, fast.optionLength) == std::string(plain.option, plain.optionLength));
  FUZZ_CHECK(fast.text == plain.text && fast.textLength == plain.textLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  heapReleaseAll();
  baseDate = encodeDate(DateParts{1992, 1, 22});
  loadLine(data, size);
  checkAgainstPlainReading();
  ScheduleRecord* record = parsed();
  const std::string first = scheduleLineText(record, 1);
  if (first.empty()) return 0;  // a record without text writes no line
  // A date past 9999/12/31 has no four-digit written form (its year is cut to its last digits
  // or, past 32767, is not a number at all); such a line is written but cannot read back.
  const DayNumber lastWritable = encodeDate(DateParts{9999, 12, 31});
  if (record->startDate > lastWritable || record->endDate > lastWritable) return 0;

  if (!reload(first)) return 0;
  const ScheduleRecord* back = parsed();
  FUZZ_CHECK(writtenFields(back) == writtenFields(record));
  const std::string second = scheduleLineText(back, 1);
  FUZZ_CHECK(reload(second));
  FUZZ_CHECK(scheduleLineText(parsed(), 1) == second);
  return 0;
}
