// The search-conditions screen that the mode loop runs: the date window and the two keys edited
// on the guide panel.
#pragma once

// Runs the conditions screen until ESC; condition 1 is current when it opens.
void conditionsScreen();
// Runs the editor of condition i: 1, 2 the date window, 3 the category key, 4 the text key.
void editCondition(int i);
// Makes the next condition current, from the last back to the first.
void nextCondition();
