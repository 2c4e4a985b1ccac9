// Signals that end the session, seen outside the wait for a key: long loops (loading, the
// change check, saving) poll here so that a hang-up or SIGTERM is acted on promptly.
#pragma once

// Cheap when nothing is pending (it reads one flag). When SIGHUP, SIGTERM, SIGINT or another
// signal that ends the process has come, it ends the session through abandonSession:
// recovery files written, the terminal restored, a message, a non-zero exit.
void hostPollSignals();

// The words for the exit message when this signal ends the session ("hang-up", ...).
const char* signalEndReason(int signalNumber);
