// The search-conditions screen that the mode loop runs: the date window and the two keys edited
// on the guide panel.
#pragma once

void conditionsScreen();
void editCondition(int i);
void nextCondition();
