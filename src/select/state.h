// Global state of the selection: the category key and the text key.
#pragma once

constexpr int CategoryKeyMax = 10;
constexpr int TextKeyMax = 20;

extern char categoryKey[CategoryKeyMax + 1];
extern char textKey[TextKeyMax + 1];

void resetSelectState();
