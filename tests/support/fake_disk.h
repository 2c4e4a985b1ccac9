// A disk in memory for tests of the save and load paths: it keeps what the program sees and,
// apart, what would survive a power cut. A file's data becomes durable only at fsync of the
// file; a name (a create, a rename, an unlink) only at fsync of its folder. Any call can be
// made to fail with a chosen errno, and every call is logged, so a test can fail each step
// of a save in turn and look at the durable state after each one.
#pragma once
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/files/disk.h"

class FakeDisk final : public Disk {
 public:
  // An empty disk with the folder "/".
  FakeDisk();

  // Sets up a folder (with its parents) or a whole file, both durable at once.
  void makeFolder(const std::string& path);
  void putFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);

  // What the program would read now; nullptr when there is no such file.
  const std::string* current(const std::string& path) const;
  // The files after a power cut now (path -> bytes), folders left out.
  std::map<std::string, std::string> durable() const;
  // The files as the program sees them now (path -> bytes), folders left out.
  std::map<std::string, std::string> files() const;
  // The permission bits of a file now (0 when it does not exist).
  mode_t modeOf(const std::string& path) const;

  // One logged call: its name ("open", "write", "fsync", ...) and the path it was about.
  struct Call {
    std::string name;
    std::string path;
  };
  // Every call so far.
  const std::vector<Call>& calls() const { return log_; }
  // The calls that change the disk or make it durable: open with O_CREAT, write, fsync,
  // close of a file written, rename, unlink.
  static bool changesDisk(const Call& call);

  // Names in this folder can no longer be created, renamed or removed (EROFS, or the error
  // given: EACCES for a folder the user may not write); its files can still be written in place.
  void makeReadOnly(const std::string& folder, int error = EROFS) { readOnly_.emplace_back(folder, error); }

  // Makes call number index (0-based, counted over all calls) fail with error.
  void failCall(size_t index, int error) {
    failAt_ = index;
    failError_ = error;
  }
  // Run at each call once it is logged, before it acts: a test can end the session there as
  // an end signal would (not at a close, which destructors make).
  std::function<void(const Call&)> atCall;
  // The durable state just after each call, when keepSnapshots is set.
  bool keepSnapshots = false;
  std::vector<std::map<std::string, std::string>> snapshots;

  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* bytes, size_t count) override;
  ssize_t write(int fd, const void* bytes, size_t count) override;
  int fstat(int fd, struct stat& info) override;
  int stat(const std::string& path, struct stat& info) override;
  int lstat(const std::string& path, struct stat& info) override;
  ssize_t readlink(const std::string& path, std::string& target) override;
  int access(const std::string& path, int mode) override;
  int close(int fd) override;
  int fsync(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int ftruncate(int fd, off_t length) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int flock(int fd, int operation) override;
  bool listFolder(const std::string& path, std::vector<std::string>& names) override;

 private:
  struct Node {
    bool folder = false;
    mode_t mode = 0644;
    std::string data;                                             // what a read gives now
    std::string durable;                                          // what a power cut leaves
    std::map<std::string, std::shared_ptr<Node>> entries;         // a folder's names now
    std::map<std::string, std::shared_ptr<Node>> durableEntries;  // and after a power cut
  };
  struct Open {
    std::shared_ptr<Node> node;
    size_t offset = 0;
    bool writable = false;
    std::string path;
  };

  // Logs the call; true (with errno set) when it is the one to fail.
  bool fails(const char* name, const std::string& path);
  // Keeps the durable state after a call that went through.
  void snapshot();
  std::shared_ptr<Node> find(const std::string& path) const;
  std::shared_ptr<Node> folderOf(const std::string& path) const;
  static std::string baseOf(const std::string& path);
  void collect(const std::shared_ptr<Node>& folder, const std::string& path, bool durableView,
               std::map<std::string, std::string>& out) const;

  // True (with errno set) when the folder of path is read-only.
  bool readOnlyName(const std::string& path) const;

  std::shared_ptr<Node> root_;
  std::vector<std::pair<std::string, int>> readOnly_;  // folder, and the error of a change of its names
  std::map<int, Open> open_;
  int nextFd_ = 100;
  std::vector<Call> log_;
  size_t failAt_ = static_cast<size_t>(-1);
  int failError_ = EIO;
};

// Puts a disk in place of the real one for the life of the object.
struct DiskInPlace {
  explicit DiskInPlace(Disk& replacement) { setDisk(&replacement); }
  ~DiskInPlace() { setDisk(nullptr); }
  DiskInPlace(const DiskInPlace&) = delete;
  DiskInPlace& operator=(const DiskInPlace&) = delete;
};
