// The search-conditions screen on the guide panel.
#pragma once

void conditionsScreen();
void editCondition(int i);
void nextCondition();
