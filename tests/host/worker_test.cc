// Helper threads: which signals reach them.
#include "host/base/worker.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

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

void noteProcessors(void* set) { sched_getaffinity(0, sizeof(cpu_set_t), static_cast<cpu_set_t*>(set)); }

// A helper is started away from its starter's processor, to run at once; it must then be free to
// run on every processor the program may, and it must start as well when there is only one.
TEST(WorkerThread, RunsOnEveryProcessorTheProgramMayUse) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  for (const cpu_set_t* allowed : {&original, &one}) {
    SCOPED_TRACE(CPU_COUNT(allowed));
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), allowed), 0);
    cpu_set_t seen;
    CPU_ZERO(&seen);
    WorkerThread worker;
    const bool started = startWorkerThread(worker, noteProcessors, &seen);
    joinWorkerThread(worker);
    sched_setaffinity(0, sizeof original, &original);
    ASSERT_TRUE(started);
    EXPECT_TRUE(CPU_EQUAL(&seen, allowed));
  }
}

// A count moved on many times, by steps of one and of many, with the waiter now spinning, now
// asleep: the waiter sees every value it waits past and is never left asleep (a lost wake-up
// leaves it waiting, which the bounded wait below reports).
struct CountRun {
  WaitableCount count;
  uint32_t last = 0;
  bool ordered = true;
  std::atomic<bool> done{false};
};

constexpr uint32_t FinalCount = 200000;

void followCount(void* context) {
  auto& run = *static_cast<CountRun*>(context);
  uint32_t seen = 0;
  while (seen < FinalCount) {
    const uint32_t now = waitWhileCount(run.count, seen);
    if (now <= seen) run.ordered = false;
    seen = now;
  }
  run.last = seen;
  run.done.store(true);
}

TEST(WaitableCount, TheWaiterFollowsEveryMoveAndWakesForTheLast) {
  CountRun run;
  WorkerThread follower;
  ASSERT_TRUE(startWorkerThread(follower, followCount, &run));
  for (uint32_t value = 1; value < FinalCount; value += value % 7 == 0 ? 3 : 1) {
    publishCount(run.count, value);
    // Now and then a pause long enough for the follower to fall asleep.
    if (value % 20000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The last move comes when the follower surely sleeps.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  publishCount(run.count, FinalCount);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!run.done.load() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(run.done.load()) << "the follower was left waiting";
  if (!run.done.load()) publishCount(run.count, FinalCount + 1);  // so that it can be joined
  joinWorkerThread(follower);
  EXPECT_TRUE(run.ordered);
  EXPECT_EQ(run.last, FinalCount);
}

}  // namespace
