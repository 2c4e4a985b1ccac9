// Saving on a disk that fails or loses power: a failure injected at every call of a save
// (ENOSPC, EIO) and a power cut after every call, each checked against what is durable. The
// old or the new file is always there, and this run's edits are saved or in a recovery file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file_set_run.h"
#include "host/base/end.h"
#include "support/fake_disk.h"

namespace {

const std::string OldA = [] {
  std::string text;
  for (int i = 0; i < 120; ++i)
    text += "1992/01/" + std::to_string(22 + i % 6) + " entry number " + std::to_string(i) + "\r\n";
  return text;
}();
const std::string OldB = "1992/01/23 other file\r\n";
const std::string Added = "1992/01/22 ! added\r\n";
const std::string NewA = OldA + Added;
const std::string NewB = OldB + Added;

// A run on the fake disk: a.dat and b.dat in /d, each gets one entry, then the save.
struct FaultRun {
  FakeDisk disk;
  SessionResult result;
  bool edited = false;

  // readOnlyD: /d takes no new names, with the error readOnlyError (EROFS: a read-only file
  // system; EACCES: a folder the user may not write, whose files are written in place).
  // endAt: an end signal is acted on at that call (counted as failAt is).
  explicit FaultRun(size_t failAt = static_cast<size_t>(-1), int error = 0, bool snapshots = false,
                    bool readOnlyD = false, int readOnlyError = EROFS,
                    size_t endAt = static_cast<size_t>(-1)) {
    disk.putFile("/d/a.dat", OldA, 0640);
    disk.putFile("/d/b.dat", OldB);
    disk.makeFolder("/home/user");
    if (readOnlyD) disk.makeReadOnly("/d", readOnlyError);
    disk.failCall(failAt, error);
    disk.keepSnapshots = snapshots;
    disk.atCall = [this, endAt](const FakeDisk::Call&) {
      if (disk.calls().size() - 1 == endAt) abandonSession("test");
    };
    SessionSpec setup;
    setup.environment["HOME"] = "/home/user";
    result = runSession(setup, [&] {
      resetShellState();
      resetDataState();
      baseDate = encodeDate(DateParts{1992, 1, 22});
      newRecordDate = baseDate;
      fileSlots[1].name = "/d/a.dat";
      fileSlots[2].name = "/d/b.dat";
      DiskInPlace inPlace(disk);
      loadAllSlots();
      for (int slot : {1, 2}) {
        currentSlot = static_cast<int16_t>(slot);
        addEntry("added");
      }
      edited = true;
      saveChangedSlots();
    });
  }
};

// A file of the durable state whose name starts with prefix and that holds bytes.
bool durablyHolds(const std::map<std::string, std::string>& durable, const std::string& prefix,
                  const std::string& bytes) {
  for (const auto& [path, content] : durable) {
    if (path.compare(0, prefix.size(), prefix) == 0 && content == bytes) return true;
  }
  return false;
}

// What must hold of a durable state: each slot file is its old or its new content.
std::string oldOrNew(const std::map<std::string, std::string>& durable) {
  auto a = durable.find("/d/a.dat");
  auto b = durable.find("/d/b.dat");
  if (a == durable.end() || (a->second != OldA && a->second != NewA)) return "a.dat is neither old nor new";
  if (b == durable.end() || (b->second != OldB && b->second != NewB)) return "b.dat is neither old nor new";
  return "";
}

// A durable recovery file of a slot file (beside it or in the home folder) with the run's
// entry: all of the file and the entry, or the entry alone when the file could not be read.
bool recovered(const std::map<std::string, std::string>& durable, const std::string& base,
               const std::string& all) {
  return durablyHolds(durable, "/d/" + base + ".save", all) ||
         durablyHolds(durable, "/d/" + base + ".save", Added) ||
         durablyHolds(durable, "/home/user/" + base + ".save", all) ||
         durablyHolds(durable, "/home/user/" + base + ".save", Added);
}

// After a whole run: every edit is durable in its file or in a recovery file of it.
std::string savedOrRecovered(const std::map<std::string, std::string>& durable) {
  if (durable.at("/d/a.dat") != NewA && !recovered(durable, "a.dat", NewA)) {
    return "the edit of a.dat is neither saved nor recovered";
  }
  if (durable.at("/d/b.dat") != NewB && !recovered(durable, "b.dat", NewB)) {
    return "the edit of b.dat is neither saved nor recovered";
  }
  return "";
}

TEST(SaveFaults, ASaveWithoutFaultsIsDurableAndLeavesNothingElse) {
  FaultRun run;
  ASSERT_EQ(run.result.exitCode, 0) << run.result.messages;
  EXPECT_EQ(run.disk.durable(), (std::map<std::string, std::string>{{"/d/a.dat", NewA}, {"/d/b.dat", NewB}}));
  EXPECT_EQ(run.disk.modeOf("/d/a.dat"), 0640u);
}

TEST(SaveFaults, AFolderThatIsNotWritableLeavesTheFilesAndRecoversElsewhere) {
  FaultRun run(static_cast<size_t>(-1), 0, false, true);
  EXPECT_EQ(run.result.exitCode, AccessDenied) << run.result.messages;
  EXPECT_EQ(run.disk.durable(), (std::map<std::string, std::string>{{"/d/a.dat", OldA},
                                                                    {"/d/b.dat", OldB},
                                                                    {"/home/user/a.dat.save", NewA},
                                                                    {"/home/user/b.dat.save", NewB}}));
  EXPECT_EQ(run.disk.modeOf("/home/user/a.dat.save"), 0640u);
  EXPECT_NE(
      run.result.messages.find("cannot save /d/a.dat: Read-only file system; this run's entries for it were "
                               "written to /home/user/a.dat.save"),
      std::string::npos)
      << run.result.messages;
  EXPECT_NE(run.result.messages.find("/home/user/b.dat.save"), std::string::npos) << run.result.messages;
}

// A folder the user may not write: the files are written in place, each after a copy of its
// entries in the home folder, which goes once the file is written.
TEST(SaveFaults, AFolderThatTakesNoNewFileGetsItsFilesWrittenInPlace) {
  const size_t NoFault = static_cast<size_t>(-1);
  FaultRun run(NoFault, 0, true, true, EACCES);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.messages;
  EXPECT_EQ(run.disk.durable(), (std::map<std::string, std::string>{{"/d/a.dat", NewA}, {"/d/b.dat", NewB}}));
  EXPECT_EQ(run.disk.modeOf("/d/a.dat"), 0640u);
  EXPECT_NE(run.result.messages.find("/d/a.dat was written in place, its folder takes no new file"),
            std::string::npos)
      << run.result.messages;
  // A power cut at any moment leaves each file old or new (this disk makes a file's data
  // durable at its sync), or else its edits in a durable copy.
  for (size_t i = 0; i < run.disk.snapshots.size(); ++i) {
    EXPECT_EQ(oldOrNew(run.disk.snapshots[i]), "") << "power cut before call " << i;
  }
  const size_t calls = run.disk.calls().size();
  size_t cutInPlace = 0;
  for (int error : {ENOSPC, EIO}) {
    for (size_t i = 0; i < calls; ++i) {
      FaultRun failed(i, error, false, true, EACCES);
      SCOPED_TRACE(std::string(std::strerror(error)) + " at call " + std::to_string(i) + ": " +
                   failed.disk.calls()[i].name + " " + failed.disk.calls()[i].path + "\n" +
                   failed.result.messages);
      if (!failed.edited) continue;
      // A write in place cut short may leave the file partly rewritten, but never before its
      // entries are in a copy that stays.
      EXPECT_EQ(savedOrRecovered(failed.disk.durable()), "");
      if (failed.result.messages.find("may be left partly rewritten") != std::string::npos) ++cutInPlace;
    }
  }
  EXPECT_GT(cutInPlace, 4u) << "the faults did not reach the writes in place";
}

TEST(SaveFaults, AFailureAtEveryCallKeepsOldOrNewAndTheEditsSavedOrRecovered) {
  const size_t calls = FaultRun().disk.calls().size();
  ASSERT_GT(calls, 20u);
  size_t failedSaves = 0;
  for (int error : {ENOSPC, EIO}) {
    for (size_t i = 0; i < calls; ++i) {
      FaultRun run(i, error);
      const FakeDisk::Call& call = run.disk.calls()[i];
      SCOPED_TRACE(std::string(std::strerror(error)) + " at call " + std::to_string(i) + ": " + call.name +
                   " " + call.path + "\n" + run.result.messages);
      std::map<std::string, std::string> durable = run.disk.durable();
      EXPECT_EQ(oldOrNew(durable), "");
      if (!run.edited) {
        // Loading failed: the run ends before anything was edited, and nothing is written.
        EXPECT_NE(run.result.exitCode, 0);
        EXPECT_EQ(durable.at("/d/a.dat"), OldA);
        continue;
      }
      EXPECT_EQ(savedOrRecovered(durable), "");
      if (durable.at("/d/a.dat") != NewA || durable.at("/d/b.dat") != NewB) {
        // Only a change check that failed to read the file saves to a recovery file quietly
        // otherwise; every failed write says so and ends with its error number.
        EXPECT_NE(run.result.messages.find(".save"), std::string::npos);
        if (run.result.exitCode != 0) ++failedSaves;
      }
      // Nothing is left behind but the files and their recovery files.
      for (const auto& [path, content] : run.disk.files()) {
        EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
      }
    }
  }
  EXPECT_GT(failedSaves, 10u) << "the faults did not reach the writes";
}

// An end signal while the second file is saved: the first is saved already, so only the
// second's edits may go to a recovery file.
TEST(SaveFaults, AnEndSignalDuringTheSecondSaveRecoversOnlyTheSecondFile) {
  const std::vector<FakeDisk::Call> calls = FaultRun().disk.calls();
  size_t firstOfB = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "rename" && calls[i].path == "/d/a.dat") firstOfB = i;
  }
  while (firstOfB < calls.size() && calls[firstOfB].path.find("b.dat") == std::string::npos) ++firstOfB;
  ASSERT_LT(firstOfB, calls.size());
  for (size_t i = firstOfB; i < calls.size(); ++i) {
    if (calls[i].name == "close") continue;
    FaultRun run(static_cast<size_t>(-1), 0, false, false, EROFS, i);
    SCOPED_TRACE("end signal at call " + std::to_string(i) + ": " + calls[i].name + " " + calls[i].path +
                 "\n" + run.result.messages);
    EXPECT_EQ(run.result.exitCode, 1);
    std::map<std::string, std::string> durable = run.disk.durable();
    EXPECT_EQ(durable.at("/d/a.dat"), NewA);
    EXPECT_EQ(savedOrRecovered(durable), "");
    for (const auto& [path, content] : run.disk.files()) {
      EXPECT_EQ(path.find("a.dat.save"), std::string::npos) << path;
    }
  }
}

