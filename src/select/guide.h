// The guide panel (columns 55 to 80, rows 1 to 8) and its default display, the search conditions.
#pragma once
#include <cstdint>

#include "data/types.h"

void guideLine(int16_t row, const CountedString& text);
void clearGuidePanel();
void showConditions(int16_t n);
