// A disk that passes every call on to the real one: tests derive from it to step in at one call
// (run a second process, send a signal) while everything else happens on the real files.
#pragma once
#include <string>
#include <vector>

#include "host/files/disk.h"

struct ForwardingDisk : Disk {
  int open(const std::string& path, int flags, mode_t mode) override {
    return realDisk().open(path, flags, mode);
  }
  ssize_t read(int fd, void* bytes, size_t count) override { return realDisk().read(fd, bytes, count); }
  ssize_t write(int fd, const void* bytes, size_t count) override {
    return realDisk().write(fd, bytes, count);
  }
  int fstat(int fd, struct stat& info) override { return realDisk().fstat(fd, info); }
  int stat(const std::string& path, struct stat& info) override { return realDisk().stat(path, info); }
  int lstat(const std::string& path, struct stat& info) override { return realDisk().lstat(path, info); }
  ssize_t readlink(const std::string& path, std::string& target) override {
    return realDisk().readlink(path, target);
  }
  int access(const std::string& path, int mode) override { return realDisk().access(path, mode); }
  int close(int fd) override { return realDisk().close(fd); }
  int fsync(int fd) override { return realDisk().fsync(fd); }
  int fchmod(int fd, mode_t mode) override { return realDisk().fchmod(fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) override { return realDisk().fchown(fd, owner, group); }
  int ftruncate(int fd, off_t length) override { return realDisk().ftruncate(fd, length); }
  int rename(const std::string& from, const std::string& to) override { return realDisk().rename(from, to); }
  int unlink(const std::string& path) override { return realDisk().unlink(path); }
  int flock(int fd, int operation) override { return realDisk().flock(fd, operation); }
  bool listFolder(const std::string& path, std::vector<std::string>& names) override {
    return realDisk().listFolder(path, names);
  }
};
