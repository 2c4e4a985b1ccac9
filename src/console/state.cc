// Global state of the console: the last key event and the console output channel.
#include "console/state.h"

KeyEvent lastKey = {0, 0};
FastConsole fastConsole = {{}, 0};
ConsoleChannel consoleChannel = ConsoleChannel::PlainOutput;

void resetConsoleState() {
  lastKey = {0, 0};
  fastConsole.fill = 0;
  consoleChannel = ConsoleChannel::PlainOutput;
}
