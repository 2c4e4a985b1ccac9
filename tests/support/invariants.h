// Consistency checks of a running program, shared by the session fuzzer and the random-session
// tests: the record lists, the table rows, the cursor and the heap strings between keys, and
// at the end of a session the schedule files it saved against the records it held.
// Free of GoogleTest, so that the fuzzer can build it in.
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include "host/terminal/keyboard.h"
#include "support/session.h"

struct ScheduleRecord;

// The first broken invariant of the program's state, or an empty text when all hold.
std::string brokenInvariant();

// Called with the broken invariant and the number of key bytes handed out before it. It must
// not return into the program (abort, or throw past runSession).
using BrokenInvariantHandler = void (*)(const std::string& what, size_t keysRead);

// Key bytes that check the program's state before handing out each byte, and once more when
// the program asks past the last one.
struct CheckedKeys : KeySource {
  std::string bytes;
  size_t next = 0;
  bool ranOut = false;  // the program asked for a byte after the last one
  BrokenInvariantHandler onBroken;
  CheckedKeys(std::string keys, BrokenInvariantHandler handler) : bytes(std::move(keys)), onBroken(handler) {}
  int nextByte() override;
};

// The fixture of a checked session: SDB.ENV naming slot 0 and slots 1 and 2, and their three
// schedule files with entries of every kind (name -> Shift-JIS bytes).
const std::map<std::string, std::string>& sessionFixtures();

// Keys that leave whatever the keys before them left open and quit through the menu, so that
// the session saves: ESCs out of editors, screens and the menu, Return out of the file-change
// prompt, a few times over.
const std::string& quittingKeys();

// Runs the whole program on the fixture with these keys through CheckedKeys.
SessionResult runCheckedSession(const std::string& keys, BrokenInvariantHandler onBroken,
                                int64_t heapBudget = DefaultHeapBudget);

// After a session of the whole program: every slot file is what the way the session ended
// leaves (a normal end saves the modified slots, running out of keys writes recovery files and
// leaves the slot files alone), each saved file holds the writer's lines of masterList's records
// of its slot in list order, and each line reads back to its record's fields. With lowMemory
// (a session with a small heap budget) the program may also end with the heap overflow error,
// which saves nothing, and a slot it says it loaded only in part must be left as it was. The
// first mismatch, or an empty text.
std::string savedFilesMismatch(const SessionResult& result,
                               const std::map<std::string, std::string>& fixtures, bool lowMemory = false);

// How one written line reads back, compared with the record it was written from: an empty
// text when the parser gives back its fields (or the record has a shape the line format cannot
// hold), otherwise what differs.
std::string readBackMismatch(const ScheduleRecord* record, const std::string& line);
