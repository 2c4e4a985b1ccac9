// Global state of the input subsystem: the field being edited by editField, its window and
// editing position, and whether the last edit changed the text.
#pragma once
#include <cstdint>

#include "input/field_editor.h"

// The field of the running edit: its buffer, where its window stands and its limits.
struct EditedField {
  char* buffer;
  int16_t x;           // screen column of the window's first column
  int16_t y;           // screen row of the window
  int16_t width;       // screen columns of the window
  uint16_t maxLength;  // the largest length typing may reach
  uint16_t length;     // the text's current length in bytes
  LegendAction legendAction;
  ReferenceAction referenceAction;
};

extern EditedField editedField;
extern uint16_t firstShown;  // text position shown in the window's first column
extern uint16_t position;    // 1-based byte position a typed character goes in front of
extern bool qPrefix;         // the previous key was ^Q
extern bool fieldChanged;    // the last edit changed the text

// Gives the input globals their first values.
void resetInputState();
