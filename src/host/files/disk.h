// The file-system calls of the load and save paths, behind one interface: the real disk by
// default, a fake in tests that can make any step fail or cut the power after it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// One call per POSIX step that loading or saving takes. Each returns what the POSIX call
// returns and sets errno the same way, so the callers' error handling is the real one.
struct Disk {
  virtual ~Disk() = default;
  // open(2): a file descriptor, or -1.
  virtual int open(const std::string& path, int flags, mode_t mode) = 0;
  // read(2): bytes read, 0 at the end, or -1.
  virtual ssize_t read(int fd, void* bytes, size_t count) = 0;
  // write(2): bytes written (possibly fewer than asked), or -1.
  virtual ssize_t write(int fd, const void* bytes, size_t count) = 0;
  // fstat(2) of an open file.
  virtual int fstat(int fd, struct stat& info) = 0;
  // stat(2) of a path, following links.
  virtual int stat(const std::string& path, struct stat& info) = 0;
  // lstat(2) of a path, not following a final link.
  virtual int lstat(const std::string& path, struct stat& info) = 0;
  // readlink(2) into target; the length read, or -1.
  virtual ssize_t readlink(const std::string& path, std::string& target) = 0;
  // access(2).
  virtual int access(const std::string& path, int mode) = 0;
  // close(2).
  virtual int close(int fd) = 0;
  // fsync(2): makes the file's data (or, for a folder, its entries) durable.
  virtual int fsync(int fd) = 0;
  // fchmod(2).
  virtual int fchmod(int fd, mode_t mode) = 0;
  // fchown(2).
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
  // ftruncate(2).
  virtual int ftruncate(int fd, off_t length) = 0;
  // rename(2).
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // unlink(2).
  virtual int unlink(const std::string& path) = 0;
  // flock(2): an advisory lock on an open file (LOCK_EX, LOCK_SH, LOCK_UN, LOCK_NB).
  virtual int flock(int fd, int operation) = 0;
  // The names in a folder (without "." and ".."); false when it cannot be read.
  virtual bool listFolder(const std::string& path, std::vector<std::string>& names) = 0;
};

// The disk in use: the real one unless a test has put another in its place.
Disk& disk();

// Puts a disk in place of the real one; nullptr goes back to the real disk.
void setDisk(Disk* replacement);

// The real file system.
Disk& realDisk();
