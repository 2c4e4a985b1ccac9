// Global state of the input subsystem.
#include "input/state.h"

EditedField editedField;
bool fieldChanged;

void resetInputState() {
  editedField = EditedField{nullptr, 1, 1, 0, 0, 0, nullptr, nullptr};
  fieldChanged = false;
}

namespace {

// The globals hold their first values also for code that runs before any reset.
const bool inputStateReady = (resetInputState(), true);

}  // namespace
