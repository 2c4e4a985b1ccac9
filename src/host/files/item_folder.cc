// Plain files of one folder through the disk interface.
#include "host/files/item_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "host/files/disk.h"

namespace {

// Lists, reads, replaces, appends to and removes plain files, reporting failures mostly as false
// plus an error text. Paths are built from folder and name, and an empty folder means the current
// directory. A replacement is written under a hidden temporary name, synced and then renamed over
// the target, so readers find either the old content or the new. Temporaries left by an
// interrupted replacement can be swept up later by passing the same tempMark.
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The modification time becomes one count of nanoseconds: 2 s and 5 ns give 2000000005.
FolderFile figuresOf(const std::string& name, const struct stat& info) {
  FolderFile file;
  file.name = name;
  file.size = static_cast<uint64_t>(info.st_size);
  file.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  file.inode = static_cast<uint64_t>(info.st_ino);
  return file;
}

// A write may take fewer bytes than asked, so the loop resumes at done; an interrupted call is
// simply repeated. Empty content succeeds without any write.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = disk().write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Makes a rename or removal in the folder itself durable. It is best effort: callers are not told
// of a failure.
void syncFolder(const std::string& folder) {
  int fd = disk().open(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  disk().fsync(fd);
  disk().close(fd);
}

std::string randomLetters() {
  static std::mt19937_64 generator{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  // sizeof counts the terminating NUL, so subtracting 1 leaves the 36 usable characters.
  for (int i = 0; i < 10; ++i) s += letters[generator() % (sizeof letters - 1)];
  return s;
}

}  // namespace

bool listFolderFiles(const std::string& folder, const std::string& suffix, std::vector<FolderFile>& files,
                     std::string& error) {
  std::vector<std::string> names;
  if (!disk().listFolder(folder, names)) {
    error = std::strerror(errno);
    return false;
  }
  std::sort(names.begin(), names.end());
  files.clear();
  for (const std::string& name : names) {
    // A name consisting of the suffix alone is skipped too: with ".txt", "a.txt" is kept but
    // ".txt" is not.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    FolderFile file;
    // A file that vanished since the listing, or is not regular, is left out without failing the
    // whole list.
    if (statFolderFile(folder, name, file)) files.push_back(file);
  }
  return true;
}

bool statFolderFile(const std::string& folder, const std::string& name, FolderFile& file) {
  struct stat info;
  if (disk().stat(joined(folder, name), info) != 0 || !S_ISREG(info.st_mode)) return false;
  file = figuresOf(name, info);
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  int fd = disk().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info;
  if (disk().fstat(fd, info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    disk().close(fd);
    return false;
  }
  // Cleared only once the file is open and known to be regular, so earlier failures leave the
  // caller's bytes alone; a read error can leave part of the content.
  bytes.clear();
  char block[65536];
  for (;;) {
    ssize_t n = disk().read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      disk().close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  disk().close(fd);
  return true;
}

bool replaceFolderFile(const std::string& folder, const std::string& name, const std::string& bytes,
                       const std::string& tempMark, std::string& error) {
  const std::string temp = joined(folder, "." + name + tempMark + randomLetters());
  // O_EXCL makes a clash of names fail instead of overwriting another temporary. The temporary
  // sits in the target's folder because rename cannot cross file systems.
  int fd = disk().open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool good = writeAll(fd, bytes) && disk().fsync(fd) == 0;
  // Saved at once, since close and unlink may change errno before the error text is made.
  int cause = errno;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  good = disk().close(fd) == 0 && good;
  if (good && disk().rename(temp, joined(folder, name)) != 0) {
    cause = errno;
    good = false;
  }
  if (!good) {
    disk().unlink(temp);
    error = std::strerror(cause);
    return false;
  }
  syncFolder(folder);
  return true;
}

bool removeFolderFile(const std::string& folder, const std::string& name, std::string& error) {
  // A file already gone counts as removed.
  if (disk().unlink(joined(folder, name)) != 0 && errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  syncFolder(folder);
  return true;
}

std::vector<std::string> removeFolderTemporaries(const std::string& folder, const std::string& tempMark) {
  std::vector<std::string> names;
  std::vector<std::string> removed;
  if (!disk().listFolder(folder, names)) return removed;
  for (const std::string& name : names) {
    if (name.empty() || name[0] != '.' || name.find(tempMark) == std::string::npos) continue;
    struct stat info;
    // lstat does not follow links, so a symbolic link with a matching name stays.
    if (disk().lstat(joined(folder, name), info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (disk().unlink(joined(folder, name)) == 0) removed.push_back(name);
  }
  return removed;
}

bool appendToOwnFile(const std::string& path, const std::string& bytes, std::string& error) {
  // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW refuses a symbolic
  // link as the last part of the path. A new file is accessible to its owner only.
  int fd = disk().open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool good = disk().fstat(fd, info) == 0 && S_ISREG(info.st_mode);
  if (!good) error = "not a regular file";
  if (good && !(writeAll(fd, bytes) && disk().fsync(fd) == 0)) {
    error = std::strerror(errno);
    good = false;
  }
  disk().close(fd);
  return good;
}

bool ensureFolder(const std::string& folder, std::string& error) {
  struct stat info;
  if (disk().stat(folder, info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    error = "not a folder";
    return false;
  }
  // Creates one level only, so the parent must exist. EEXIST is accepted because another process
  // may create the folder after the stat above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
