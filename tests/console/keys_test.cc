// Key events: DOS key bytes to control codes and Shift-JIS pairs, and the cursor bracket of
// cursor control around every wait for a key.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "data/run_state.h"
#include "support/session.h"

namespace {

// What one readKey call left behind: the event, how many key bytes it consumed and what it wrote
// to the console meanwhile.
struct ReadOutcome {
  KeyEvent key;
  size_t bytesRead;
  std::string console;
};

// Reads one key event from these key bytes.
ReadOutcome readOne(const std::string& keys, bool withCursorControl = false) {
  SessionSpec setup;
  setup.keys = keys;
  // No case expects 0xEE in either field, so an event that was never copied out of the session
  // cannot pass for a result.
  KeyEvent key{0xEE, 0xEE};
  SessionResult result = runSession(setup, [&] {
    cursorControl = withCursorControl;
    readKey();
    key = lastKey;
    // cursorControl is a global, so it is put back to false before the next case runs.
    cursorControl = false;
  });
  return ReadOutcome{key, result.keysRead, result.console};
}

TEST(ReadKey, FoldsBytesIntoOneEvent) {
  // Strings that begin with a NUL are built with an explicit length, because a plain literal would
  // end at the NUL and lose the key code after it.
  const struct {
    const char* name;
    std::string bytes;  // the next key and one byte that must stay unread
    uint8_t code;
    uint8_t trail;
  } cases[] = {
      {"IBM up", std::string("\0H!", 3), CtrlE, 0},
      {"PC-9801 up", std::string("\0:!", 3), CtrlE, 0},
      {"Ctrl+E typed", "\x05!", CtrlE, 0},
      {"F10, not mapped", std::string("\0D!", 3), 0, 0},
      {"F1 is left", std::string("\0;!", 3), CtrlS, 0},
      {"extended code 0", std::string("\0\0!", 3), 0, 0},
      {"Shift-JIS pair", "\x97\x5c!", 0x97, 0x5C},
      {"lead byte E0", "\xe0\x40!", 0xE0, 0x40},
      {"lead byte FC", "\xfc\xfc!", 0xFC, 0xFC},
      {"trail taken unchecked", "\x81\x0d!", 0x81, 0x0D},
      {"half-width katakana", "\xb1!", 0xB1, 0},
      {"lead byte 9F", "\x9f\x7e!", 0x9F, 0x7E},
      {"byte A0 is single", "\xa0!", 0xA0, 0},
      {"byte DF is single", "\xdf!", 0xDF, 0},
      {"byte 80 is single", "\x80!", 0x80, 0},
      {"byte FD is single", "\xfd!", 0xFD, 0},
      {"Return", "\r!", Return, 0},
      {"ESC", "\x1b!", Escape, 0},
      {"BS", "\b!", Backspace, 0},
      {"TAB", "\t!", Tab, 0},
      {"ASCII", "a!", 'a', 0},
  };
  for (const auto& c : cases) {
    ReadOutcome outcome = readOne(c.bytes);
    EXPECT_EQ(outcome.key.code, c.code) << c.name;
    EXPECT_EQ(outcome.key.trail, c.trail) << c.name;
    // Each string ends in one extra "!". For the pair 97 5C plus "!" the size is 3 and exactly 2
    // bytes may be consumed; a third would swallow the next key.
    EXPECT_EQ(outcome.bytesRead, c.bytes.size() - 1) << c.name;
  }
}

// The codes of the two keyboards do not overlap in this table, so foldExtendedKey needs no
// keyboard type. The price is that F1, which sends 0x3B, reads as the PC-9801's left key.
TEST(ReadKey, ExtendedKeysOfBothKeyboards) {
  const struct {
    uint8_t pc98;  // 0 = the PC-9801 has no such key
    uint8_t ibm;
    uint8_t code;
  } table[] = {
      {0x3A, 0x48, CtrlE}, {0x3D, 0x50, CtrlX}, {0x3B, 0x4B, CtrlS}, {0x3C, 0x4D, CtrlD}, {0x36, 0x49, CtrlR},
      {0x37, 0x51, CtrlC}, {0x38, 0x52, CtrlN}, {0x39, 0x53, CtrlG}, {0x3E, 0x47, CtrlL}, {0x3F, 0x4F, CtrlV},
      {0, 0x73, CtrlA},    {0, 0x74, CtrlF},    {0, 0x0F, CtrlU},
  };
  for (const auto& row : table) {
    EXPECT_EQ(foldExtendedKey(row.ibm), row.code) << "IBM code " << int(row.ibm);
    // The last three rows have no PC-9801 code; without this check they would look up code 0,
    // which maps to no key.
    if (row.pc98 != 0) {
      EXPECT_EQ(foldExtendedKey(row.pc98), row.code) << "PC-9801 code " << int(row.pc98);
    }
  }
  // Codes next to the mapped ones stay unmapped.
  for (uint8_t unmapped : {0x35, 0x40, 0x44, 0x46, 0x4A, 0x4C, 0x4E, 0x54, 0x72, 0x75, 0x0E, 0x10}) {
    EXPECT_EQ(foldExtendedKey(unmapped), 0) << "code " << int(unmapped);
  }
  // The whole path through readKey for one of each.
  EXPECT_EQ(readOne(std::string("\0\x73", 2)).key.code, CtrlA);
  // 0x73 above is an IBM code and 0x3F a PC-9801 one, so both sets pass through the NUL prefix
  // handling.
  EXPECT_EQ(readOne(std::string("\0\x3f", 2)).key.code, CtrlV);
}

TEST(ReadKey, ATrailByteAfterAnExtendedKeyIsCleared) {
  SessionSpec setup;
  // Two events in four bytes: the pair 97 5C, which leaves 5C as the trail, then NUL and "H"
  // (0x48) for up. The second event must not keep that 5C.
  setup.keys = std::string("\x97\x5c\0H", 4);
  KeyEvent second{0, 0xEE};
  runSession(setup, [&] {
    readKey();
    readKey();
    second = lastKey;
  });
  EXPECT_EQ(second.code, CtrlE);
  EXPECT_EQ(second.trail, 0);
}

TEST(ReadKey, CursorControlShowsTheCursorOnlyWhileWaiting) {
  EXPECT_EQ(readOne("a", true).console, "\x1b[>5l\x1b[>5h");
  // A pair needs two bytes but gives a single show and hide, so the bracket surrounds the whole
  // event and not each byte.
  EXPECT_EQ(readOne("\x97\x5c", true).console, "\x1b[>5l\x1b[>5h");
  EXPECT_EQ(readOne("a", false).console, "");
}

TEST(ReadKey, RunningOutOfKeysAbandonsTheSession) {
  SessionSpec setup;
  // The lead byte alone makes readKey ask for a second byte, so the keys run out in the middle of
  // an event.
  setup.keys = "\x97";  // a lead byte whose trail never comes
  SessionResult result = runSession(setup, [] { readKey(); });
  EXPECT_TRUE(result.keysRanOut);
  EXPECT_TRUE(result.programEnded);
  EXPECT_NE(result.exitCode, 0);
}

}  // namespace
