// The sdb executable: the host process around the program's entry.
#include "host/process.h"
#include "shell/program.h"

int main(int argc, char** argv) { return runAsProcess(argc, argv, programRun); }
