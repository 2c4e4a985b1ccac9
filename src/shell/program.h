// The program's spine: start-up, the mode loop, the main menu, the file-change prompt, the exit.
#pragma once

// Runs the whole program; ends through endProgram.
void programMain();

void mainMenu();
void menuItem(int n);
void fileChangePrompt();
