// Creating a file that must not exist yet: O_CREAT with O_EXCL, so the check and the
// creation are one step, and O_NOFOLLOW, so a dangling link is not followed either.
#include "host/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/end.h"
#include "host/files.h"

namespace {

// The DOS error number that stands for a failed create or write.
int dosErrorOf(int error) {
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

// Writes all bytes to fd; 0 or the errno of the failure.
int writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

NewFileOutcome createNewFile(const std::string& sjisName, const std::string& bytes, std::string& whyNot,
                             int& errorNumber) {
  const std::string path = hostFileName(sjisName);
  errorNumber = 0;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    whyNot = std::strerror(error);
    errorNumber = dosErrorOf(error);
    return error == EEXIST ? NewFileOutcome::AlreadyThere : NewFileOutcome::Failed;
  }
  int error = writeAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return NewFileOutcome::Created;
  ::unlink(path.c_str());
  whyNot = std::strerror(error);
  errorNumber = dosErrorOf(error);
  return NewFileOutcome::Failed;
}
