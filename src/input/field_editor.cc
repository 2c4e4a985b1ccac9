// The one-line field editor: WordStar-style movement, insertion and deletion in a sideways
// scrolling window, never splitting a Shift-JIS double-byte character.
#include "input/field_editor.h"

#include "console/keys.h"
#include "console/screen.h"
#include "data/heap_strings.h"
#include "input/state.h"

namespace {

uint16_t firstShown = 1;  // text position shown in the window's first column
uint16_t position = 1;    // 1-based byte position a typed character goes in front of
bool qPrefix = false;     // the previous key was ^Q

// True when the character at pos is a double-byte one (pos is its first byte).
bool isDoubleAt(uint16_t pos) { return charKind(editedField.buffer, pos) == 1; }

// Draws the window: exactly width columns from firstShown, never half a character.
void showField() {
  cursorTo(editedField.x, editedField.y);
  consoleWrite(sliceToWidth(editedField.buffer, editedField.width, firstShown));
}

// One character back; from the second byte of a double-byte character onto its first.
void stepBack() {
  if (position <= 1) return;
  position--;
  const int kind = charKind(editedField.buffer, position);
  if (kind < 0) position = static_cast<uint16_t>(position + kind);
}

// One character forward. A lead byte that ends the text has no trail byte: the step stops
// just past the end instead of one byte beyond it.
void stepForward() {
  if (position > editedField.length) return;
  position = static_cast<uint16_t>(position + charKind(editedField.buffer, position) + 1);
  if (position > editedField.length + 1) position = static_cast<uint16_t>(editedField.length + 1);
}

// Scrolls the window right until the character at position fits whole into it.
void showPositionFromRight() {
  const int w = isDoubleAt(position) ? 2 : 1;
  if (position > firstShown + editedField.width - w) {
    firstShown = static_cast<uint16_t>(position - editedField.width + w);
    showField();
  }
}

void charLeft() {
  if (position <= 1) return;
  stepBack();
  if (position < firstShown) {
    firstShown = position;
    showField();
  }
}

void charRight() {
  if (position > editedField.length) return;
  stepForward();
  showPositionFromRight();
}

void wordLeft() {
  stepBack();
  int c = charClass(editedField.buffer, position);
  // Separators before the word are passed over.
  while (position > 1 && c == 0) {
    stepBack();
    c = charClass(editedField.buffer, position);
  }
  int c2 = c;
  while (position > 1 && c2 == c) {
    stepBack();
    c2 = charClass(editedField.buffer, position);
  }
  // Back onto the word's first character when the walk went one past it.
  if (c2 != c) stepForward();
  if (position < firstShown) {
    firstShown = position;
    showField();
  }
}

void wordRight() {
  stepForward();
  int c = charClass(editedField.buffer, position);
  const int c0 = c;
  // The rest of the current run of one class, then the separators after it.
  while (position <= editedField.length && c == c0) {
    stepForward();
    c = charClass(editedField.buffer, position);
  }
  while (position <= editedField.length && c == 0) {
    stepForward();
    c = charClass(editedField.buffer, position);
  }
  if (firstShown + editedField.width - 1 < position) {
    firstShown = static_cast<uint16_t>(position - editedField.width + 1);
    showField();
  }
}

void deleteChar() {
  if (position > editedField.length) return;
  int n = isDoubleAt(position) ? 2 : 1;
  // A lead byte that ends the text is one byte long.
  if (n > editedField.length - position + 1) n = editedField.length - position + 1;
  deleteBytes(editedField.buffer, position, n);
  editedField.length = static_cast<uint16_t>(editedField.length - n);
  showField();
  fieldChanged = true;
}

void backspace() {
  if (position <= 1) return;
  charLeft();
  deleteChar();
  fieldChanged = true;
}

// Inserts the typed character (one byte, or a lead and a trail byte) unless the text would
// grow past its maximum; nothing signals a refusal. A lead byte whose trail byte is not one
// (stray bytes from a pipe) is no character and is ignored: it would put half a character, or
// a CR, LF or ^Z that cuts the schedule file when it is read again, into the text.
void insertKeyText() {
  if (isLeadByte(lastKey.code) && !isTrailByte(lastKey.trail)) return;
  CountedString s(1, static_cast<char>(lastKey.code));
  if (lastKey.trail != 0) s += static_cast<char>(lastKey.trail);
  if (editedField.length + s.size() > editedField.maxLength) return;
  insertText(editedField.buffer, position, s);
  editedField.length = static_cast<uint16_t>(editedField.length + s.size());
  charRight();
  showField();
  fieldChanged = true;
}

void goHome() {
  position = 1;
  firstShown = 1;
  showField();
}

// To the end of the text; on a long text the cursor then stands just right of the window.
void goEnd() {
  position = static_cast<uint16_t>(editedField.length + 1);
  firstShown = position > editedField.width ? static_cast<uint16_t>(position - editedField.width) : 1;
  showField();
}

// ^L: a non-empty reference value replaces the whole text, also past maxLength. The position
// stays where it was as far as the new text allows: at most just past its end and on the
// first byte of a character. The window keeps its place when the character there fits into
// it; otherwise it moves so that the character stands whole at its right edge.
void takeReference() {
  const CountedString s = editedField.referenceAction();
  if (s.empty()) return;
  storeCounted(s, editedField.buffer);
  editedField.length = textLength(editedField.buffer);
  if (position > editedField.length + 1) position = static_cast<uint16_t>(editedField.length + 1);
  if (charKind(editedField.buffer, position) == -1) position--;
  const int w = isDoubleAt(position) ? 2 : 1;
  if (position < firstShown || position > firstShown + editedField.width - w) {
    const int from = position - editedField.width + w;
    firstShown = static_cast<uint16_t>(from > 1 ? from : 1);
  }
  showField();
  fieldChanged = true;
}

// A typed character after ^Q: S goes to the start, D to the end, anything else does nothing.
void quickCharacter(uint8_t c) {
  if (c == 'S' || c == 's') goHome();
  if (c == 'D' || c == 'd') goEnd();
}

bool isCharacterCode(uint8_t c) { return (c >= 32 && c <= 126) || (c >= 129 && c <= 252); }

// Acts on the key in lastKey.
void actOnKey() {
  const uint8_t code = lastKey.code;
  switch (code) {
    case CtrlA:
      wordLeft();
      return;
    case CtrlF:
      wordRight();
      return;
    case CtrlS:
      if (qPrefix) {
        goHome();
      } else {
        charLeft();
      }
      return;
    case CtrlD:
      if (qPrefix) {
        goEnd();
      } else {
        charRight();
      }
      return;
    case CtrlG:
      deleteChar();
      return;
    case Backspace:
      backspace();
      return;
    case CtrlV:
      editedField.legendAction(true);
      return;
    case CtrlL:
      takeReference();
      return;
    default:
      break;
  }
  if (!isCharacterCode(code)) return;
  if (qPrefix) {
    quickCharacter(code);
  } else {
    insertKeyText();
  }
}

bool isExitKey(uint8_t code) {
  return code == CtrlE || code == Tab || code == Return || code == CtrlU || code == CtrlX || code == Escape;
}

}  // namespace

