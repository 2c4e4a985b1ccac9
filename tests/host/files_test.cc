// Host text files against a real file system: buffered reading, safe replacement, the DOS
// error numbers, and what a failed or interrupted save leaves behind.
#include "host/files/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/base/encoding.h"
#include "host/base/end.h"
#include "support/files.h"
#include "support/other_user.h"

namespace fs = std::filesystem;

namespace {

// The exit code a call ends the program with, or -1 when it returns.
int endCode(const std::function<void()>& call) {
  // The end of the program arrives here as a thrown ProgramEnd, so a test can check its code and
  // carry on; an exception of another type passes through.
  try {
    call();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

// Asks for the end before each byte, so an empty file gives an empty string and an end mark is not
// handed out as text. A failed open leaves through ProgramEnd before the first read.
std::string readThrough(const std::string& name) {
  TextFile file;
  openTextRead(file, name);
  std::string bytes;
  while (!textAtEnd(file)) bytes.push_back(static_cast<char>(textReadByte(file)));
  closeText(file);
  return bytes;
}

// Goes the whole way of open, write and close. The second piece of 700 already crosses the
// buffer's end: 1400 bytes against 1024. Empty content makes no write at all, only the open and
// the close.
void save(const std::string& name, const std::string& bytes) {
  TextFile file;
  openTextWrite(file, name);
  // Several writes, so that the 1024-byte buffer is filled and flushed on the way.
  for (size_t at = 0; at < bytes.size(); at += 700) textWrite(file, bytes.substr(at, 700));
  closeText(file);
}

// Sorted because a directory iterator promises no order and the tests compare with fixed lists.
// Hidden names are listed too, so a leftover temporary shows up whatever it is called.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The running number makes each line different, so a lost, doubled or misplaced block shows in a
// comparison: lines('n', 2, 3) gives "nnn0\r\nnnn1\r\n".
std::string lines(char c, int count, int width) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(width, c) + std::to_string(i) + "\r\n";
  return out;
}

}  // namespace

TEST(TextFileReading, HandsOutEveryByteUpToTheEndMark) {
  // 3000 bytes fill two buffers of 1024 and part of a third. As 1024 is 39 * 26 + 10, each buffer
  // starts at another letter, and one handed out twice would not match.
  std::string big;
  for (int i = 0; i < 3000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  // The literal with 0x1A is split because "cd" would otherwise be read as further hex digits. The
  // explicit length 4 keeps a leading zero byte from ending the string.
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  } cases[] = {
      {"empty file", "", ""},
      {"short file", "ab\r\ncd", "ab\r\ncd"},
      {"several buffers", big, big},
      {"0x1A ends the text",
       std::string("ab\x1A"
                   "cd"),
       "ab"},
      {"0x1A first in the second buffer", big.substr(0, 1024) + "\x1A" + "tail", big.substr(0, 1024)},
      {"bytes 0 and 0xFF pass", std::string("\0\xff\x82\xa0", 4), std::string("\0\xff\x82\xa0", 4)},
  };
  ScratchDir dir("sdb-files-");
  for (const Case& c : cases) {
    writeFile(dir / "f.dat", c.content);
    EXPECT_EQ(readThrough(dir / "f.dat"), c.expected) << c.what;
  }
}

TEST(TextFileReading, OpensOnlyExistingReadableFiles) {
  ScratchDir dir("sdb-files-");
  writeFile(dir / "there.dat", "x");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(fileCanBeOpened(dir / "there.dat"));
  EXPECT_FALSE(fileCanBeOpened(""));
  EXPECT_FALSE(fileCanBeOpened(dir / "missing.dat"));
  EXPECT_FALSE(fileCanBeOpened(dir / "folder"));
  // Mode 0 does not stop the superuser from opening a file, so this check means something only for
  // other users.
  if (geteuid() != 0) {
    chmod((dir / "there.dat").c_str(), 0);
    EXPECT_FALSE(fileCanBeOpened(dir / "there.dat"));
  }
}

TEST(TextFileReading, ShiftJisNamesOpenTheirUtf8Files) {
  ScratchDir dir("sdb-files-");
  writeFile(dir / "\xe4\xba\x88\xe5\xae\x9a.dat", "yotei");  // 予定.dat in UTF-8 on disk
  // The second byte of the first character, 0x5C, is also the ASCII backslash: code that looked at
  // the name byte by byte for DOS separators would cut it in two.
  std::string sjisName = dir / "\x97\x5c\x92\xe8.dat";       // 予定.dat in Shift-JIS
  EXPECT_TRUE(fileCanBeOpened(sjisName));
  EXPECT_EQ(readThrough(sjisName), "yotei");
}

// The look at a file's start is read in pieces: a character cut where one piece ends, and one
// cut where the look ends (64 KiB, or the file's end), give what a check of those bytes at
// once gives.
TEST(TextFileReading, Utf8LookOverPiecesMatchesTheWholeStart) {
  constexpr size_t Examined = 64 * 1024;
  const std::string kanji = "\xe4\xba\x88";  // 予 in UTF-8
  const std::string sjis = "\x97\x5c";       // 予 in Shift-JIS
  struct Case {
    const char* what;
    std::string content;
  };
  std::vector<Case> cases;
  // The offsets put the three-byte character around possible piece ends: at 4094 two of its bytes
  // lie before the 4 KiB mark, at 4095 only one. At 65536 it starts just past the look, which then
  // holds nothing but 'a'.
  for (size_t at : {size_t{4 * 1024 - 2}, size_t{4 * 1024 - 1}, size_t{8 * 1024 - 2}, size_t{8 * 1024 - 1},
                    size_t{8 * 1024}, size_t{16 * 1024 - 1}, Examined - 2, Examined - 1, Examined}) {
    cases.push_back({"UTF-8 across a piece's end", std::string(at, 'a') + kanji + "b\r\n"});
    cases.push_back({"UTF-8 cut by the file's end", std::string(at, 'a') + kanji.substr(0, 2)});
    cases.push_back({"Shift-JIS after ASCII", std::string(at, 'a') + sjis + "\r\n"});
    // The stray byte sits at offset + 3, so for the offsets from 65534 on it falls outside the
    // look and must not change the answer.
    cases.push_back({"UTF-8, then a stray byte", kanji + std::string(at, 'a') + "\x81"});
  }
  cases.push_back({"ASCII beyond the look", std::string(Examined + 100, 'a')});
  // 65536 is 3 * 21845 + 1, so the look ends after the first byte of a character.
  cases.push_back({"UTF-8 throughout", [&] {
                     std::string text;
                     while (text.size() < Examined + 10) text += kanji;
                     return text;
                   }()});
  cases.push_back({"empty", ""});
  ScratchDir dir("sdb-files-");
  int utf8 = 0;
  for (const Case& c : cases) {
    writeFile(dir / "f.dat", c.content);
    // The second argument says that the content fills the look, so its last character may be cut
    // there and not by the file's end. A file of exactly 64 KiB counts as filling it.
    const bool expected = isUtf8BeyondAscii(c.content.substr(0, Examined), c.content.size() >= Examined);
    utf8 += expected ? 1 : 0;
    EXPECT_EQ(fileLooksLikeUtf8(dir / "f.dat"), expected) << c.what << " of " << c.content.size() << " bytes";
  }
  EXPECT_GT(utf8, 0);  // both answers are among the cases
  EXPECT_LT(utf8, static_cast<int>(cases.size()));
}

TEST(TextFileErrors, OpenFailuresGiveTheDosErrorNumbers) {
  ScratchDir dir("sdb-files-");
  writeFile(dir / "plain", "x");
  fs::create_directory(dir / "folder");
  // A missing last name gives FileNotFound; an earlier part that is missing, or is a plain file,
  // gives PathNotFound. The folder case matters because Linux lets a folder be opened for reading,
  // so the refusal does not come from a plain open.
  struct Case {
    std::string name;
    bool writing;
    int code;
  } cases[] = {
      {dir / "missing.dat", false, FileNotFound},      {dir / "nodir/missing.dat", false, PathNotFound},
      {dir / "plain/inside.dat", false, PathNotFound}, {dir / "folder", false, AccessDenied},
      {dir / "nodir/new.dat", true, PathNotFound},
  };
  for (const Case& c : cases) {
    TextFile file;
    int code = endCode([&] {
      if (c.writing)
        openTextWrite(file, c.name);
      else
        openTextRead(file, c.name);
    });
    EXPECT_EQ(code, c.code) << c.name;
  }
}

TEST(TextFileSaving, ReplacesTheContentAndKeepsPermissions) {
  ScratchDir dir("sdb-files-");
  std::string name = dir / "sked.dat";
  writeFile(name, "old\r\n");
  // 0640 differs from the 0644 a new file gets under the common umask, so a replacement that did
  // not take over the old mode would be noticed.
  chmod(name.c_str(), 0640);
  std::string content = lines('n', 200, 30);
  save(name, content);
  EXPECT_EQ(readFile(name), content);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(dir.dir), std::vector<std::string>{"sked.dat"});  // no temporary left
}

