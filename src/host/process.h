// The real process around the program: terminal or pipe set-up, signals, the final screen
// dump, restoring the terminal on every way out, and the exit code.
#pragma once

// Runs entry as the whole program with these arguments; returns the exit code: the one entry
// returns, or the one it ends with through endProgram.
int runAsProcess(int argc, char** argv, int (*entry)());
