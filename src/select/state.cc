// Placeholder: replaced by the real implementation.
#include "select/state.h"
char categoryKey[CategoryKeyMax + 1];
char textKey[TextKeyMax + 1];
void resetSelectState() { categoryKey[0] = 0; textKey[0] = 0; }
