// The one-line field editor behind every text entry: edits a NUL-terminated buffer in place
// inside a window that scrolls sideways, keeping Shift-JIS double-byte characters whole.
#pragma once
#include <cstdint>

#include "data/types.h"

// The legend action of a field edit: called with true on ^V and with false when the edit ends.
using LegendAction = void (*)(bool on);
// The reference action of a field edit: called on ^L; a non-empty result replaces the text.
using ReferenceAction = CountedString (*)();

// Set by every change of the text during the last editField (defined in input/state.cc).
extern bool fieldChanged;

// Edits buffer in a window of width columns at (x, y), acting first on the key in lastKey.
// Returns on ^E, TAB, Return, ^U, ^X or ESC with that key in lastKey and the cursor at (x, y).
// The buffer needs room for maxLength + 1 bytes, and for 256 when referenceAction can return
// a text.
void editField(char* buffer, int16_t x, int16_t y, int16_t width, uint16_t shownFrom, uint16_t startAt,
               uint16_t maxLength, LegendAction legendAction, ReferenceAction referenceAction);

// Where an edit's cursor and window stand, as 1-based byte positions of the text.
struct FieldPlace {
  uint16_t position;    // the byte a typed character goes in front of
  uint16_t firstShown;  // the byte shown in the window's first column
};

// The place where the last editField left its cursor and window (the running one's while it
// waits for a key).
FieldPlace lastFieldPlace();

// The character class of the byte at pos for the word movements: 0 separator (blank, ",", "/"
// and the end of the text), 1 digit, 2 letter, 3 half-width katakana, 4 double-byte character,
// any other byte its own value.
int charClass(const char* text, uint16_t pos);

// Legend action that does nothing.
void noLegends(bool on);
// Reference action that offers nothing, so ^L changes nothing.
CountedString noReference();
