// Text files on the host: buffered reading, safe replacement on writing, recovery files,
// the save lock, DOS error numbers. Every file-system call goes through disk().
#include "host/files/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/paths.h"
#include "host/files/disk.h"
#include "host/files/stamp_hash.h"
#include "host/terminal/signals.h"

namespace {

// Starts the save of sjisName through a temporary file (tryOpenTextWrite).
int startReplacement(TextFile& file, const std::string& sjisName);

// The longest name of one folder entry on the host.
constexpr size_t NameMax = 255;

// The folder part of a host path (ending in "/"), or "" for a name in the current directory.
std::string folderPart(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The last part of a host path.
std::string basePart(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The DOS error number for the errno of a failed open or create.
int openErrorNumber(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT: {
      // DOS tells a missing file from a missing directory on the way to it.
      std::string::size_type slash = hostPath.rfind('/');
      if (slash == std::string::npos || slash == 0) return FileNotFound;
      struct stat st;
      std::string dir = hostPath.substr(0, slash);
      if (disk().stat(dir, st) == 0 && S_ISDIR(st.st_mode)) return FileNotFound;
      return PathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    default:
      return AccessDenied;
  }
}

// The DOS error number for the errno of a failed create of a new file or of its write:
// "the file exists" has a number of its own, and anything but the open's own faults is a
// failed write.
int createErrorNumber(int error) {
  switch (error) {
    case EEXIST:
      return FileExistsError;
    case ENOENT:
    case ENOTDIR:
      return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return AccessDenied;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    default:
      return DiskWriteError;
  }
}

std::string describe(const char* what, const std::string& hostPath, int error) {
  return "sdb: " + std::string(what) + " " + hostPath + ": " + std::strerror(error);
}

// Opens a regular file for reading. Anything else (a directory, a device, a FIFO) fails:
// reading /dev/zero would never end. O_NONBLOCK keeps the open of a FIFO from waiting.
// size, when given, gets the file's size.
int openForReading(const std::string& hostPath, uint64_t* size = nullptr) {
  int fd = disk().open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (disk().fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    disk().close(fd);
    errno = error;
    return -1;
  }
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// Writes all bytes; false with errno set on failure.
bool writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = disk().write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Follows symbolic links from path to the file they end at (which may not exist yet).
std::string followLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (disk().lstat(path, st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string next;
    if (disk().readlink(path, next) < 0) return path;
    if (next.empty() || next[0] != '/') next = folderPart(path) + next;
    path = next;
  }
  return path;
}

mode_t currentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The start of the temporary names of a save of base: ".BASE.tmp-", with BASE cut so that
// the whole name (six more characters) fits in one folder entry.
std::string temporaryPrefix(const std::string& base) {
  constexpr size_t Extra = 1 + 5 + 6;  // ".", ".tmp-", XXXXXX
  std::string prefix(1, '.');
  prefix.append(base, 0, NameMax - Extra);
  prefix += ".tmp-";
  return prefix;
}

// Six random letters and digits for a temporary name.
std::string randomSuffix() {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 generator{std::random_device{}()};
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += Letters[generator() % (sizeof Letters - 1)];
  return suffix;
}

// Creates the temporary file beside target with the target's owner, group and permission
// bits (the usual bits for a new file); 0 or the DOS error number. A folder that takes no new
// file, or an owner and group the new file cannot be given, answer ReplaceNotPossible, and
// nothing is left behind.
int createTemporary(TextFile& file, const std::string& target) {
  struct stat st;
  const bool exists = disk().stat(target, st) == 0;
  std::string prefix = folderPart(target) + temporaryPrefix(basePart(target));
  int fd = -1;
  std::string path;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    path = prefix + randomSuffix();
    // Owner-only until it has the target's owner and group.
    fd = disk().open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    int code =
        exists && (error == EACCES || error == EPERM) ? ReplaceNotPossible : openErrorNumber(error, target);
    errno = error;
    return code;
  }
  if (exists) {
    // An ordinary user cannot give a file away, but may give it a group of their own.
    if (disk().fchown(fd, st.st_uid, st.st_gid) != 0) disk().fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    struct stat made;
    if (disk().fstat(fd, made) != 0) {
      int error = errno;
      disk().close(fd);
      disk().unlink(path);
      errno = error;
      return DiskWriteError;
    }
    if (made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
      disk().close(fd);
      disk().unlink(path);
      errno = EPERM;
      return ReplaceNotPossible;
    }
    disk().fchmod(fd, st.st_mode & 07777);
  } else {
    disk().fchmod(fd, 0666 & ~currentUmask());
  }
  file.fd = fd;
  file.tempPath = path;
  return 0;
}

// The permission bits mode with its group given only what others have: for a copy whose
// group is not the file's own.
mode_t groupAsOthers(mode_t mode) { return (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3); }

// Sends the buffered bytes of a file being written; false with errno set on failure.
bool flushBuffer(TextFile& file) {
  if (file.next == 0) return true;
  bool ok = writeAll(file.fd, file.buffer, file.next);
  if (ok) file.bytesWritten += file.next;
  file.next = 0;
  return ok;
}

// Removes the temporary file of a failed write and ends the program with 101.
[[noreturn]] void failWrite(TextFile& file, const char* what, int error) {
  std::string report = describe(what, file.hostPath, error);
  discardText(file);
  fatalEnd(DiskWriteError, report);
}

// Makes the entries of the folder of path durable (a rename or a new file in it); 0 or errno.
// A folder that cannot be opened for reading (mode 0300) cannot be synced by anyone: as
// before, the save counts as done.
int syncFolderOf(const std::string& path) {
  std::string dir = folderPart(path);
  if (dir.empty()) dir.push_back('.');
  int dirFd = disk().open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd < 0) return errno == EACCES || errno == EPERM ? 0 : errno;
  int error = disk().fsync(dirFd) == 0 ? 0 : errno;
  disk().close(dirFd);
  // A file system that cannot sync folders (EINVAL) has nothing more to make durable.
  return error == EINVAL ? 0 : error;
}

// Flushes and syncs the file, then renames the temporary file over its target (not for a
// recovery file written in place) and syncs the folder; 0 or errno. On failure the temporary,
// or the unfinished recovery file, is removed. A failed folder sync after the rename leaves
// the new content in place but not durable: the caller counts the save as failed, so this
// run's entries also go to a recovery file.
int finishWrite(TextFile& file) {
  int error = 0;
  if (!flushBuffer(file)) error = errno;
  // A file written over in place ends where the new content ends.
  if (error == 0 && file.overwrite && disk().ftruncate(file.fd, static_cast<off_t>(file.bytesWritten)) != 0)
    error = errno;
  if (error == 0 && disk().fsync(file.fd) != 0) error = errno;
  if (disk().close(file.fd) != 0 && error == 0) error = errno;
  file.fd = -1;
  if (file.overwrite) {
    // Its name and folder entry stay as they were: nothing more to make durable or to undo.
    file.overwrite = false;
    file.writing = false;
    errno = error;
    return error;
  }
  bool renamed = false;
  if (error == 0 && !file.inPlace) {
    if (disk().rename(file.tempPath, file.hostPath) != 0) {
      error = errno;
    } else {
      renamed = true;
    }
  }
  if (error == 0) error = syncFolderOf(file.hostPath);
  if (error != 0) {
    if (file.inPlace) {
      disk().unlink(file.hostPath);
    } else if (!renamed) {
      disk().unlink(file.tempPath);
    }
  }
  file.tempPath.clear();
  file.inPlace = false;
  file.writing = false;
  errno = error;
  return error;
}

// Fills the read buffer; false at the physical end. A read error ends the program with 100.
bool refill(TextFile& file) {
  for (;;) {
    ssize_t n = disk().read(file.fd, file.buffer, sizeof file.buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      std::string report = describe("cannot read", file.hostPath, error);
      disk().close(file.fd);
      file.fd = -1;
      fatalEnd(DiskReadError, report);
    }
    file.fill = static_cast<size_t>(n);
    file.next = 0;
    file.hash = stampHashAdd(file.hash, file.bytesRead, file.buffer, file.fill);
    file.bytesRead += file.fill;
    if (n == 0) file.physicalEnd = true;
    return n > 0;
  }
}

// Prepares file for a new write of sjisName to hostPath.
void startWriting(TextFile& file, const std::string& sjisName, const std::string& hostPath) {
  file.name = sjisName;
  file.hostPath = hostPath;
  file.writing = true;
  file.inPlace = false;
  file.overwrite = false;
  file.bytesWritten = 0;
  file.fill = file.next = 0;
  file.physicalEnd = false;
  file.bytesRead = 0;
  file.fd = -1;
  file.tempPath.clear();
}

// The recovery name number n of base: BASE.save, BASE.save.1, ...; BASE is cut so that the
// name fits in one folder entry.
std::string recoveryName(const std::string& base, int n) {
  std::string tail = ".save";
  if (n != 0) {
    tail += '.';
    tail += std::to_string(n);
  }
  return base.substr(0, NameMax - tail.size()) + tail;
}

// True when name is a recovery name of base.
bool isRecoveryName(const std::string& name, const std::string& base) {
  std::string first = recoveryName(base, 0);
  if (name == first) return true;
  if (name.size() <= first.size() + 1 || name.compare(0, first.size() + 1, first + ".") != 0) return false;
  return name.find_first_not_of("0123456789", first.size() + 1) == std::string::npos;
}

// The descriptors of the files this run has loaded, each with a shared lock.
std::vector<int> filesInUse;

}  // namespace

TextFile::~TextFile() {
  if (fd >= 0 || !tempPath.empty()) discardText(*this);
}

std::string hostFileName(const std::string& sjisName) { return hostPathOf(sjisName); }

FileKind fileKind(const std::string& sjisName) {
  struct stat info;
  if (sjisName.empty() || disk().stat(hostFileName(sjisName), info) != 0) return FileKind::Missing;
  return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

uint64_t fileByteSize(const std::string& sjisName) {
  struct stat info;
  if (sjisName.empty() || disk().stat(hostFileName(sjisName), info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<uint64_t>(info.st_size);
}

bool fileCanBeOpened(const std::string& sjisName) {
  if (sjisName.empty()) return false;
  int fd = openForReading(hostFileName(sjisName));
  if (fd < 0) return false;
  disk().close(fd);
  return true;
}

bool filePresent(const std::string& sjisName) {
  struct stat info;
  return !sjisName.empty() && disk().lstat(hostFileName(sjisName), info) == 0;
}

bool fileLooksLikeUtf8(const std::string& sjisName) {
  constexpr size_t Examined = 64 * 1024;  // enough for many lines of text, cheap for any file
  constexpr size_t Piece = 4 * 1024;      // read and checked at a time: most files show at once
                                          // that they are not UTF-8
  if (sjisName.empty()) return false;
  int fd = ::open(hostFileName(sjisName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool beyondAscii = false;
  bool invalid = false;
  bool cut = false;    // the bytes read end before the file does
  size_t pending = 0;  // bytes of a character cut at the end of the last piece, kept at the front
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // No more than the file holds (one byte more shows that it grew meanwhile).
    const size_t room = std::min<uint64_t>(Examined, static_cast<uint64_t>(info.st_size) + 1);
    char bytes[Piece];
    size_t got = 0;
    while (got < room && !invalid) {
      ssize_t n = ::read(fd, bytes + pending, std::min(room - got, Piece - pending));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      const size_t filled = pending + static_cast<size_t>(n);
      const size_t checked = scanUtf8(bytes, filled, beyondAscii, invalid);
      pending = filled - checked;
      std::memmove(bytes, bytes + checked, pending);
    }
    cut = got == room;
  }
  ::close(fd);
  if (invalid) return false;
  return pending != 0 ? cut && beyondAscii : beyondAscii;
}

bool tryOpenTextRead(TextFile& file, const std::string& sjisName) {
  file.name = sjisName;
  file.hostPath = hostFileName(sjisName);
  file.tempPath.clear();
  file.writing = false;
  file.inPlace = false;
  file.fill = file.next = 0;
  file.physicalEnd = false;
  file.bytesRead = 0;
  file.sizeAtOpen = 0;
  file.hash = StampHashStart;
  file.fd = sjisName.empty() ? (errno = ENOENT, -1) : openForReading(file.hostPath, &file.sizeAtOpen);
  return file.fd >= 0;
}

void openTextRead(TextFile& file, const std::string& sjisName) {
  if (!tryOpenTextRead(file, sjisName)) {
    int error = errno;
    fatalEnd(openErrorNumber(error, file.hostPath), describe("cannot open", file.hostPath, error));
  }
}

void openTextWrite(TextFile& file, const std::string& sjisName) {
  int code = startReplacement(file, sjisName);
  // A file that only a write in place could keep as it is: the error of the folder or the owner.
  if (code == ReplaceNotPossible) code = openErrorNumber(errno, file.hostPath);
  if (code != 0) {
    fatalEnd(code, "sdb: cannot create a file beside " + file.hostPath + ": " + std::strerror(errno));
  }
}

int tryOpenTextWrite(TextFile& file, const std::string& sjisName) { return startReplacement(file, sjisName); }

namespace {

int startReplacement(TextFile& file, const std::string& sjisName) {
  startWriting(file, sjisName, followLinks(hostFileName(sjisName)));
  if (sjisName.empty()) {
    errno = ENOENT;
    return FileNotFound;
  }
  // A file the user may not write stays as it is, although a rename could replace it; so
  // does anything that is not a regular file.
  struct stat st;
  if (disk().stat(file.hostPath, st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return AccessDenied;
    }
    if (disk().access(file.hostPath, W_OK) != 0) {
      errno = EACCES;
      return AccessDenied;
    }
  }
  return createTemporary(file, file.hostPath);
}

}  // namespace

int tryOpenTextOverwrite(TextFile& file, const std::string& sjisName) {
  startWriting(file, sjisName, followLinks(hostFileName(sjisName)));
  if (sjisName.empty()) {
    errno = ENOENT;
    return FileNotFound;
  }
  int fd = disk().open(file.hostPath, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    int error = errno;
    int code = openErrorNumber(error, file.hostPath);
    errno = error;
    return code;
  }
  struct stat st;
  if (disk().fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    disk().close(fd);
    errno = EINVAL;
    return AccessDenied;
  }
  file.fd = fd;
  file.overwrite = true;
  return 0;
}

int tryOpenRecoveryWrite(TextFile& file, const std::string& sjisSlotName, const std::string& folder) {
  std::string resolved = followLinks(hostFileName(sjisSlotName));
  // Never wider than the slot file: the umask can only take bits away.
  mode_t mode = 0666;
  bool ofAFile = false;
  struct stat st;
  if (disk().stat(resolved, st) == 0) {
    if (S_ISREG(st.st_mode)) {
      mode = st.st_mode & 0777;
      ofAFile = true;
    } else {
      // Beside the name given when it leads to a device or a folder: never inside /dev.
      resolved = hostFileName(sjisSlotName);
    }
  }
  std::string dir = folder.empty() ? folderPart(resolved) : folder;
  std::string base = basePart(resolved);
  for (int n = 0; n < 1000; ++n) {
    startWriting(file, sjisSlotName, dir + recoveryName(base, n));
    file.inPlace = true;
    // Its group gets no more than others until it is the file's group.
    file.fd = disk().open(file.hostPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          ofAFile ? groupAsOthers(mode) : mode);
    if (file.fd >= 0) {
      if (ofAFile && groupAsOthers(mode) != mode) {
        disk().fchown(file.fd, static_cast<uid_t>(-1), st.st_gid);
        struct stat made;
        if (disk().fstat(file.fd, made) == 0 && made.st_gid == st.st_gid)
          disk().fchmod(file.fd, mode & ~currentUmask());
      }
      return 0;
    }
    // A link planted under the name counts as taken, like any other file there.
    if (errno != EEXIST && errno != ELOOP) break;
  }
  int error = errno;
  int code = openErrorNumber(error, file.hostPath);
  file.inPlace = false;
  errno = error;
  return code;
}

void removeRecoveryFile(const std::string& hostPath) {
  // Synced, so that a power cut later does not bring the copy back.
  if (disk().unlink(hostPath) == 0) syncFolderOf(hostPath);
}

std::vector<std::string> recoveryFilesOf(const std::string& sjisName) {
  std::string resolved = followLinks(hostFileName(sjisName));
  std::string dir = folderPart(resolved);
  std::string base = basePart(resolved);
  std::vector<std::string> names, found;
  if (!disk().listFolder(dir.empty() ? "." : dir, names)) return found;
  for (const std::string& name : names) {
    if (isRecoveryName(name, base)) found.push_back(dir + name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string hostFolderOf(const std::string& sjisName) {
  return folderPart(followLinks(hostFileName(sjisName)));
}

SaveLock::~SaveLock() {
  if (fd >= 0) disk().close(fd);
}

int saveLockNoticeMs = 2000;
int saveLockLimitMs = 30000;

LockOutcome lockForSaving(SaveLock& lock, const std::string& sjisName, LockWaitNotice notice) {
  std::string dir = hostFolderOf(sjisName);
  if (dir.empty()) dir.push_back('.');
  lock.fd = disk().open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (lock.fd < 0) return LockOutcome::NoFolder;
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (disk().flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::Locked;
    // Any failure but a lock held elsewhere leaves the save to go on as it did before there
    // were locks.
    if (errno != EWOULDBLOCK && errno != EINTR) return LockOutcome::Locked;
    hostPollSignals();
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (!told && waited >= saveLockNoticeMs) {
      told = true;
      if (notice != nullptr) notice(dir);
    }
    if (waited >= saveLockLimitMs) {
      disk().close(lock.fd);
      lock.fd = -1;
      return LockOutcome::TimedOut;
    }
    // A signal ends the pause at once.
    ::poll(nullptr, 0, static_cast<int>(std::min<long long>(20, saveLockLimitMs - waited)));
  }
}

std::vector<std::string> removeStaleTemporaries(const std::string& sjisName) {
  std::string resolved = followLinks(hostFileName(sjisName));
  std::string dir = folderPart(resolved);
  std::string prefix = temporaryPrefix(basePart(resolved));
  std::vector<std::string> names, removed;
  if (!disk().listFolder(dir.empty() ? "." : dir, names)) return removed;
  for (const std::string& name : names) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    std::string path = dir + name;
    if (disk().lstat(path, st) == 0 && S_ISREG(st.st_mode) && disk().unlink(path) == 0)
      removed.push_back(path);
  }
  return removed;
}

bool markFileInUse(const std::string& sjisName) {
  int fd = openForReading(hostFileName(sjisName));
  if (fd < 0) return false;
  // An exclusive lock is refused while another run holds its shared one.
  bool other = disk().flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  disk().flock(fd, LOCK_SH | LOCK_NB);
  filesInUse.push_back(fd);
  return other;
}

void releaseFilesInUse() {
  for (int fd : filesInUse) disk().close(fd);
  filesInUse.clear();
}

bool textAtEnd(TextFile& file) {
  if (file.next >= file.fill) {
    if (file.physicalEnd || !refill(file)) return true;
  }
  return file.buffer[file.next] == 0x1A;
}

uint8_t textReadByte(TextFile& file) { return file.buffer[file.next++]; }

void textWrite(TextFile& file, const char* bytes, size_t count) {
  if (tryTextWrite(file, bytes, count) != 0) failWrite(file, "cannot write", errno);
}

void textWrite(TextFile& file, const std::string& bytes) { textWrite(file, bytes.data(), bytes.size()); }

int tryTextWrite(TextFile& file, const char* bytes, size_t count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  while (count > 0) {
    size_t room = sizeof file.buffer - file.next;
    size_t n = count < room ? count : room;
    std::memcpy(file.buffer + file.next, p, n);
    file.next += n;
    p += n;
    count -= n;
    if (file.next == sizeof file.buffer && !flushBuffer(file)) return DiskWriteError;
  }
  return 0;
}

void closeText(TextFile& file) {
  if (!file.writing) {
    if (file.fd >= 0) disk().close(file.fd);
    file.fd = -1;
    return;
  }
  int error = finishWrite(file);
  if (error != 0) {
    fatalEnd(DiskWriteError, describe("cannot write", file.hostPath, error));
  }
}

int tryCloseText(TextFile& file) {
  if (!file.writing) {
    closeText(file);
    return 0;
  }
  return finishWrite(file) == 0 ? 0 : DiskWriteError;
}

void discardText(TextFile& file) {
  if (file.fd >= 0) disk().close(file.fd);
  file.fd = -1;
  if (!file.tempPath.empty()) disk().unlink(file.tempPath);
  if (file.inPlace && file.writing) disk().unlink(file.hostPath);
  file.inPlace = false;
  file.overwrite = false;
  file.tempPath.clear();
  file.next = 0;
}

FileStamp stampOfRest(TextFile& file) {
  while (!file.physicalEnd) {
    file.next = file.fill;
    refill(file);
  }
  return FileStamp{true, file.bytesRead, file.hash};
}

FileStamp fileStamp(const std::string& sjisName) {
  // Never ends the program: a file that cannot be read now counts as changed, so the save
  // keeps it and puts this run's version in a recovery file.
  FileStamp stamp;
  int fd = sjisName.empty() ? -1 : openForReading(hostFileName(sjisName));
  if (fd < 0) return stamp;
  uint64_t hash = StampHashStart, size = 0;
  unsigned char buffer[1024];
  // Closed however the check ends, an end signal included.
  struct Closer {
    int fd;
    ~Closer() { disk().close(fd); }
  } closer{fd};
  for (;;) {
    hostPollSignals();
    ssize_t n = disk().read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return stamp;
    if (n == 0) break;
    hash = stampHashAdd(hash, size, buffer, static_cast<size_t>(n));
    size += static_cast<uint64_t>(n);
  }
  return FileStamp{true, size, hash};
}

NewFileOutcome createNewFile(const std::string& sjisName, const std::string& bytes, std::string& whyNot,
                             int& errorNumber) {
  const std::string path = hostFileName(sjisName);
  errorNumber = 0;
  int fd = disk().open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    whyNot = std::strerror(error);
    errorNumber = createErrorNumber(error);
    return error == EEXIST ? NewFileOutcome::AlreadyThere : NewFileOutcome::Failed;
  }
  int error = 0;
  if (!writeAll(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) error = errno;
  if (error == 0 && disk().fsync(fd) != 0) error = errno;
  if (disk().close(fd) != 0 && error == 0) error = errno;
  // The new name is durable only once its folder is synced.
  if (error == 0) error = syncFolderOf(path);
  if (error == 0) return NewFileOutcome::Created;
  disk().unlink(path);
  whyNot = std::strerror(error);
  errorNumber = createErrorNumber(error);
  return NewFileOutcome::Failed;
}
