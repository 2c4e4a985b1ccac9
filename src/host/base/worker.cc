// Helper threads: started with every signal but the fault signals blocked, and a small stack.
#include "host/base/worker.h"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Signals that a fault of the thread itself raises: left unblocked, so that a crash on a helper
// goes through the program's handler, which gives the terminal back (a blocked fault signal
// kills the process at once).
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Rounds of spinning before a waiter sleeps: a few microseconds, about what a helper takes
// for a handful of lines.
constexpr int SpinRounds = 200;

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

long futex(std::atomic<uint32_t>& word, int operation, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}

void* runWork(void* worker) {
  const WorkerThread* w = static_cast<const WorkerThread*>(worker);
  // Started away from the program's processor: from now on it may run on any the program may
  // (the program's thread has the process's set; its thread id is the process id).
  if (w->placed) {
    cpu_set_t set;
    if (sched_getaffinity(getpid(), sizeof set, &set) == 0) sched_setaffinity(0, sizeof set, &set);
  }
  w->work(w->context);
  return nullptr;
}

// Asks for the new thread to start on a processor other than the one the caller runs on, when
// the process may use another. Left to itself, the scheduler puts a new thread on its parent's
// processor, where it waits for the busy parent's time slice to end: 1-4 ms on a virtual
// machine with two processors, against about 0.2 ms on the other one. True when asked.
bool placeAway(pthread_attr_t& attributes) {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return false;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &set)) return false;
  CPU_CLR(here, &set);
  return pthread_attr_setaffinity_np(&attributes, sizeof set, &set) == 0;
}

}  // namespace

int availableProcessors() {
  cpu_set_t set;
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
    worker.placed = placeAway(attributes);
    started = pthread_create(&worker.thread, &attributes, runWork, &worker) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  worker.running = started;
  return started;
}

void joinWorkerThread(WorkerThread& worker) {
  if (!worker.running) return;
  pthread_join(worker.thread, nullptr);
  worker.running = false;
}

void publishCount(WaitableCount& count, uint32_t value) {
  count.value.store(value, std::memory_order_seq_cst);
  if (count.sleepers.load(std::memory_order_seq_cst) != 0) futex(count.value, FUTEX_WAKE_PRIVATE, 1);
}

uint32_t waitWhileCount(WaitableCount& count, uint32_t old) {
  for (int round = 0; round < SpinRounds; ++round) {
    const uint32_t now = count.value.load(std::memory_order_acquire);
    if (now != old) return now;
    pauseBriefly();
  }
  count.sleepers.fetch_add(1, std::memory_order_seq_cst);
  uint32_t now;
  while ((now = count.value.load(std::memory_order_seq_cst)) == old)
    futex(count.value, FUTEX_WAIT_PRIVATE, old);
  count.sleepers.fetch_sub(1, std::memory_order_relaxed);
  return now;
}
