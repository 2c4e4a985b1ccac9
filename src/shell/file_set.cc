// Placeholder: replaced by the real implementation.
#include "shell/file_set.h"
void loadAllSlots() {}
void saveChangedSlots() {}
