// Signal handlers that only set flags (and wake the key reader through a self-pipe), and
// the program-side actions on those flags. A fault signal raised by the program itself
// (a crash, abort) cannot be survived: the handler restores the terminal and re-raises it.
#include "host/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/base/end.h"

namespace {

volatile sig_atomic_t endSignalSeen = 0;
volatile sig_atomic_t resizeSeen = 0;
volatile sig_atomic_t stopSeen = 0;
volatile sig_atomic_t continueSeen = 0;
int wakePipe[2] = {-1, -1};
SignalTerminal* terminal = nullptr;  // set before the first handler is installed

// What the program does with a signal.
enum class Treatment : char {
  Left,    // its default stays (it is ignored by default, cannot be caught, or is a kernel notice elsewhere)
  Ending,  // its default ends the process and it can only come from outside: ends the session like SIGTERM
  Fault,   // raised by a fault of the process (or abort): fatal from inside, an end signal from outside
  Job,     // job control and resizing: noted for the program's own flow
};

// The treatment of every signal below the real-time ones; every real-time signal (SIGRTMIN to
// SIGRTMAX) ends the process by default and is an end signal too.
Treatment treatmentOf(int s) {
  switch (s) {
    case SIGHUP:
    case SIGTERM:
    case SIGINT:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGIO:
#ifdef SIGPWR
    case SIGPWR:
#endif
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
      return Treatment::Ending;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return Treatment::Fault;
    case SIGWINCH:
    case SIGTSTP:
    case SIGCONT:
      return Treatment::Job;
    default:
      return s >= SIGRTMIN && s <= SIGRTMAX ? Treatment::Ending : Treatment::Left;
  }
}

void wake() {
  if (wakePipe[1] >= 0) {
    char b = 0;
    ssize_t ignored = write(wakePipe[1], &b, 1);
    (void)ignored;
  }
}

// True when another process sent the signal with kill or sigqueue.
bool sentFromOutside(const siginfo_t* info) {
  return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
         info->si_pid != getpid();
}

void noteEnd(int signalNumber) {
  if (endSignalSeen == 0) endSignalSeen = signalNumber;
}

// Only notes the signal; the program acts on it in hostPollSignals.
void onSignal(int signalNumber, siginfo_t* info, void*) {
  int saved = errno;
  if (signalNumber == SIGWINCH) {
    resizeSeen = 1;
  } else if (signalNumber == SIGTSTP) {
    stopSeen = 1;
  } else if (signalNumber == SIGCONT) {
    continueSeen = 1;
  } else if (signalNumber == SIGXFSZ && !sentFromOutside(info)) {
    // The kernel's notice that a write hit the file-size limit: the write itself fails
    // with EFBIG and is reported as a write error by whoever wrote.
  } else {
    noteEnd(signalNumber);
  }
  wake();
  errno = saved;
}

// A fault: from outside it is an end signal like any other; from inside, the terminal is
// given back and the signal raised again with its default action.
void onFault(int signalNumber, siginfo_t* info, void* context) {
  if (sentFromOutside(info)) {
    onSignal(signalNumber, info, context);
    return;
  }
  terminal->restoreInHandler();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void install(int signalNumber, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  if (signalNumber == SIGHUP || signalNumber == SIGTSTP) {
    // Ignored by whoever started the program (nohup, a shell without job control): it stays so.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  }
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked read or poll returns at once
  sigaction(signalNumber, &action, nullptr);
}

// Gives the terminal back, stops the process as SIGTSTP would, and takes the terminal again
// once the process continues.
void stopAndContinue() {
  terminal->suspend();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  install(SIGTSTP, onSignal);
  continueSeen = 0;
  terminal->resume();
}

}  // namespace

void installSignalHandlers(SignalTerminal& control) {
  terminal = &control;
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  for (int s = 1; s <= SIGRTMAX; ++s) {
    const Treatment treatment = treatmentOf(s);
    if (treatment != Treatment::Left) install(s, treatment == Treatment::Fault ? onFault : onSignal);
  }
}

void hostPollSignals() {
  if (abandoningSession()) return;
  if (stopSeen) {
    stopSeen = 0;
    stopAndContinue();
  }
  if (continueSeen) {  // stopped by SIGSTOP, which cannot be caught: take the terminal again
    continueSeen = 0;
    terminal->resume();
  }
  int s = endSignalSeen;
  if (s != 0) abandonSession(signalEndReason(s));
}

int endSignal() { return endSignalSeen; }

bool takeResize() {
  if (!resizeSeen) return false;
  resizeSeen = 0;
  return true;
}

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

const char* signalEndReason(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP:
      return "hang-up";
    case SIGTERM:
      return "terminated (SIGTERM)";
    case SIGINT:
      return "interrupted (SIGINT)";
    case SIGQUIT:
      return "quit (SIGQUIT)";
    case SIGUSR1:
      return "signal SIGUSR1";
    case SIGUSR2:
      return "signal SIGUSR2";
    case SIGALRM:
      return "alarm (SIGALRM)";
    case SIGVTALRM:
      return "virtual alarm (SIGVTALRM)";
    case SIGPROF:
      return "profiling alarm (SIGPROF)";
    case SIGXCPU:
      return "CPU time limit (SIGXCPU)";
    case SIGXFSZ:
      return "signal SIGXFSZ";
    case SIGIO:
      return "signal SIGIO";
#ifdef SIGPWR
    case SIGPWR:
      return "power failure (SIGPWR)";
#endif
    default:
      if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) {
        // Said in the program's flow, never in a handler.
        static char realTime[32];
        std::snprintf(realTime, sizeof realTime, "signal SIGRTMIN+%d", signalNumber - SIGRTMIN);
        return realTime;
      }
      return "ended by a signal";
  }
}
