// Helper threads: started with every signal but the fault signals blocked, and a small stack.
#include "host/worker.h"

#include <sched.h>
#include <signal.h>

namespace {

// Signals that a fault of the thread itself raises: left unblocked, so that a crash on a helper
// goes through the program's handler, which gives the terminal back (a blocked fault signal
// kills the process at once).
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void* runWork(void* worker) {
  const WorkerThread* w = static_cast<const WorkerThread*>(worker);
  w->work(w->context);
  return nullptr;
}

}  // namespace

int availableProcessors() {
  cpu_set_t set;
  // Counts the processors in this process's affinity mask, so a process pinned to 2 of 8 gets 2; a
  // failed call counts as 1.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool startWorkerThread(WorkerThread& worker, void (*work)(void*), void* context) {
  worker.work = work;
  worker.context = context;
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  for (int s : FaultSignals) sigdelset(&all, s);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attributes;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    started = pthread_create(&worker.thread, &attributes, runWork, &worker) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  worker.running = started;
  return started;
}

void joinWorkerThread(WorkerThread& worker) {
  // Also covers a failed start, which leaves running false, and a second join.
  if (!worker.running) return;
  pthread_join(worker.thread, nullptr);
  worker.running = false;
}
