// The field editor driven by scripted keys: text, editing position, window start and the
// window on the screen after each key sequence, the exit keys and the reference value.
#include "input/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "data/heap_strings.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "input/state.h"
#include "support/scenario.h"

namespace {

constexpr int16_t X = 10;
constexpr int16_t Y = 5;

using Keys::ctrl;

// Legend calls of the last run, in order.
std::vector<bool> legendCalls;
void recordLegends(bool on) { legendCalls.push_back(on); }

// What the scripted reference action offers and the key it leaves in lastKey.
CountedString offered;
uint8_t keyAfterReference = 0;
int referenceCalls = 0;
CountedString scriptedReference() {
  referenceCalls++;
  lastKey.code = keyAfterReference;
  return offered;
}

struct EditRun {
  std::string text;   // UTF-8
  std::string bytes;  // Shift-JIS
  uint16_t position = 0;
  uint16_t firstShown = 0;
  bool changed = false;
  uint8_t exitKey = 0;
  std::string window;  // the window's columns on the screen, UTF-8
  SessionResult session;
};

// Puts the Shift-JIS bytes into lineBuffer, reads the opening key from the script and edits in a window of
// width columns at (X, Y). When the script ends while the editor waits for a key, the run
// stops there and the state is that of the waiting editor.
EditRun runEditBytes(const std::string& bytes, int width, int maxLength, const std::string& keys,
                     ReferenceAction reference = noReference) {
  EditRun run;
  SessionSpec setup;
  setup.keys = keys;
  legendCalls.clear();
  referenceCalls = 0;
  run.session = runSession(setup, [&] {
    resetShellState();
    resetInputState();
    storeCounted(bytes, lineBuffer);
    readKey();
    editField(lineBuffer, X, Y, static_cast<int16_t>(width), 1, 1, static_cast<uint16_t>(maxLength),
              recordLegends, reference);
    run.exitKey = lastKey.code;  // the harness resets the key state when the run ends
  });
  run.bytes = lineBuffer;
  run.text = sjisToUtf8(run.bytes);
  run.position = lastFieldPlace().position;
  run.firstShown = lastFieldPlace().firstShown;
  run.changed = fieldChanged;
  run.window = sjisToUtf8(run.session.screen.rowBytes(Y).substr(X - 1, width));
  return run;
}

// The same for a UTF-8 text.
EditRun runEdit(const std::string& text, int width, int maxLength, const std::string& keys,
                ReferenceAction reference = noReference) {
  return runEditBytes(sjis(text), width, maxLength, keys, reference);
}

// text padded with blanks to width columns.
std::string padded(const std::string& utf8, int width) {
  std::string s = sjis(utf8);
  s.resize(static_cast<size_t>(width), ' ');
  return sjisToUtf8(s);
}

struct KeyCase {
  const char* what;
  const char* text;  // before, UTF-8
  int width;
  int maxLength;
  std::string keys;  // the first key opens the editor
  const char* after;
  uint16_t position;
  uint16_t firstShown;
  const char* window;  // without the blanks that fill it to its width
  bool changed;
};

const std::string home = ctrl('Q') + "s";
const std::string end = ctrl('Q') + "d";

const KeyCase keyCases[] = {
    // Word movements.
    {"^F goes to the next word", "abc def", 20, 40, ctrl('F'), "abc def", 5, 1, "abc def", false},
    {"^F twice goes to the end", "abc def", 20, 40, ctrl('F') + ctrl('F'), "abc def", 8, 1, "abc def", false},
    {"^A from 7 goes to 5", "abc def", 20, 40, end + ctrl('S') + ctrl('A'), "abc def", 5, 1, "abc def",
     false},
    {"^A from 5 goes to 1", "abc def", 20, 40, ctrl('F') + ctrl('A'), "abc def", 1, 1, "abc def", false},
    {"^A passes separators before the word", "ab  cd", 20, 40, end + ctrl('A') + ctrl('A'), "ab  cd", 1, 1,
     "ab  cd", false},
    {"digits and letters are different words", "abc123 x", 20, 40, ctrl('F'), "abc123 x", 4, 1, "abc123 x",
     false},
    {"a symbol is a word of its own", "ab-cd", 20, 40, ctrl('F'), "ab-cd", 3, 1, "ab-cd", false},
    {"^A stops at the symbol", "ab-cd", 20, 40, end + ctrl('A') + ctrl('A'), "ab-cd", 3, 1, "ab-cd", false},
    {"blank, comma and slash separate", "ab,/ cd", 20, 40, ctrl('F'), "ab,/ cd", 6, 1, "ab,/ cd", false},
    {"double-byte text with its blank is one word", "会議　室 abc", 20, 40, ctrl('F'), "会議　室 abc", 10, 1,
     "会議　室 abc", false},
    {"katakana and double-byte are different words", "ｶﾅ会議", 20, 40, ctrl('F'), "ｶﾅ会議", 3, 1, "ｶﾅ会議",
     false},
    {"^A stops at the double-byte word", "ｶﾅ会議", 20, 40, end + ctrl('A'), "ｶﾅ会議", 3, 1, "ｶﾅ会議", false},
    // Character movements.
    {"^S at the start does nothing", "abc", 20, 40, ctrl('S'), "abc", 1, 1, "abc", false},
    {"^D at the end does nothing", "abc", 20, 40, end + ctrl('D'), "abc", 4, 1, "abc", false},
    {"^D steps over a double-byte character", "会a", 20, 40, ctrl('D') + ctrl('D'), "会a", 4, 1, "会a",
     false},
    {"^S steps back onto its first byte", "会a", 20, 40, end + ctrl('S') + ctrl('S'), "会a", 1, 1, "会a",
     false},
    {"keys without an action do nothing", "abc", 20, 40,
     ctrl('D') + ctrl('B') + ctrl('N') + ctrl('R') + ctrl('C') + ctrl('W') + "\x7f\x80\xfd", "abc", 2, 1,
     "abc", false},
    // ^Q prefix.
    {"^Q x does nothing", "abc", 20, 40, ctrl('Q') + "x", "abc", 1, 1, "abc", false},
    {"^Q s goes to the start", "abc", 20, 40, end + home, "abc", 1, 1, "abc", false},
    {"^Q D goes to the end", "abc", 20, 40, ctrl('Q') + "D", "abc", 4, 1, "abc", false},
    {"^Q ^D and ^Q ^S", "abc", 20, 40, ctrl('Q') + ctrl('D') + ctrl('S') + ctrl('Q') + ctrl('S'), "abc", 1, 1,
     "abc", false},
    {"^Q acts on the next key only", "abc", 20, 40, ctrl('Q') + ctrl('F') + "s", "abcs", 5, 1, "abcs", true},
    // Typing and deleting.
    {"the opening character is inserted at the start", "abc", 20, 40, "x", "xabc", 2, 1, "xabc", true},
    {"Return only opens the editor", "abc", 20, 40, "\rx", "xabc", 2, 1, "xabc", true},
    {"a double-byte character is typed whole", "", 20, 40, sjis("会"), "会", 3, 1, "会", true},
    {"typing inserts in the middle", "ac", 20, 40, ctrl('D') + "b", "abc", 3, 1, "abc", true},
    {"a byte below the maximum takes a half-width character", "123456789", 20, 10, end + "Z", "123456789Z",
     11, 1, "123456789Z", true},
    {"but refuses a double-byte one", "123456789", 20, 10, end + sjis("会"), "123456789", 10, 1, "123456789",
     false},
    {"^G removes both bytes of a double-byte character", "会議", 20, 40, ctrl('G'), "議", 1, 1, "議", true},
    {"^G at the end does nothing", "ab", 20, 40, end + ctrl('G'), "ab", 3, 1, "ab", false},
    {"BS after a double-byte character removes it", "a会b", 20, 40, ctrl('D') + ctrl('D') + "\b", "ab", 2, 1,
     "ab", true},
    {"BS at the start does nothing", "abc", 20, 40, "\b", "abc", 1, 1, "abc", false},
    // The window.
    {"^Q D on a long text", "ABCDEFGHIJKLMNO", 10, 40, end, "ABCDEFGHIJKLMNO", 16, 6, "FGHIJKLMNO", false},
    {"^D scrolls one column at the right edge", "ABCDEFGHIJKLMNO", 10, 40, std::string(10, CtrlD),
     "ABCDEFGHIJKLMNO", 11, 2, "BCDEFGHIJK", false},
    {"^S scrolls back at the left edge", "ABCDEFGHIJKLMNO", 10, 40, end + std::string(11, CtrlS),
     "ABCDEFGHIJKLMNO", 5, 5, "EFGHIJKLMN", false},
    {"^Q S shows the start again", "ABCDEFGHIJKLMNO", 10, 40, end + home, "ABCDEFGHIJKLMNO", 1, 1,
     "ABCDEFGHIJ", false},
    {"width 4 over two double-byte characters", "会議", 4, 40, ctrl('D') + ctrl('D'), "会議", 5, 2, " 議 ",
     false},
    {"a double-byte character at the edge comes in whole", "abc会", 4, 40, std::string(3, CtrlD), "abc会", 4,
     2, "bc会", false},
    {"typing scrolls the window", "", 4, 40, sjis("会議"), "会議", 5, 2, " 議 ", true},
    {"^F scrolls the word into the window", "aaaa bbbb cccc", 8, 40, ctrl('F') + ctrl('F'), "aaaa bbbb cccc",
     11, 4, "a bbbb c", false},
    {"^A scrolls back to the word", "aaaa bbbb cccc", 8, 40, end + ctrl('A') + ctrl('A'), "aaaa bbbb cccc", 6,
     6, "bbbb ccc", false},
    {"^Q D on a short text keeps the window", "abc", 10, 40, end, "abc", 4, 1, "abc", false},
};

TEST(FieldEditorTest, KeySequences) {
  for (const KeyCase& c : keyCases) {
    SCOPED_TRACE(c.what);
    const EditRun run = runEdit(c.text, c.width, c.maxLength, c.keys);
    EXPECT_TRUE(run.session.keysRanOut);  // still editing: no exit key was given
    EXPECT_EQ(run.text, c.after);
    EXPECT_EQ(run.position, c.position);
    EXPECT_EQ(run.firstShown, c.firstShown);
    EXPECT_EQ(run.window, padded(c.window, c.width));
    EXPECT_EQ(run.changed, c.changed);
    // The screen cursor stands on the editing position.
    EXPECT_EQ(run.session.screen.cursorColumn(), X + run.position - run.firstShown);
    EXPECT_EQ(run.session.screen.cursorRow(), Y);
  }
}

TEST(FieldEditorTest, GoingToTheEndOfALongTextLeavesTheCursorRightOfTheWindow) {
  const EditRun run = runEdit("ABCDEFGHIJKLMNO", 10, 40, ctrl('Q') + ctrl('D'));
  EXPECT_EQ(run.session.screen.cursorColumn(), X + 10);
}

TEST(FieldEditorTest, ExitKeysEndTheEditAndStayInLastKey) {
  for (uint8_t exit : {CtrlE, Tab, Return, CtrlU, CtrlX, Escape}) {
    SCOPED_TRACE(static_cast<int>(exit));
    const EditRun run = runEdit("abc", 10, 40, ctrl('D') + "x" + std::string(1, static_cast<char>(exit)));
    EXPECT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.exitKey, exit);
    EXPECT_EQ(run.text, "axbc");  // the exit key is not acted on; the caller decides
    EXPECT_TRUE(run.changed);
    EXPECT_EQ(run.session.screen.cursorColumn(), X);
    EXPECT_EQ(run.session.screen.cursorRow(), Y);
    EXPECT_EQ(legendCalls, std::vector<bool>{false});
  }
}

