// The separate read-and-split program that whole runs are measured against: it reads the file
// named by its argument in 1 MiB blocks and counts its lines with memchr, and nothing more, so
// that its time is what starting a small program and reading the file cost.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  static char block[1 << 20];
  long lines = 0;
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    const char* p = block;
    const char* end = block + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  ::close(fd);
  return lines > 0 ? 0 : 1;
}
