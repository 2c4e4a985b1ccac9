// Global state of the selection: the category key and the text key.
#pragma once

// The longest category key in bytes.
constexpr int CategoryKeyMax = 10;
// The longest text key in bytes.
constexpr int TextKeyMax = 20;

// The category key, NUL-terminated; empty = no category filter.
extern char categoryKey[CategoryKeyMax + 1];
// The text key, NUL-terminated; empty = no text filter.
extern char textKey[TextKeyMax + 1];

// Both keys empty, as at start-up.
void resetSelectState();
