// The guide panel (columns 55 to 80, rows 1 to 8) and its default display, the search conditions.
#pragma once
#include <cstdint>

#include "data/types.h"

// The column where the search-condition values stand, right of their labels.
constexpr int16_t ConditionValueColumn = 60;
// The row of condition i (1 to 4: window start, window end, category key, text key).
constexpr int16_t conditionRow(int i) { return static_cast<int16_t>(i + 2); }

// Writes text at the guide column of row and clears the rest of the line.
void guideLine(int16_t row, const CountedString& text);
// Clears the guide panel's rows.
void clearGuidePanel();
// n = 0 draws the whole conditions panel; 1..4 draws value n selected, -1..-4 value -n normal.
void showConditions(int16_t n);
