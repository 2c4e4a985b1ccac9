// The safety net around saving, on real files: recovery files that never follow a link nor
// replace a file and are never wider than the slot file, start-up notices, a failed save that
// still saves the other slots, files that are not regular, stale temporaries, and the exit
// code of a run that loaded a file only in part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_set_run.h"
#include "host/base/end.h"
#include "host/files/files.h"
#include "host/terminal/notices.h"
#include "shell/program.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/forwarding_disk.h"
#include "support/lock_holder.h"
#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

// Old is already in the form the writer gives, so a save puts it back byte for byte and the tests
// can expect exactly Old + Added. The added line comes last although its date is earlier, because
// addEntry links at the end of masterList and saving keeps that order.
const std::string Old = "1992/01/23 kept\r\n";
const std::string Added = "1992/01/22 ! added\r\n";

// What a run left: its result and the start-up notices.
struct SafetyRun {
  SessionResult result;
  std::string notices;
};

// Loads the slots (names relative to dir, or absolute), runs edit, then saves; the start-up
// notices are collected as the program says them before the screen opens.
SafetyRun runIn(const fs::path& dir, const SlotNames& names, const std::function<void()>& edit,
                const std::map<std::string, std::optional<std::string>>& environment = {}) {
  // The same steps as runFileSet, but in a folder the caller prepares and can look at afterwards,
  // and with the notices announced before loading.
  SafetyRun run;
  SessionSpec setup;
  setup.directory = dir.string();
  setup.environment = environment;
  captureStartNotices(&run.notices);
  run.result = runSession(setup, [&] {
    resetShellState();
    resetDataState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    newRecordDate = baseDate;
    for (size_t i = 0; i < names.size(); ++i) {
      // Index 0 is slot 0, so {"", "a.dat"} leaves that slot unused and puts a.dat in slot 1. The
      // empty check must come first, as names[i][0] looks at the first character.
      if (!names[i].empty()) fileSlots[i].name = names[i][0] == '/' ? names[i] : (dir / names[i]).string();
    }
    // Announced before the edit and the save, so the notices tell only of files that were there at
    // the start, not of a recovery file this run writes.
    announceSlotFiles();
    loadAllSlots();
    if (edit) edit();
    saveChangedSlots();
  });
  // The capture points into the local run, so it is ended before the function returns.
  captureStartNotices(nullptr);
  releaseFilesInUse();
  return run;
}

// An entry added to slot 1, as the table does.
void addToSlotOne() {
  // The slot is set first: the new record takes its slot from currentSlot, and addEntry marks that
  // record's slot as modified.
  currentSlot = 1;
  addEntry("added");
}

// Someone else rewrites a.dat while the run has it loaded: the run's version must go beside.
void addAndChangeOnDisk(const fs::path& dir) {
  // Runs as the edit step, so the file has been loaded and the save has yet to come. The 14 bytes
  // written here differ from the 17 of Old in size as well as content.
  addToSlotOne();
  writeFile(dir / "a.dat", "someone else\r\n");
}

