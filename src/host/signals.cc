// Acting on a pending end signal from anywhere in the program, not only in the key reader.
#include "host/signals.h"

#include <csignal>

#include "host/end.h"
#include "host/terminal.h"

const char* signalEndReason(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP:
      return "hang-up";
    case SIGTERM:
      return "terminated (SIGTERM)";
    case SIGINT:
      return "interrupted (SIGINT)";
    default:
      return "ended by a signal";
  }
}

void hostPollSignals() {
  int s = endSignal();
  if (s != 0) abandonSession(signalEndReason(s));
}
