// Signals of the process: each one turned into a flag by a handler that only notes it and
// wakes the key reader; the program acts on the flags here, in its own flow. Signals that end
// the process by default end the session instead (recovery files, terminal restored), a stop
// gives the terminal back, and a continue takes it again with a full redraw.
#pragma once

// What the signals do to the terminal. The process hands it over with the handlers, so that the
// signals need not know the terminal.
struct SignalTerminal {
  virtual ~SignalTerminal() = default;
  // A stop: remember what was on and give the terminal back.
  virtual void suspend() = 0;
  // After a continue: take the terminal again as it was and redraw the whole screen.
  virtual void resume() = 0;
  // Before a fault ends the process: restore the terminal with async-signal-safe calls only.
  virtual void restoreInHandler() = 0;
};

// Installs the handlers (the real process only; in-process tests never get signals); terminal
// stays in use for the life of the process.
void installSignalHandlers(SignalTerminal& terminal);

// Cheap when nothing is pending (it reads flags). A pending stop gives the terminal back and
// stops the process; after it continues the terminal is taken again and redrawn. A pending
// SIGHUP, SIGTERM, SIGINT or other ending signal ends the session through abandonSession:
// recovery files written, the terminal restored, a message, a non-zero exit. Does nothing
// while the session is already being abandoned, so recovery is never cut short.
void hostPollSignals();

// 0, or the number of the first signal that asked the session to end.
int endSignal();

// Reports (once) that the terminal changed its size.
bool takeResize();

// A descriptor that becomes readable when a signal came (for poll), and drains it.
int signalWakeFd();
void drainSignalWake();

// The words for the exit message when this signal ends the session ("hang-up", ...).
const char* signalEndReason(int signalNumber);
