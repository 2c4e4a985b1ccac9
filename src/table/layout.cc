// Placeholder: replaced by the real implementation.
#include "table/layout.h"
void drawTableHeader() {}
