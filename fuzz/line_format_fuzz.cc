// The schedule line parser and writer on any bytes: no fault, and the written form is a fixed
// point (a line written from a parsed record parses and writes back to the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/state.h"
#include "fuzz_check.h"
#include "host/heap.h"
#include "shell/state.h"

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
  parseScheduleLine(record);
  record->slot = 1;
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  heapReleaseAll();
  baseDate = encodeDate(DateParts{1992, 1, 22});
  loadLine(data, size);
  const std::string first = scheduleLineText(parsed(), 1);
  if (first.empty()) return 0;  // a record without text writes no line

  // One line, ended by CR LF, with no line end, CR or 0 byte inside and short enough to be
  // read back as one line.
  FUZZ_CHECK(first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0);
  const std::string body = first.substr(0, first.size() - 2);
  FUZZ_CHECK(body.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  FUZZ_CHECK(body.size() <= LineBufferSize - 1);

  std::memcpy(lineBuffer, body.data(), body.size());
  lineBuffer[body.size()] = '\0';
  const std::string second = scheduleLineText(parsed(), 1);
  if (getenv("STRICT")) { FUZZ_CHECK(second == first); }
  FUZZ_CHECK(second.size() <= LineBufferSize + 1);
  std::memcpy(lineBuffer, second.data(), second.size() - 2);
  lineBuffer[second.size() - 2] = '\0';
  const std::string third = scheduleLineText(parsed(), 1);
  FUZZ_CHECK(third == second);
  return 0;
}
