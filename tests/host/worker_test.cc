// Helper threads: which signals reach them.
#include "host/worker.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

void noteMask(void* mask) { pthread_sigmask(SIG_SETMASK, nullptr, static_cast<sigset_t*>(mask)); }

// Signals from outside go to the program's own thread; a fault of the helper itself must reach
// the handler that gives the terminal back, which a blocked fault signal would bypass.
TEST(WorkerThread, BlocksSignalsFromOutsideButNotFaultSignals) {
  sigset_t mask;
  sigemptyset(&mask);
  WorkerThread worker;
  ASSERT_TRUE(startWorkerThread(worker, noteMask, &mask));
  joinWorkerThread(worker);
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1, SIGALRM})
    EXPECT_EQ(sigismember(&mask, s), 1) << "signal " << s;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    EXPECT_EQ(sigismember(&mask, s), 0) << "signal " << s;
}

}  // namespace
