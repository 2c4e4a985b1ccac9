// The program's spine: start-up, the mode loop, the main menu, the file-change prompt, the exit.
#pragma once

// Runs the whole program; ends through endProgram.
void programMain();

// The same for the process: a run that ends normally returns its exit code rather than ending
// through endProgram (the first exception of a process costs more than the rest of its exit).
int programRun();

// The main menu: moves over the four items until Return (ESC chooses quit); leaves the choice in mode.
void mainMenu();
// n = 0 draws all four items normal; 1..4 draws item n selected, -1..-4 item -n normal.
void menuItem(int n);
// Steps currentSlot to a neighbouring used slot on the arrow keys until Return; then the table mode.
void fileChangePrompt();
