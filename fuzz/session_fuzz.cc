// The whole program driven by arbitrary key bytes on a fixed set of schedule files (slot 0 and
// two slots with entries of every kind): before every key byte the record lists, the table
// rows, the cursor and the heap strings must be consistent, and at the end every file must be
// what the session's end leaves: the modified slots saved with exactly their records, the
// others untouched.
//
// The input's bytes are the keys. Keys that leave every editor and quit through the menu are
// appended, so that most sessions end by saving; an input whose first byte is 0xFF is run
// without them (that byte dropped), so that its keys run out and the session is abandoned,
// which writes recovery files instead. After that byte, a first byte 0xFE takes the next byte
// as the heap budget (in steps of 16 bytes above 1 KB, about what the fixture needs), so that
// loading stops part way or an edit runs out of heap, which must end the program without
// touching a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/invariants.h"

namespace {

constexpr uint8_t NoQuitting = 0xFF;
constexpr uint8_t SmallHeap = 0xFE;

[[noreturn]] void reportBroken(const std::string& what, size_t keysRead) {
  std::fprintf(stderr, "session_fuzz: invariant broken after %zu key bytes: %s\n", keysRead, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string keys(reinterpret_cast<const char*>(data), size);
  const bool quitting = keys.empty() || static_cast<uint8_t>(keys[0]) != NoQuitting;
  if (!quitting) keys.erase(0, 1);
  const bool smallHeap = keys.size() >= 2 && static_cast<uint8_t>(keys[0]) == SmallHeap;
  int64_t budget = DefaultHeapBudget;
  if (smallHeap) {
    budget = 1024 + 16 * static_cast<int64_t>(static_cast<uint8_t>(keys[1]));
    keys.erase(0, 2);
  }
  if (quitting) keys += quittingKeys();
  const SessionResult result = runCheckedSession(keys, reportBroken, budget);
  const std::string mismatch = savedFilesMismatch(result, sessionFixtures(), smallHeap);
  if (!mismatch.empty()) {
    std::fprintf(stderr, "session_fuzz: after %zu key bytes: %s\n", result.keysRead, mismatch.c_str());
    std::abort();
  }
  return 0;
}