// Uses lstat, so a link is reported as itself and not as its target. A missing file gives 0, which
// matches none of the modes expected here.
mode_t modeOf(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Creates a symbolic link as another user (nobody) when running as root, else as this user.
bool symlinkAsOtherUser(const fs::path& target, const fs::path& link) {
  if (geteuid() != 0) return symlink(target.c_str(), link.c_str()) == 0;
  // Giving up root cannot be undone, so a child does it and the test process keeps its rights for
  // the rest of the tests.
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after setuid the child may no longer change it. Leaving by _exit
    // keeps the child from running the test program's exit handlers or flushing its copied output
    // buffers.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    _exit(symlink(target.c_str(), link.c_str()) == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal counts as a failure too, not only one with a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RecoveryFiles, APlantedLinkIsNeitherFollowedNorReplaced) {
  // A shared sticky folder, as /tmp is: another user plants a.dat.save as a link to a file of ours.
  ScratchDir shared("sdb-planted-");
  ScratchDir mine("sdb-mine-");
  // This is mode 01777: everybody may create names here, which the other user needs to place the
  // link, but only an owner may remove or rename them.
  fs::permissions(shared.dir, fs::perms::all | fs::perms::sticky_bit);
  writeFile(mine.dir / "victim", "precious\r\n");
  writeFile(shared.dir / "a.dat", Old);
  ASSERT_TRUE(symlinkAsOtherUser(mine.dir / "victim", shared.dir / "a.dat.save"));

  // The two ways to a recovery file: a save that finds the file changed, which is no error and
  // exits with 0, and an abandoned session, which exits with 1.
  struct Case {
    const char* what;
    std::function<void()> edit;
    int exitCode;
  };
  const fs::path dir = shared.dir;
  for (const Case& c :
       {Case{"a change on disk", [&] { addAndChangeOnDisk(dir); }, 0}, Case{"an abandoned session",
                                                                            [] {
                                                                              addToSlotOne();
                                                                              abandonSession("test");
                                                                            },
                                                                            1}}) {
    SCOPED_TRACE(c.what);
    // The first case leaves "someone else" in a.dat, so each case starts again from Old.
    writeFile(dir / "a.dat", Old);
    SafetyRun run = runIn(dir, {"", "a.dat"}, c.edit);
    EXPECT_EQ(run.result.exitCode, c.exitCode) << run.result.messages;
    EXPECT_EQ(readFile(mine.dir / "victim"), "precious\r\n");
    EXPECT_TRUE(fs::is_symlink(dir / "a.dat.save"));
    // The link occupies a.dat.save, so the recovery must take the next name, with the whole file
    // and the new entry in it.
    EXPECT_EQ(readFile(dir / "a.dat.save.1"), Old + Added);
    EXPECT_NE(run.result.messages.find(dir.string() + "/a.dat.save.1"), std::string::npos)
        << run.result.messages;
    // Frees the name again; otherwise the second case would find it taken and go on to
    // a.dat.save.2.
    fs::remove(dir / "a.dat.save.1");
  }
}

TEST(RecoveryFiles, ASecondRecoveryTakesTheNextFreeNameAndTheStartSaysWhatIsThere) {
  ScratchDir scratch("sdb-second-");
  const fs::path dir = scratch.dir;
  writeFile(dir / "a.dat", Old);
  writeFile(dir / "a.dat.save", "first run\r\n");
  writeFile(dir / "a.dat.save.1", "second run\r\n");
  // Shares the beginning a.dat.save but has no number after it, so it must not be announced as a
  // recovery file.
  writeFile(dir / "a.dat.saved", "not a recovery file\r\n");
  SafetyRun run = runIn(dir, {"", "a.dat"}, [&] { addAndChangeOnDisk(dir); });
  ASSERT_EQ(run.result.exitCode, 0) << run.result.messages;
  EXPECT_EQ(readFile(dir / "a.dat.save"), "first run\r\n");
  EXPECT_EQ(readFile(dir / "a.dat.save.1"), "second run\r\n");
  EXPECT_EQ(readFile(dir / "a.dat.save.2"), Old + Added);
  EXPECT_NE(run.result.messages.find(dir.string() + "/a.dat.save.2"), std::string::npos)
      << run.result.messages;
  // Compared as a whole: the two older recovery files in order, neither a.dat.saved nor the
  // a.dat.save.2 that this run writes later.
  EXPECT_EQ(run.notices, "sdb: a recovery file of " + dir.string() + "/a.dat is there: " + dir.string() +
                             "/a.dat.save\n" + "sdb: a recovery file of " + dir.string() +
                             "/a.dat is there: " + dir.string() + "/a.dat.save.1\n");
}

TEST(RecoveryFiles, GoBesideTheFileALinkLeadsTo) {
  ScratchDir scratch("sdb-linked-");
  const fs::path dir = scratch.dir;
  fs::create_directories(dir / "real");
  writeFile(dir / "real" / "a.dat", Old);
  // The relative target is resolved from the link's own folder, so it leads to real/a.dat.
  fs::create_symlink("real/a.dat", dir / "link.dat");
  SafetyRun run = runIn(dir, {"", "link.dat"}, [&] {
    addToSlotOne();
    abandonSession("test");
  });
  EXPECT_EQ(run.result.exitCode, 1);
  EXPECT_EQ(readFile(dir / "real" / "a.dat.save"), Old + Added) << run.result.messages;
  EXPECT_FALSE(fs::exists(dir / "link.dat.save"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
}

TEST(RecoveryFiles, AreNeverWiderThanTheSlotFile) {
  // Private, readable by the group, and readable by others. None has a write bit for group or
  // others, so the mask 022 below changes nothing: 0640 & ~022 is 0640. The trace shows the modes
  // in decimal, 0640 as 416.
  for (mode_t mode : {0600, 0640, 0604}) {
    SCOPED_TRACE(mode);
    ScratchDir scratch("sdb-mode-");
    const fs::path dir = scratch.dir;
    writeFile(dir / "a.dat", Old);
    chmod((dir / "a.dat").c_str(), mode);
    SafetyRun run = runIn(dir, {"", "a.dat"}, [&] {
      addToSlotOne();
      chmod((dir / "a.dat").c_str(), mode);
      abandonSession("test");
    });
    ASSERT_EQ(readFile(dir / "a.dat.save"), Old + Added) << run.result.messages;
    EXPECT_EQ(modeOf(dir / "a.dat.save"), mode & ~022u);
  }
}

TEST(FailedSave, TheOtherSlotsAreSavedAndTheFailedOneIsRecoveredElsewhere) {
  std::string big;
  // The 300 lines come to 8590 bytes: one copy is below 12 KiB, while the old file and a full new
  // one side by side, 17180 bytes, are above it.
  for (int i = 0; i < 300; ++i) big += "1992/01/23 entry number " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    bool readOnly;
    int exitCode;
  };
  for (const Case& c :
       {Case{"a full disk", false, DiskWriteError}, Case{"a read-only folder", true, AccessDenied}}) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("sdb-failed-");
    const fs::path dir = scratch.dir;
    fs::create_directories(dir / "home");
    // Declared after scratch and so destroyed before it: the mount is gone before the folder
    // around it is given up.
    SmallDisk small(dir / "small", "12k");
    if (!small.mounted) GTEST_SKIP() << "a full or read-only folder needs a tmpfs mounted by root";
    writeFile(dir / "small" / "a.dat", big);
    writeFile(dir / "b.dat", Old);
    writeFile(dir / "c.dat", Old);
    SafetyRun run = runIn(dir, {"", "small/a.dat", "b.dat", "c.dat"},
                          [&] {
                            // The slot that fails is the first one, so b.dat and c.dat show that
                            // saving goes on after a failure.
                            for (int slot : {1, 2, 3}) {
                              currentSlot = static_cast<int16_t>(slot);
                              addEntry("added");
                            }
                            if (c.readOnly) {
                              // Only possible now, after the file was written and loaded. A failed
                              // ASSERT here leaves just this lambda; the save still runs.
                              ASSERT_TRUE(small.remountReadOnly());
                            }
                          },
                          {{"HOME", (dir / "home").string()}});
    EXPECT_EQ(run.result.exitCode, c.exitCode) << run.result.messages;
    EXPECT_EQ(readFile(dir / "small" / "a.dat"), big);
    EXPECT_EQ(readFile(dir / "b.dat"), Old + Added);
    EXPECT_EQ(readFile(dir / "c.dat"), Old + Added);
    EXPECT_EQ(readFile(dir / "home" / "a.dat.save"), big + Added);
    EXPECT_NE(run.result.messages.find("cannot save " + dir.string() + "/small/a.dat"), std::string::npos)
        << run.result.messages;
    EXPECT_NE(run.result.messages.find(dir.string() + "/home/a.dat.save"), std::string::npos)
        << run.result.messages;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "small")) left.push_back(entry.path().filename());
    // The slot file alone is left: a failed save also takes away its temporary.
    EXPECT_EQ(left, std::vector<std::string>{"a.dat"});
  }
}

