// The real process around the program: terminal or pipe set-up, signals, the final screen
// dump, restoring the terminal on every way out, and the exit code.
#pragma once

// Runs entry as the whole program with these arguments; returns the exit code.
int runAsProcess(int argc, char** argv, void (*entry)());
