// Global state of the input subsystem.
#include "input/state.h"

EditedField editedField;
uint16_t firstShown;
uint16_t position;
bool qPrefix;
bool fieldChanged;

void resetInputState() {
  editedField = EditedField{nullptr, 1, 1, 0, 0, 0, nullptr, nullptr};
  firstShown = 1;
  position = 1;
  qPrefix = false;
  fieldChanged = false;
}

namespace {

// The globals hold their first values also for code that runs before any reset.
const bool inputStateReady = (resetInputState(), true);

}  // namespace