TEST(FailedSave, ALongNameStillFitsItsTemporaryAndRecoveryNames) {
  ScratchDir scratch("sdb-long-");
  const fs::path dir = scratch.dir;
  const std::string name = std::string(250, 'n') + ".dat";  // 254 bytes: the longest name there is
  writeFile(dir / name, Old);
  // A temporary named like .a.dat.tmp-Ab12Cd adds 12 bytes to the file's name, here 266 in all and
  // over the usual limit of 255, so the save has to shorten it.
  SafetyRun saved = runIn(dir, {"", name}, addToSlotOne);
  EXPECT_EQ(saved.result.exitCode, 0) << saved.result.messages;
  EXPECT_EQ(readFile(dir / name), Old + Added);

  SafetyRun recovered = runIn(dir, {"", name}, [&] {
    addToSlotOne();
    abandonSession("test");
  });
  // Adding .save to the full name would give 259 bytes, so the recovery name drops .dat: 250 + 5
  // is exactly 255. Added stands twice because this run loaded what the first one saved.
  EXPECT_EQ(readFile(dir / (std::string(250, 'n') + ".save")), Old + Added + Added)
      << recovered.result.messages;
}

TEST(NotRegularFiles, AreNeitherReadNorWrittenAndTheEditsGoBeside) {
  ScratchDir scratch("sdb-device-");
  const fs::path dir = scratch.dir;
  // Each of these would trap a plain read: /dev/zero never ends, and opening a fifo for reading
  // waits for a writer.
  fs::create_symlink("/dev/zero", dir / "zero.dat");
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  fs::create_directories(dir / "dir.dat");
  for (const char* name : {"zero.dat", "fifo.dat", "dir.dat"}) {
    SCOPED_TRACE(name);
    SafetyRun run = runIn(dir, {"", name}, addToSlotOne);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.messages;
    EXPECT_EQ(run.notices,
              "sdb: " + (dir / name).string() + " is not a regular file; it is neither read nor written\n");
    // Nothing was loaded, so the recovery file holds the new entry alone. For zero.dat it lies
    // beside the link, not beside the device as it would for a link to a regular file.
    EXPECT_EQ(readFile(dir / (std::string(name) + ".save")), Added);
    EXPECT_NE(run.result.messages.find((dir / name).string() + " could not be read"), std::string::npos)
        << run.result.messages;
    fs::remove(dir / (std::string(name) + ".save"));
  }
  EXPECT_FALSE(fs::exists("/dev/zero.save"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.dat"));
  EXPECT_TRUE(fs::is_directory(dir / "dir.dat"));
}

TEST(NotRegularFiles, AConfigurationThatIsNotARegularFileIsRefusedByName) {
  ScratchDir scratch("sdb-env-");
  const fs::path dir = scratch.dir;
  fs::create_directories(dir / "zero");
  fs::create_symlink("/dev/zero", dir / "zero" / "SDB.ENV");
  fs::create_directories(dir / "fifo");
  ASSERT_EQ(mkfifo((dir / "fifo" / "SDB.ENV").c_str(), 0600), 0);
  // Here SDB.ENV is itself a directory.
  fs::create_directories(dir / "dir" / "SDB.ENV");
  for (const char* folder : {"zero", "fifo", "dir"}) {
    SCOPED_TRACE(folder);
    SessionSpec setup;
    setup.environment["SDB"] = (dir / folder).string();
    // The whole program runs here, since runIn names its slots directly and reads no
    // configuration.
    SessionResult run = runSession(setup, programMain);
    EXPECT_EQ(run.exitCode, AccessDenied);
    EXPECT_EQ(run.messages,
              "sdb: " + (dir / folder / "SDB.ENV").string() + " is not a regular file; it is not read\n");
  }
}

TEST(StaleTemporaries, AreRemovedByTheNextSaveOfTheirFile) {
  ScratchDir scratch("sdb-stale-");
  const fs::path dir = scratch.dir;
  writeFile(dir / "a.dat", Old);
  // The name form that is removed: a dot, the file's name, .tmp- and six characters. The next two
  // differ in one point each, another file's name and seven characters, and must stay.
  writeFile(dir / ".a.dat.tmp-Ab12Cd", "half a save");
  writeFile(dir / ".b.dat.tmp-Ab12Cd", "another file's");
  writeFile(dir / ".a.dat.tmp-longer1", "not a temporary name");
  SafetyRun run = runIn(dir, {"", "a.dat"}, addToSlotOne);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.messages;
  EXPECT_EQ(readFile(dir / "a.dat"), Old + Added);
  EXPECT_FALSE(fs::exists(dir / ".a.dat.tmp-Ab12Cd"));
  EXPECT_TRUE(fs::exists(dir / ".b.dat.tmp-Ab12Cd"));
  EXPECT_TRUE(fs::exists(dir / ".a.dat.tmp-longer1"));
  EXPECT_NE(run.result.messages.find("removed " + dir.string() + "/.a.dat.tmp-Ab12Cd"), std::string::npos)
      << run.result.messages;
}

TEST(BytesAfterTheEndMark, KeepTheFileAsItIsAndTheEditsGoToARecoveryFile) {
  struct Case {
    const char* what;
    std::string after;  // the bytes behind the 0x1A that ends the entries
    bool kept;
  };
  // Bytes after the mark are given up only when they hold no content: none at all, line ends, or
  // one more mark as the very last byte. A mark followed by a line end already counts as content,
  // and the file is kept.
  for (const Case& c :
       {Case{"text", "1992/01/24 hidden\r\n", true}, Case{"a lone final mark", "\x1a", false},
        Case{"line ends", "\r\n\r\n", false}, Case{"a mark that is not the last byte", "\x1a\r\n", true},
        Case{"nothing", "", false}}) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("sdb-after-");
    const fs::path dir = scratch.dir;
    const std::string content = Old + "\x1a" + c.after;
    writeFile(dir / "a.dat", content);
    SafetyRun run = runIn(dir, {"", "a.dat"}, addToSlotOne);
    // Asked for directly, because this code is added by the program's normal exit, which runIn
    // does not go through.
    const int exitCode = fileSetExitCode();
    if (c.kept) {
      EXPECT_EQ(readFile(dir / "a.dat"), content);
      EXPECT_EQ(readFile(dir / "a.dat.save"), Old + Added);
      EXPECT_NE(run.result.messages.find(dir.string() + "/a.dat holds bytes after its end mark"),
                std::string::npos)
          << run.result.messages;
      EXPECT_EQ(exitCode, PartlyLoadedExit);
    } else {
      // The end mark itself is not written back.
      EXPECT_EQ(readFile(dir / "a.dat"), Old + Added);
      EXPECT_FALSE(fs::exists(dir / "a.dat.save"));
      EXPECT_EQ(exitCode, 0);
    }
  }
}

// The disk of a run during whose load another process appends a line to the file, right after
// the read that found the file's end: the moment between the last line loaded and the stamp.
struct AppendAfterTheLastRead : ForwardingDisk {
  std::string path;  // the file appended to
  std::string line;  // what the other process appends
  int loading = -1;  // the descriptor the loader reads
  bool appended = false;
  int open(const std::string& name, int flags, mode_t mode) override {
    int fd = ForwardingDisk::open(name, flags, mode);
    if (name == path && (flags & O_ACCMODE) == O_RDONLY) loading = fd;
    return fd;
  }
  ssize_t read(int fd, void* bytes, size_t count) override {
    ssize_t n = ForwardingDisk::read(fd, bytes, count);
    if (n == 0 && fd == loading && !appended) {
      appended = true;
      shell("printf %s " + shellQuoted(line) + " >> " + shellQuoted(path));
    }
    return n;
  }
};

TEST(AppendedLines, ALineAppendedAsTheLoadEndsIsKeptAndTheEditsGoBeside) {
  ScratchDir scratch("sdb-append-");
  const fs::path dir = scratch.dir;
  const std::string Appended = "1992/01/25 appended by another program\r\n";
  writeFile(dir / "a.dat", Old);
  AppendAfterTheLastRead disk;
  disk.path = (dir / "a.dat").string();
  disk.line = Appended;
  int exitCode = -1;
  SafetyRun run;
  {
    DiskInPlace inPlace(disk);
    run = runIn(dir, {"", "a.dat"}, addToSlotOne);
    exitCode = fileSetExitCode();
  }
  ASSERT_TRUE(disk.appended) << "the load never found the file's end";
  EXPECT_EQ(readFile(dir / "a.dat"), Old + Appended) << run.result.messages;
  EXPECT_EQ(readFile(dir / "a.dat.save"), Old + Added);
  EXPECT_NE(run.result.messages.find("a.dat was changed by someone else"), std::string::npos)
      << run.result.messages;
  EXPECT_EQ(exitCode, PartlyLoadedExit);
}

TEST(PartialLoad, EndsTheRunWithItsOwnCodeAfterTheNormalExit) {
  std::string big;
  // Outside the date window, so that the table shown needs no memory of its own.
  for (int i = 0; i < 20000; ++i) big += "1990/01/01 entry number " + std::to_string(i) + "\r\n";
  const std::string Esc = "\x1b";
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited);
    SessionSpec setup;
    setup.files["SDB.ENV"] = "big.dat\r\n*\r\n";
    setup.files["big.dat"] = big;
    setup.keys = (edited ? std::string("\x0e") + "abc\r" : std::string()) + Esc + Esc;
    setup.heapBudget = 400000;
    SessionResult run = runSession(setup, programMain);
    EXPECT_EQ(run.exitCode, PartlyLoadedExit) << run.messages;
    EXPECT_FALSE(run.keysRanOut);
    EXPECT_EQ(run.file("big.dat"), big);
    EXPECT_NE(run.messages.find("big.dat was "), std::string::npos) << run.messages;
    // The part loaded, with what the keys did to it, is beside the file, and the exit says where.
    const std::string beside = run.file("big.dat.save");
    EXPECT_EQ(run.hasFile("big.dat.save"), edited);
    if (edited) {
      EXPECT_LT(beside.size(), big.size());
      EXPECT_EQ(big.compare(0, beside.size(), beside), 0) << "not the part of the file that was loaded";
      EXPECT_NE(run.messages.find("written to " + run.directory + "/big.dat.save"), std::string::npos)
          << run.messages;
    }
  }
}

