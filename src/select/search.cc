// Placeholder: replaced by the real implementation.
#include "select/search.h"
void runSearch() {}
void sortView() {}
