// Global state of the selection: the two text search conditions.
#include "select/state.h"

#include "select/search.h"

char categoryKey[CategoryKeyMax + 1];
char textKey[TextKeyMax + 1];

// Both keys empty, as at start-up.
void resetSelectState() {
  categoryKey[0] = 0;
  textKey[0] = 0;
  dropPreselection();
}
