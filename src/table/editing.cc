// Placeholder: replaced by the real implementation.
#include "table/editing.h"
#include "console/keys.h"
void tableKeyLoop() {
  do readKey(); while (lastKey.code != Escape);
}