TEST(SaveFaults, APowerCutAfterEveryCallLeavesOldOrNew) {
  FaultRun run(static_cast<size_t>(-1), 0, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.messages;
  ASSERT_EQ(run.disk.snapshots.size(), run.disk.calls().size());
  for (size_t i = 0; i < run.disk.snapshots.size(); ++i) {
    EXPECT_EQ(oldOrNew(run.disk.snapshots[i]), "")
        << "power cut before call " << i << ": " << run.disk.calls()[i].name << " "
        << run.disk.calls()[i].path;
  }
  // After the last call the save is durable: a power cut now loses nothing of the run.
  EXPECT_EQ(savedOrRecovered(run.disk.durable()), "");
  EXPECT_EQ(run.disk.durable().at("/d/a.dat"), NewA);
}

TEST(SaveFaults, APowerCutDuringARecoveryLeavesTheOtherVersionAndAtMostAPartOfTheRecovery) {
  // The file changed on disk since it was loaded: the run's version goes to a recovery file.
  FakeDisk disk;
  disk.putFile("/d/a.dat", OldA);
  disk.keepSnapshots = true;
  SessionSpec setup;
  SessionResult result = runSession(setup, [&] {
    resetShellState();
    resetDataState();
    baseDate = encodeDate(DateParts{1992, 1, 22});
    newRecordDate = baseDate;
    fileSlots[1].name = "/d/a.dat";
    DiskInPlace inPlace(disk);
    loadAllSlots();
    currentSlot = 1;
    addEntry("added");
    disk.putFile("/d/a.dat", "someone else\r\n");
    saveChangedSlots();
  });
  ASSERT_EQ(result.exitCode, 0) << result.messages;
  for (const auto& snapshot : disk.snapshots) {
    EXPECT_TRUE(snapshot.at("/d/a.dat") == OldA || snapshot.at("/d/a.dat") == "someone else\r\n");
    auto recovery = snapshot.find("/d/a.dat.save");
    if (recovery != snapshot.end()) {
      EXPECT_EQ(NewA.compare(0, recovery->second.size(), recovery->second), 0);
    }
  }
  EXPECT_EQ(disk.durable(),
            (std::map<std::string, std::string>{{"/d/a.dat", "someone else\r\n"}, {"/d/a.dat.save", NewA}}));
}

}  // namespace
