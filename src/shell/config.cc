// Placeholder: replaced by the real implementation.
#include "shell/config.h"
void readConfiguration() {}
