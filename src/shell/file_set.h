// The six schedule file slots: loading them at start and saving the changed ones at exit.
#pragma once
#include <string>

bool fileExists(const std::string& name);
void loadAllSlots();
void saveChangedSlots();
