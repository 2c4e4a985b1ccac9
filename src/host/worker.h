// A helper thread for work that runs beside the program's own thread: it blocks every signal
// but those its own faults raise, so that signals from outside reach the program's thread, and
// it must not end the program. Its work must not allocate with malloc (the C library would
// reserve an arena for the thread).
#pragma once
#include <pthread.h>

// One helper thread.
struct WorkerThread {
  pthread_t thread{};             // the thread, while running
  bool running = false;           // started and not yet joined
  void (*work)(void*) = nullptr;  // what the thread runs
  void* context = nullptr;        // and on what
};

// The processors this process may run on (at least 1).
int availableProcessors();

// Starts work(context) on a new helper thread; false when none could be started, so that the
// caller does the work itself. The worker object must stay until it is joined.
bool startWorkerThread(WorkerThread& worker, void (*work)(void*), void* context);

// Waits until the work of a started helper has returned; nothing for one that is not running.
void joinWorkerThread(WorkerThread& worker);