TEST(PartialLoad, AnEditIsInTheRecoveryFileNamedAtANormalQuit) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "0000/00/25 entry number " + std::to_string(i) + "\r\n";
  size_t loaded = 0;
  SessionResult run = runFileSet(
      {{"big.dat", big}}, {"", "big.dat"},
      [&] {
        for (MasterNode* node = masterList.first; node != nullptr; node = node->next) ++loaded;
        currentSlot = 1;
        addEntry("typed while part of the file was loaded");
      },
      60000);
  ASSERT_GT(loaded, 0u);
  ASSERT_LT(loaded, 3000u);
  EXPECT_EQ(run.file("big.dat"), big);
  std::string part;
  for (size_t i = 0; i < loaded; ++i) part += "0000/00/25 entry number " + std::to_string(i) + "\r\n";
  EXPECT_EQ(run.file("big.dat.save"), part + "1992/01/22 ! typed while part of the file was loaded\r\n");
  EXPECT_NE(run.messages.find("written to " + run.directory + "/big.dat.save"), std::string::npos)
      << run.messages;
  EXPECT_EQ(fileSetExitCode(), PartlyLoadedExit);
}

TEST(SaveLockWait, ALockHeldPastTheBoundPutsTheEditsBesideAndSaysSo) {
  ScratchDir scratch("sdb-lockwait-");
  const fs::path dir = scratch.dir;
  writeFile(dir / "a.dat", Old);
  ShortLockWait wait(50, 1000);
  // Longer than the bound; ended when the test ends.
  LockHolder other(dir.string(), 8000);
  ASSERT_TRUE(other.holding);
  SafetyRun run = runIn(dir, {"", "a.dat"}, addToSlotOne);
  EXPECT_EQ(readFile(dir / "a.dat"), Old);
  EXPECT_EQ(readFile(dir / "a.dat.save"), Old + Added);
  EXPECT_NE(run.result.messages.find("a.dat was not saved: another program held the save lock of its folder"),
            std::string::npos)
      << run.result.messages;
  EXPECT_NE(run.result.messages.find("written to " + dir.string() + "/a.dat.save"), std::string::npos)
      << run.result.messages;
  EXPECT_EQ(fileSetExitCode(), PartlyLoadedExit);
  // What the save waited for was on the screen while it waited.
  EXPECT_NE(run.result.console.find("Waiting for another program's save in /"), std::string::npos);
}