int charClass(const char* text, uint16_t pos) {
  const uint8_t b = static_cast<uint8_t>(text[pos - 1]);
  if (b == ' ' || b == ',' || b == '/') return 0;
  if (b >= '0' && b <= '9') return 1;
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return 2;
  if (b >= 0xA6 && b <= 0xDD) return 3;
  if (isLeadByte(b)) return 4;
  return b;
}

void editField(char* buffer, int16_t x, int16_t y, int16_t width, uint16_t shownFrom, uint16_t startAt,
               uint16_t maxLength, LegendAction legendAction, ReferenceAction referenceAction) {
  editedField = EditedField{buffer, x, y, width, maxLength, 0, legendAction, referenceAction};
  firstShown = shownFrom;
  position = startAt;
  // Return only opens the editor.
  if (lastKey.code == Return) lastKey.code = 0;
  fieldChanged = false;
  editedField.length = textLength(buffer);
  showField();
  if (charKind(buffer, position) == -1) position++;
  qPrefix = false;
  // The opening key is acted on first; the key that ends the editor never is.
  for (;;) {
    actOnKey();
    qPrefix = lastKey.code == CtrlQ;
    cursorTo(x + position - firstShown, y);
    if (lastKey.code != Tab && lastKey.code != Return) readKey();
    if (isExitKey(lastKey.code)) break;
  }
  legendAction(false);
  cursorTo(x, y);
}

FieldPlace lastFieldPlace() { return FieldPlace{position, firstShown}; }

void noLegends(bool) {}

CountedString noReference() { return CountedString(); }
