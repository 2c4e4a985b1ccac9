// A helper thread for work that runs beside the program's own thread: it blocks every signal
// but those its own faults raise, so that signals from outside reach the program's thread, and
// it must not end the program. Its work must not allocate with malloc (the C library would
// reserve an arena for the thread).
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

// One helper thread.
struct WorkerThread {
  pthread_t thread{};             // the thread, while running
  bool running = false;           // started and not yet joined
  void (*work)(void*) = nullptr;  // what the thread runs
  void* context = nullptr;        // and on what
  bool placed = false;            // asked to start on another processor than its starter's
};

// The processors this process may run on (at least 1).
int availableProcessors();

// Starts work(context) on a new helper thread; false when none could be started, so that the
// caller does the work itself. The worker object must stay until it is joined.
bool startWorkerThread(WorkerThread& worker, void (*work)(void*), void* context);

// Waits until the work of a started helper has returned; nothing for one that is not running.
void joinWorkerThread(WorkerThread& worker);

// A count that one thread moves on and another waits on: the waiter spins a little before it
// sleeps, and the mover makes a system call to wake it only when it sleeps. (The waits of the
// standard library yield the processor while they spin, which on a busy machine hands it to
// another process for a whole time slice.)
struct WaitableCount {
  std::atomic<uint32_t> value{0};
  std::atomic<uint32_t> sleepers{0};
};

// Sets the count and wakes a waiter that sleeps on it.
void publishCount(WaitableCount& count, uint32_t value);

// Waits until the count is no longer old; its value then.
uint32_t waitWhileCount(WaitableCount& count, uint32_t old);
