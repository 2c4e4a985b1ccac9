// Global state of the input subsystem: the field being edited by editField and whether the
// last edit changed the text.
#pragma once
#include <cstdint>

#include "input/field_editor.h"

// The field of the running edit: its buffer, where its window stands and its limits.
struct EditedField {
  char* buffer;                     // the NUL-terminated text edited in place
  int16_t x;                        // screen column of the window's first column
  int16_t y;                        // screen row of the window
  int16_t width;                    // screen columns of the window
  uint16_t maxLength;               // the largest length typing may reach
  uint16_t length;                  // the text's current length in bytes
  LegendAction legendAction;        // called on ^V and when the edit ends
  ReferenceAction referenceAction;  // called on ^L
};

// The field of the running edit.
extern EditedField editedField;
extern bool fieldChanged;  // the last edit changed the text

// Gives the input globals their first values.
void resetInputState();