TEST(FieldEditorTest, OpeningKeys) {
  // TAB ends the editor at once.
  EditRun run = runEdit("abc", 10, 40, "\t");
  EXPECT_FALSE(run.session.keysRanOut);
  EXPECT_EQ(run.session.keysRead, 1u);
  EXPECT_EQ(run.exitKey, Tab);
  EXPECT_FALSE(run.changed);
  EXPECT_EQ(run.window, padded("abc", 10));

  // Return, ESC, ^E, ^X and ^U only open it; the next key is acted on.
  for (uint8_t opening : {Return, Escape, CtrlE, CtrlX, CtrlU}) {
    SCOPED_TRACE(static_cast<int>(opening));
    run = runEdit("abc", 10, 40, std::string(1, static_cast<char>(opening)) + "z\r");
    EXPECT_FALSE(run.session.keysRanOut);
    EXPECT_EQ(run.text, "zabc");
    EXPECT_EQ(run.exitKey, Return);
  }

  // A changed flag left from an earlier edit is cleared.
  fieldChanged = true;
  run = runEdit("abc", 10, 40, "\r\r");
  EXPECT_FALSE(run.changed);
  EXPECT_EQ(run.exitKey, Return);
}

TEST(FieldEditorTest, HelpKeyShowsTheLegendsUntilTheEditEnds) {
  const EditRun run = runEdit("abc", 10, 40, ctrl('D') + ctrl('V') + ctrl('D') + "\x1b");
  EXPECT_EQ(legendCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(run.position, 3);
  EXPECT_FALSE(run.changed);
}

// Reference values taken over with ^L, with the key the reference leaves in lastKey.
TEST(FieldEditorTest, ReferenceValueReplacesTheText) {
  const struct {
    const char* what;
    const char* text;
    int width;
    int maxLength;
    std::string keys;
    const char* value;
    uint8_t keyLeft;
    const char* after;
    uint16_t position;
    uint16_t firstShown;
    bool changed;
    bool ended;
  } cases[] = {
      {"an empty value changes nothing", "abc", 10, 40, ctrl('D') + ctrl('L'), "", 0, "abc", 2, 1, false,
       false},
      {"taken with Return the edit goes on", "abcdefgh", 20, 40, end + ctrl('L') + "z", "xy", 0, "xyz", 4, 1,
       true, false},
      {"taken with TAB the edit ends", "abc", 10, 40, ctrl('L'), "xy", Tab, "xy", 1, 1, true, true},
      {"ESC in the reference waits for a key", "abc", 10, 40, ctrl('L') + "z\r", "xy", Escape, "zxy", 2, 1,
       true, true},
      {"the value may pass the maximum", "abc", 10, 5, ctrl('L') + "z", "0123456789AB", 0, "0123456789AB", 1,
       1, true, false},
      {"the position moves onto a character's first byte", "abcd", 10, 40, ctrl('D') + ctrl('L'), "会議", 0,
       "会議", 1, 1, true, false},
      {"the window follows a shorter text", "ABCDEFGHIJKLMNO", 10, 40, end + ctrl('L'), "xy", 0, "xy", 3, 1,
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offered = sjis(c.value);
    keyAfterReference = c.keyLeft;
    const EditRun run = runEdit(c.text, c.width, c.maxLength, c.keys, scriptedReference);
    EXPECT_EQ(referenceCalls, 1);
    EXPECT_EQ(run.text, c.after);
    EXPECT_EQ(run.position, c.position);
    EXPECT_EQ(run.firstShown, c.firstShown);
    EXPECT_EQ(run.changed, c.changed);
    EXPECT_EQ(run.session.keysRanOut, !c.ended);
    if (!c.ended) {
      EXPECT_EQ(run.window, padded(c.after, c.width));
      EXPECT_EQ(run.session.screen.cursorColumn(), X + run.position - run.firstShown);
    }
  }
}

// A text from a file may end in a lead byte without its trail byte: it counts as one
// character, so the position never passes the end and the length stays true.
TEST(FieldEditorTest, LeadByteAtTheEndOfTheText) {
  EditRun run = runEditBytes("ab\x89", 10, 40, std::string(3, CtrlD));
  EXPECT_EQ(run.position, 4);
  EXPECT_EQ(run.session.screen.cursorColumn(), X + 3);
  run = runEditBytes("ab\x89", 10, 40, std::string(2, CtrlD) + ctrl('G') + "x");
  EXPECT_EQ(run.bytes, "abx");
  EXPECT_EQ(run.position, 4);
}

TEST(FieldEditorTest, CharClasses) {
  const char text[] = "\x20,/09AZaz\xa6\xdd\xde\x81\x40\xfc\xfc-";
  const int expected[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 0xde, 4, -1, 4, -1, '-', 0};
  for (uint16_t pos = 1; pos <= sizeof expected / sizeof expected[0]; pos++) {
    if (expected[pos - 1] < 0) continue;  // a trail byte is never a position
    EXPECT_EQ(charClass(text, pos), expected[pos - 1]) << pos;
  }
}

}  // namespace
