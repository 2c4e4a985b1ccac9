// A second process that holds the save lock of a folder (an exclusive flock of the folder, as
// any user who can read it may take) until the test lets it go, or for a set time; and short
// waits for the save lock.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/files/files.h"

struct LockHolder {
  pid_t child = -1;
  int release = -1;  // closing it lets the holder go
  bool holding = false;

  // Holds the lock of folder; with holdMs > 0 the holder lets it go by itself after that long.
  explicit LockHolder(const std::string& folder, int holdMs = 0) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    child = fork();
    if (child == 0) {
      close(ready[0]);
      close(go[1]);
      int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      char b = 1;
      if (write(ready[1], &b, 1) != 1) _exit(1);
      if (holdMs > 0) {
        usleep(static_cast<useconds_t>(holdMs) * 1000);
      } else {
        while (read(go[0], &b, 1) > 0) {
        }
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    release = go[1];
    char b = 0;
    holding = child > 0 && read(ready[0], &b, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (release >= 0) close(release);
    if (child > 0) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == 0) kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
};

// Short waits for the save lock, put back however the test ends.
struct ShortLockWait {
  int notice = saveLockNoticeMs, limit = saveLockLimitMs;
  ShortLockWait(int noticeMs, int limitMs) {
    saveLockNoticeMs = noticeMs;
    saveLockLimitMs = limitMs;
  }
  ~ShortLockWait() {
    saveLockNoticeMs = notice;
    saveLockLimitMs = limit;
  }
};
