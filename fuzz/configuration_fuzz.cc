// The configuration reader on any SDB.ENV content and argument list, through the in-process
// harness: it returns or ends with its documented exit codes, and what it leaves is in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/run_state.h"
#include "fuzz_check.h"
#include "shell/config.h"
#include "support/session.h"

namespace {

// Names in arguments stay inside the run's directory: a "/" past the first byte becomes "_",
// so no argument can name a device or a file elsewhere (a read of /dev/zero never ends).
std::string confined(std::string argument) {
  for (size_t i = 1; i < argument.size(); ++i) {
    if (argument[i] == '/') argument[i] = '_';
  }
  return argument;
}

// Input: argument lines, a line "%%", then the content of SDB.ENV. Without the "%%" line the
// whole input is SDB.ENV and there are no arguments.
void splitInput(const std::string& input, std::vector<std::string>& arguments, std::string& env) {
  const std::string marker = "\n%%\n";
  const size_t at = input.find(marker);
  if (at == std::string::npos) {
    env = input;
    return;
  }
  env = input.substr(at + marker.size());
  size_t start = 0;
  const std::string head = input.substr(0, at);
  while (start <= head.size() && arguments.size() < 16) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    arguments.push_back(confined(head.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SessionSpec setup;
  splitInput(std::string(reinterpret_cast<const char*>(data), size), setup.arguments, setup.files["SDB.ENV"]);
  SessionResult result = runSession(setup, [] {
    resetShellState();
    baseDate = 727219;  // 1992/01/22
    dateWindow = DateWindow{baseDate, baseDate + 10};
    weekdayWindow = WeekdayWindow{3, 5};
    readConfiguration();
  });
  if (result.programEnded) {
    // Messages and usage end with 0; a name that cannot be a slot's with an error number.
    const int code = result.exitCode;
    FUZZ_CHECK(code == 0 || code == 2 || code == 3 || code == 5 || code == 100);
    return 0;
  }
  FUZZ_CHECK(currentSlot >= 1 && currentSlot <= 5);
  FUZZ_CHECK(lastLine == 19 || lastLine == 24);
  FUZZ_CHECK(weekdayWindow.to > -7 && weekdayWindow.to < 7);
  for (const FileSlot& slot : fileSlots) FUZZ_CHECK(slot.name.size() <= 255);
  FUZZ_CHECK(columnStarts[8] == 81);
  return 0;
}
