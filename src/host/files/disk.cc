// The real disk: each call is the POSIX call of the same name.
#include "host/files/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Passes file-system calls on to the host, leaving each result and errno for the caller to judge,
// and holds the pointer that decides which Disk the callers of disk() reach. That pointer starts
// at the one static forwarding object, and setDisk moves it without a lock and without taking
// ownership, so a replacement must outlive its use.
struct RealDisk final : Disk {
  int open(const std::string& path, int flags, mode_t mode) override {
    // The leading :: matters: the plain name would find this member again and recurse.
    return ::open(path.c_str(), flags, mode);
  }
  ssize_t read(int fd, void* bytes, size_t count) override { return ::read(fd, bytes, count); }
  ssize_t write(int fd, const void* bytes, size_t count) override { return ::write(fd, bytes, count); }
  int fstat(int fd, struct stat& info) override { return ::fstat(fd, &info); }
  int stat(const std::string& path, struct stat& info) override { return ::stat(path.c_str(), &info); }
  int lstat(const std::string& path, struct stat& info) override { return ::lstat(path.c_str(), &info); }
  ssize_t readlink(const std::string& path, std::string& target) override {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the length n; on failure
    // target keeps its old content.
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n >= 0) target.assign(buffer, static_cast<size_t>(n));
    return n;
  }
  int access(const std::string& path, int mode) override { return ::access(path.c_str(), mode); }
  int close(int fd) override { return ::close(fd); }
  int fsync(int fd) override { return ::fsync(fd); }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
  int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
  int flock(int fd, int operation) override { return ::flock(fd, operation); }
  bool listFolder(const std::string& path, std::vector<std::string>& names) override {
    // Cleared before the open, so a failed call leaves no names from an earlier folder.
    names.clear();
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return false;
    while (dirent* entry = ::readdir(folder)) {
      // Copied at once, because the next readdir may overwrite the entry.
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return true;
  }
};

RealDisk theRealDisk;
Disk* current = &theRealDisk;

}  // namespace

Disk& disk() { return *current; }

void setDisk(Disk* replacement) { current = replacement != nullptr ? replacement : &theRealDisk; }

// Bypasses current, so a replacement can forward to the host without calling itself through
// disk().
Disk& realDisk() { return theRealDisk; }
