// Placeholder: replaced by the real implementation.
#include "select/conditions_screen.h"
#include "console/keys.h"
void conditionsScreen() {
  do readKey(); while (lastKey.code != Escape);
}