TEST(SaveLockWait, ALockLetGoWithinTheBoundIsWaitedFor) {
  ScratchDir scratch("sdb-lockwait-");
  const fs::path dir = scratch.dir;
  writeFile(dir / "a.dat", Old);
  ShortLockWait wait(50, 20000);
  LockHolder other(dir.string(), 300);
  ASSERT_TRUE(other.holding);
  SafetyRun run = runIn(dir, {"", "a.dat"}, addToSlotOne);
  EXPECT_EQ(readFile(dir / "a.dat"), Old + Added) << run.result.messages;
  EXPECT_FALSE(fs::exists(dir / "a.dat.save"));
  EXPECT_EQ(fileSetExitCode(), 0);
}

// Runs of the real binary as other users (setpriv), for what a save does to owners, groups and
// folders that are not the user's. Only root can set up files of several owners.
struct OtherUsers : testing::Test {
  ScratchDir scratch{"sdb-owners-"};
  fs::path work;  // the folder of the schedule, SDB.ENV and the run's output
  fs::path home;  // a home folder of the user

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of other owners can only be made by root";
    fs::permissions(scratch.dir, fs::perms(0755));
    fs::copy_file(DatedBinary, scratch.dir / "sdb");
    work = scratch.dir / "work";
    home = scratch.dir / "home";
    fs::create_directory(work);
    fs::create_directory(home);
    writeFile(work / "SDB.ENV", "a.dat\r\n*\r\n");
    fs::permissions(work / "SDB.ENV", fs::perms(0644));
  }

  // Makes work/a.dat with one entry, of this owner, group and mode.
  void makeSchedule(uid_t owner, gid_t group, mode_t mode) {
    writeFile(work / "a.dat", Old);
    ASSERT_EQ(chown((work / "a.dat").c_str(), owner, group), 0);
    ASSERT_EQ(chmod((work / "a.dat").c_str(), mode), 0);
  }

  // Runs sdb in work as uid with primary group gid and the groups given (a comma list), keys
  // on a pipe, HOME as given, SDB unset and the umask 022; the exit code.
  int runAs(uid_t uid, gid_t gid, const std::string& groups, const std::string& keys,
            const fs::path& homeDir) {
    std::string command = "cd " + shellQuoted(work.string()) + " && umask 022 && printf " +
                          shellQuoted(keys) + " | timeout 20 setpriv --reuid=" + std::to_string(uid) +
                          " --regid=" + std::to_string(gid) + " --groups=" + groups +
                          " env -u SDB HOME=" + shellQuoted(homeDir.string()) + " " + AtFixedDate +
                          shellQuoted((scratch.dir / "sdb").string()) + " >out.txt 2>err.txt; echo $?";
    return std::atoi(shell(command).c_str());
  }
  std::string err() const { return readFile(work / "err.txt"); }

  static struct stat statOf(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
  }
};

