// The real disk wrapper: each call reaches the kernel. The fake disk stands in for it in the
// save tests, so a wrapper that returned success without making its call would pass them all;
// here every call that takes a file descriptor must see that a closed one is bad, and a file
// written, synced and read back through the wrapper holds its bytes.
#include "host/files/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/real_binary.h"

TEST(RealDisk, EveryCallOnAClosedDescriptorFailsAsTheKernelSays) {
  Disk& real = realDisk();
  ScratchDir scratch("sdb-disk-");
  int fd = real.open((scratch.dir / "f").string(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(real.close(fd), 0);
  char byte = 'x';
  struct stat info;
  struct Case {
    const char* call;
    std::function<long()> run;
  } cases[] = {
      {"fsync", [&] { return long{real.fsync(fd)}; }},
      {"read", [&] { return long{real.read(fd, &byte, 1)}; }},
      {"write", [&] { return long{real.write(fd, &byte, 1)}; }},
      {"fstat", [&] { return long{real.fstat(fd, info)}; }},
      {"fchmod", [&] { return long{real.fchmod(fd, 0600)}; }},
      {"fchown", [&] { return long{real.fchown(fd, geteuid(), getegid())}; }},
      {"flock", [&] { return long{real.flock(fd, LOCK_EX | LOCK_NB)}; }},
      {"close", [&] { return long{real.close(fd)}; }},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.run(), -1) << c.call;
    EXPECT_EQ(errno, EBADF) << c.call;
  }
}

TEST(RealDisk, AFileWrittenAndSyncedThroughItReadsBack) {
  Disk& real = realDisk();
  ScratchDir scratch("sdb-disk-");
  const std::string path = (scratch.dir / "f").string();
  int fd = real.open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(real.write(fd, "abc", 3), 3);
  EXPECT_EQ(real.fsync(fd), 0);
  EXPECT_EQ(real.close(fd), 0);
  int folder = real.open(scratch.dir.string(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(real.fsync(folder), 0);
  EXPECT_EQ(real.close(folder), 0);
  EXPECT_EQ(readFile(path), "abc");
  struct stat info;
  EXPECT_EQ(real.stat(path, info), 0);
  EXPECT_EQ(info.st_size, 3);
}
