// Text files on the host: buffered reading, safe replacement on writing, DOS error numbers.
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/encoding.h"
#include "host/end.h"

namespace {

// The DOS error number for the errno of a failed open or create.
int openErrorNumber(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT: {
      // DOS tells a missing file from a missing directory on the way to it.
      std::string::size_type slash = hostPath.rfind('/');
      if (slash == std::string::npos || slash == 0) return FileNotFound;
      struct stat st;
      std::string dir = hostPath.substr(0, slash);
      if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FileNotFound;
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

std::string describe(const char* what, const std::string& hostPath, int error) {
  return "sdb: " + std::string(what) + " " + hostPath + ": " + std::strerror(error);
}

// Opens a file for reading; a directory counts as a file that cannot be opened.
int openForReading(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// Writes all bytes; false with errno set on failure.
bool writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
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
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    std::string next(target, static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') {
      std::string::size_type slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = next;
  }
  return path;
}

mode_t currentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

void fnvAdd(uint64_t& hash, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
}

constexpr uint64_t FnvStart = 0xcbf29ce484222325ULL;

// Creates the temporary file beside target; returns 0 or the DOS error number.
int createTemporary(TextFile& file, const std::string& target) {
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    int code = openErrorNumber(error, target);
    errno = error;
    return code;
  }
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Another owner cannot be given by an ordinary user; the file stays the user's.
    }
  } else {
    fchmod(fd, 0666 & ~currentUmask());
  }
  file.fd = fd;
  file.tempPath = pattern;
  return 0;
}

// Sends the buffered bytes of a file being written; false with errno set on failure.
bool flushBuffer(TextFile& file) {
  if (file.next == 0) return true;
  bool ok = writeAll(file.fd, file.buffer, file.next);
  file.next = 0;
  return ok;
}

// Removes the temporary file of a failed write and ends the program with 101.
[[noreturn]] void failWrite(TextFile& file, const char* what, int error) {
  std::string report = describe(what, file.hostPath, error);
  discardText(file);
  fatalEnd(DiskWriteError, report);
}

// Flushes, syncs and renames the temporary file over its target; 0 or errno.
int finishWrite(TextFile& file) {
  int error = 0;
  if (!flushBuffer(file)) error = errno;
  if (error == 0 && fsync(file.fd) != 0) error = errno;
  if (::close(file.fd) != 0 && error == 0) error = errno;
  file.fd = -1;
  if (error == 0 && rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(file.tempPath.c_str());
    file.tempPath.clear();
    return error;
  }
  file.tempPath.clear();
  std::string::size_type slash = file.hostPath.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : file.hostPath.substr(0, slash + 1);
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // makes the rename itself durable
    ::close(dirFd);
  }
  return 0;
}

// Fills the read buffer; false at the physical end. A read error ends the program with 100.
bool refill(TextFile& file) {
  for (;;) {
    ssize_t n = ::read(file.fd, file.buffer, sizeof file.buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      std::string report = describe("cannot read", file.hostPath, error);
      ::close(file.fd);
      file.fd = -1;
      fatalEnd(DiskReadError, report);
    }
    file.fill = static_cast<size_t>(n);
    file.next = 0;
    fnvAdd(file.hash, file.buffer, file.fill);
    file.bytesRead += file.fill;
    if (n == 0) file.physicalEnd = true;
    return n > 0;
  }
}

}  // namespace

TextFile::~TextFile() {
  if (fd >= 0 || !tempPath.empty()) discardText(*this);
}

std::string hostFileName(const std::string& sjisName) { return sjisToUtf8OrKeep(sjisName); }

bool fileCanBeOpened(const std::string& sjisName) {
  if (sjisName.empty()) return false;
  int fd = openForReading(hostFileName(sjisName));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool filePresent(const std::string& sjisName) {
  struct stat info;
  return !sjisName.empty() && ::lstat(hostFileName(sjisName).c_str(), &info) == 0;
}

void openTextRead(TextFile& file, const std::string& sjisName) {
  file.name = sjisName;
  file.hostPath = hostFileName(sjisName);
  file.tempPath.clear();
  file.writing = false;
  file.fill = file.next = 0;
  file.physicalEnd = false;
  file.bytesRead = 0;
  file.hash = FnvStart;
  file.fd = sjisName.empty() ? (errno = ENOENT, -1) : openForReading(file.hostPath);
  if (file.fd < 0) {
    int error = errno;
    fatalEnd(openErrorNumber(error, file.hostPath), describe("cannot open", file.hostPath, error));
  }
}

void openTextWrite(TextFile& file, const std::string& sjisName) {
  int code = tryOpenTextWrite(file, sjisName);
  if (code != 0) {
    fatalEnd(code, "sdb: cannot create a file beside " + file.hostPath + ": " + std::strerror(errno));
  }
}

int tryOpenTextWrite(TextFile& file, const std::string& sjisName) {
  file.name = sjisName;
  file.hostPath = followLinks(hostFileName(sjisName));
  file.writing = true;
  file.fill = file.next = 0;
  file.physicalEnd = false;
  file.bytesRead = 0;
  file.fd = -1;
  file.tempPath.clear();
  if (sjisName.empty()) {
    errno = ENOENT;
    return FileNotFound;
  }
  // A file the user may not write stays as it is, although a rename could replace it.
  if (access(file.hostPath.c_str(), F_OK) == 0 && access(file.hostPath.c_str(), W_OK) != 0) {
    errno = EACCES;
    return AccessDenied;
  }
  return createTemporary(file, file.hostPath);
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
    if (file.fd >= 0) ::close(file.fd);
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
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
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
  FileStamp stamp;
  if (!fileCanBeOpened(sjisName)) return stamp;
  TextFile file;
  openTextRead(file, sjisName);
  stamp = stampOfRest(file);
  closeText(file);
  return stamp;
}