// Seven tabs lead to the text cell of the first entry; typing puts "new " in front of its
// text, Return ends the edit, and two escapes save and quit.
const std::string EditAndQuit = "\\t\\t\\t\\t\\t\\t\\tnew \\r\\033\\033";
// The same edit, then the end of the keys: the session is abandoned.
const std::string EditAndEndTheKeys = "\\t\\t\\t\\t\\t\\t\\tnew \\r";
const std::string Edited = "1992/01/23 new kept\r\n";

TEST_F(OtherUsers, ASaveKeepsTheOwnerAndGroupOfTheFile) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* groups;  // the user's groups; the user is 1002, primary group 3001
    bool inPlace;        // a new file cannot have the owner and group: written in place
  };
  for (const Case& c : {Case{"another owner, a group of the user's", 1001, 2001, 0660, "3001,2001", true},
                        Case{"the user's file, a group the user is not in", 1002, 2001, 0640, "3001", true},
                        Case{"the user's file and primary group", 1002, 3001, 0640, "3001", false}}) {
    SCOPED_TRACE(c.what);
    fs::permissions(work, fs::perms(0777));
    makeSchedule(c.owner, c.group, c.mode);
    EXPECT_EQ(runAs(1002, 3001, c.groups, EditAndQuit, home), 0) << err();
    EXPECT_EQ(readFile(work / "a.dat"), Edited) << err();
    struct stat st = statOf(work / "a.dat");
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_FALSE(fs::exists(work / "a.dat.save"));
    EXPECT_EQ(err().find("written in place, to keep its owner and group") != std::string::npos, c.inPlace)
        << err();
    for (const auto& entry : fs::directory_iterator(work)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(OtherUsers, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
  const fs::path closedHome = scratch.dir / "closed-home";
  fs::create_directory(closedHome);
  ASSERT_EQ(chown(home.c_str(), 1002, 3001), 0);
  for (bool homeWritable : {true, false}) {
    SCOPED_TRACE(homeWritable ? "a recovery copy in $HOME first" : "no place for a recovery copy");
    // The folder is root's and open to the user for reading only; the file is the user's.
    fs::permissions(work, fs::perms(0755));
    makeSchedule(1002, 3001, 0644);
    EXPECT_EQ(runAs(1002, 3001, "3001", EditAndQuit, homeWritable ? home : closedHome), 0) << err();
    EXPECT_EQ(readFile(work / "a.dat"), Edited) << err();
    EXPECT_NE(err().find("a.dat was written in place, its folder takes no new file"), std::string::npos)
        << err();
    EXPECT_EQ(err().find("no recovery copy could be written") == std::string::npos, homeWritable) << err();
    // The copy made first is gone once the file is written.
    EXPECT_TRUE(fs::is_empty(home));
  }
}

TEST_F(OtherUsers, ARecoveryFileIsReadableByNoGroupThatCannotReadTheFile) {
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* groups;  // the user's groups; the user is 1002, primary group 3001
    gid_t recoveryGroup;
    mode_t recoveryMode;  // the umask takes the group's write away
  };
  for (const Case& c :
       {Case{"the file's group is one of the user's", 1001, 2001, 0660, "3001,2001", 2001, 0640},
        Case{"the file's group is not the user's", 1002, 2001, 0640, "3001", 3001, 0600}}) {
    SCOPED_TRACE(c.what);
    fs::permissions(work, fs::perms(0777));
    fs::remove(work / "a.dat.save");
    makeSchedule(c.owner, c.group, c.mode);
    EXPECT_EQ(runAs(1002, 3001, c.groups, EditAndEndTheKeys, home), 1) << err();
    EXPECT_EQ(readFile(work / "a.dat"), Old);
    EXPECT_EQ(readFile(work / "a.dat.save"), Edited) << err();
    struct stat st = statOf(work / "a.dat.save");
    EXPECT_EQ(st.st_gid, c.recoveryGroup);
    EXPECT_EQ(st.st_mode & 07777, c.recoveryMode);
  }
}

}  // namespace
