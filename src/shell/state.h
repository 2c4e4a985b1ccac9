#include "data/run_state.h"  // IWYU pragma: export