TEST(TextFileSaving, NewFileGetsTheUsualPermissions) {
  ScratchDir dir("sdb-files-");
  // The umask belongs to the whole process: it is set here to make the result predictable, 0666
  // without 022 being 0644, and put back right after the save.
  mode_t old = umask(022);
  save(dir / "new.dat", "a\r\n");
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir / "new.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(readFile(dir / "new.dat"), "a\r\n");
}

TEST(TextFileSaving, ReplacesTheTargetOfASymbolicLink) {
  ScratchDir dir("sdb-files-");
  fs::create_directory(dir / "real");
  writeFile(dir / "real/sked.dat", "old\r\n");
  // The link's target is relative to the link's own folder, not to the current directory. A save
  // that renamed its result onto the link's name would turn the link into a plain file and leave
  // the target old.
  fs::create_symlink("real/sked.dat", dir / "link.dat");
  save(dir / "link.dat", "new\r\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
  EXPECT_EQ(readFile(dir / "real/sked.dat"), "new\r\n");
  EXPECT_EQ(namesIn(dir.dir / "real"), std::vector<std::string>{"sked.dat"});
}

TEST(TextFileSaving, DiscardLeavesTheOldFile) {
  ScratchDir dir("sdb-files-");
  writeFile(dir / "sked.dat", "old\r\n");
  TextFile file;
  openTextWrite(file, dir / "sked.dat");
  // 5000 bytes are more than four buffers, so the discard has to deal with output already flushed,
  // not just with a buffer in memory.
  textWrite(file, std::string(5000, 'x'));
  discardText(file);
  EXPECT_EQ(readFile(dir / "sked.dat"), "old\r\n");
  EXPECT_EQ(namesIn(dir.dir), std::vector<std::string>{"sked.dat"});
}

TEST(FileStamps, TellWhetherAFileChangedSinceItWasRead) {
  ScratchDir dir("sdb-files-");
  std::string name = dir / "sked.dat";
  // A missing file is an ordinary answer here, a stamp with exists false, and does not end the
  // program.
  EXPECT_FALSE(fileStamp(name).exists);
  writeFile(name, lines('a', 100, 40));

  // The stamp of a file read only in part still covers the whole file.
  TextFile file;
  openTextRead(file, name);
  for (int i = 0; i < 10; ++i) textReadByte(file), textAtEnd(file);
  // Has to come before the close, as it reads on from the current position. Ten of 4390 bytes have
  // been consumed, yet the stamp must equal one taken over the whole file.
  FileStamp loaded = stampOfRest(file);
  closeText(file);
  EXPECT_TRUE(loaded.exists);
  EXPECT_EQ(loaded, fileStamp(name));

  std::string changed = readFile(name);
  changed[2000] = 'b';  // same size, one byte different
  writeFile(name, changed);
  EXPECT_NE(loaded, fileStamp(name));
  writeFile(name, changed + "x");
  EXPECT_NE(loaded, fileStamp(name));
}

// Saving where it cannot succeed ends with the documented number and keeps the old file.
TEST(TextFileFaults, SavingIntoAReadOnlyFolderKeepsTheOldFile) {
  ScratchDir dir("sdb-files-");
  std::string old = lines('o', 20, 20);
  // As root a folder's permissions stop nothing: a read-only tmpfs stands in for it.
  SmallDisk disk(dir / "ro", "256k");
  // In both branches the old file is written first, since nothing can be created once the folder
  // is read-only.
  if (disk.mounted) {
    writeFile(disk.dir / "sked.dat", old);
    ASSERT_TRUE(disk.remountReadOnly());
  } else if (geteuid() != 0) {
    writeFile(disk.dir / "sked.dat", old);
    chmod(disk.dir.c_str(), 0555);
  } else {
    GTEST_SKIP() << "running as root without a mountable tmpfs: a read-only folder cannot be made";
  }
  EXPECT_EQ(endCode([&] { save(disk.dir / "sked.dat", lines('n', 50, 20)); }), AccessDenied);
  EXPECT_EQ(readFile(disk.dir / "sked.dat"), old);
  EXPECT_EQ(namesIn(disk.dir), std::vector<std::string>{"sked.dat"});
  // Without write permission on the folder its entries could not be deleted afterwards.
  if (!disk.mounted) chmod(disk.dir.c_str(), 0755);
}

TEST(TextFileFaults, SavingOntoAFullDiskKeepsTheOldFile) {
  ScratchDir dir("sdb-files-");
  std::string old = lines('o', 20, 20);
  SmallDisk disk(dir / "full", "256k");
  if (!disk.mounted) GTEST_SKIP() << "a full disk needs a tmpfs mounted by root";
  writeFile(disk.dir / "sked.dat", old);
  std::ofstream filler(disk.dir / "filler", std::ios::binary);
  // Each block is flushed at once, so running out of space sets the stream's error state and the
  // next write ends the loop.
  std::string block(4096, 'f');
  while (filler.write(block.data(), block.size())) filler.flush();
  filler.close();
  // The new content is 528890 bytes, more than the 256 KiB of the whole disk, so it could not fit
  // even if some space were still free.
  EXPECT_EQ(endCode([&] { save(disk.dir / "sked.dat", lines('n', 20000, 20)); }), DiskWriteError);
  EXPECT_EQ(readFile(disk.dir / "sked.dat"), old);
  EXPECT_EQ(namesIn(disk.dir), (std::vector<std::string>{"filler", "sked.dat"}));
}

// Renaming over a file needs write permission on the folder only, so a save by replacement would
// succeed on a read-only file unless the file's own permission is respected.
TEST(TextFileFaults, AFileTheUserMayNotWriteIsNotReplaced) {
  if (rerunAsUnprivilegedUser()) return;  // the superuser may write every file
  ScratchDir dir("sdb-files-");
  writeFile(dir / "sked.dat", "old\r\n");
  chmod((dir / "sked.dat").c_str(), 0444);
  EXPECT_EQ(endCode([&] { save(dir / "sked.dat", "new\r\n"); }), AccessDenied);
  EXPECT_EQ(readFile(dir / "sked.dat"), "old\r\n");
  EXPECT_EQ(namesIn(dir.dir), std::vector<std::string>{"sked.dat"});
}

// A save killed at any moment leaves the old or the new file whole, never a mix.
TEST(TextFileFaults, KilledSaveLeavesOldOrNewFile) {
  ScratchDir dir("sdb-files-");
  std::string name = dir / "sked.dat";
  std::string oldContent = lines('o', 40000, 30);
  std::string newContent = lines('n', 50000, 25);
  // The fixed seed repeats the same delays on each run, though where the kill lands still depends
  // on scheduling.
  std::mt19937 random(12345);
  int oldSeen = 0, newSeen = 0;
  for (int round = 0; round < 30; ++round) {
    writeFile(name, oldContent);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      // The byte tells the parent that the child is running, so the delay is counted from just
      // before the save and not from the fork.
      if (write(ready[1], "s", 1) != 1) _exit(2);
      int code = endCode([&] { save(name, newContent); });
      // _exit skips destructors and exit handlers, so the child does not clean up the scratch
      // folder or report test results in the parent's place.
      _exit(code == -1 ? 0 : 1);
    }
    // With the parent's copy of the write end closed, the read below returns 0 instead of waiting
    // forever if the child dies before writing.
    close(ready[1]);
    char started;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    kill(child, SIGKILL);
    int status;
    // The file may be judged only once the child is gone. Until this call a finished child keeps
    // its process number, so the kill cannot hit another process; the status is not checked
    // because a completed save is a valid outcome too.
    waitpid(child, &status, 0);
    std::string now = readFile(name);
    if (now == oldContent)
      ++oldSeen;
    else if (now == newContent)
      ++newSeen;
    else
      ADD_FAILURE() << "round " << round << ": the file holds neither version (" << now.size() << " bytes)";
    for (const std::string& entry : namesIn(dir.dir)) {
      if (entry != "sked.dat") fs::remove(dir.dir / entry);  // what a killed save leaves aside
    }
  }
  // Only the sum is checked: how many rounds end with the old or the new file depends on the
  // machine's speed.
  EXPECT_EQ(oldSeen + newSeen, 30);
}
