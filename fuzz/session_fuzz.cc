// The whole program driven by arbitrary key bytes on a fixed set of schedule files (slot 0 and
// two slots with entries of every kind): before every key byte the record lists, the table
// rows, the cursor and the heap strings must be consistent, and at the end every file must be
// what the session's end leaves: the modified slots saved with exactly their records, the
// others untouched.
//
// The input's bytes are the keys. Keys that leave every editor and quit through the menu are
// appended, so that most sessions end by saving; an input whose first byte is 0xFF is run
// without them (that byte dropped), so that its keys run out and the session is abandoned,
// which writes recovery files instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/invariants.h"

namespace {

constexpr uint8_t NoQuitting = 0xFF;

[[noreturn]] void reportBroken(const std::string& what, size_t keysRead) {
  std::fprintf(stderr, "session_fuzz: invariant broken after %zu key bytes: %s\n", keysRead, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string keys(reinterpret_cast<const char*>(data), size);
  if (!keys.empty() && static_cast<uint8_t>(keys[0]) == NoQuitting) {
    keys.erase(0, 1);
  } else {
    keys += quittingKeys();
  }
  const SessionResult result = runCheckedSession(keys, reportBroken);
  const std::string mismatch = savedFilesMismatch(result, sessionFixtures());
  if (!mismatch.empty()) {
    std::fprintf(stderr, "session_fuzz: after %zu key bytes: %s\n", result.keysRead, mismatch.c_str());
    std::abort();
  }
  return 0;
}
