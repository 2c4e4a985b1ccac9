// Placeholder: replaced by the real implementation.
#include "input/guide.h"
void clearGuidePanel() {}
