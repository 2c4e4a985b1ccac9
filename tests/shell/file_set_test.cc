// The file set against real files: load order, missing files, what saving writes and what it
// leaves alone (unmodified slots, partly loaded slots, files changed by someone else), and the
// recovery files of an abandoned session.
#include "shell/file_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "file_set_run.h"
#include "host/base/encoding.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/terminal/keyboard.h"
#include "shell/program.h"
#include "support/files.h"
#include "support/session.h"

namespace {

// The records of masterList as (slot, text) pairs, in list order.
std::vector<std::pair<int, std::string>> masterRecords() {
  std::vector<std::pair<int, std::string>> records;
  for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    EXPECT_EQ(ownerOf(recordOf(node)), node);
    records.emplace_back(recordOf(node)->slot, recordOf(node)->text ? recordOf(node)->text.get() : "");
  }
  return records;
}

// The n-th record (0-based) of masterList.
ScheduleRecord* masterRecord(int n) {
  MasterNode* node = masterList.first;
  while (n-- > 0) node = node->next;
  return recordOf(node);
}

void setText(ScheduleRecord* record, const std::string& text) {
  freeHeapString(record->text);
  record->text = newHeapString(text.data(), text.size());
}

std::string sjis(const std::string& utf8) { return utf8ToSjis(utf8); }

std::string erase() { return "\x1b[1;1H\x1b[0K"; }

// Position of needle in haystack at or after from, or npos.
size_t after(const std::string& haystack, const std::string& needle, size_t from) {
  return from == std::string::npos ? std::string::npos : haystack.find(needle, from);
}

}  // namespace

TEST(Loading, FillsMasterListSlotZeroFirstInLineOrder) {
  Files files = {
      {"holiday.dat", "0000/01/01 h1\r\n0000/02/11 h2\r\n"},
      {"a.dat", "25 a1\r\n26 a2"},  // the last line needs no line end
      {"c.dat", "c1\n"},
      {"empty.dat", ""},
  };
  SessionResult run = runFileSet(files, {"holiday.dat", "a.dat", "missing.dat", "c.dat", "empty.dat"});
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  std::vector<std::pair<int, std::string>> expected = {{0, "h1"}, {0, "h2"}, {1, "a1"}, {1, "a2"}, {3, "c1"}};
  EXPECT_EQ(masterRecords(), expected);

  // Every named slot's message is written at (1,1) and erased again, in slot order.
  size_t at = 0;
  for (const char* name : {"holiday.dat", "a.dat", "missing.dat", "c.dat", "empty.dat"}) {
    at = after(run.console, "\x1b[1;1H" + run.directory + "/" + name + " file reading.", at);
    at = after(run.console, erase(), at);
    EXPECT_NE(at, std::string::npos) << name;
  }
  EXPECT_EQ(run.screen.rowBytes(1).substr(0, 54), std::string(54, ' '));
}

TEST(Saving, AnUnmodifiedRunWritesNoFile) {
  Files files = {
      {"a.dat", "25 a1\n\n0000/00/26 ! a2\r\n"},  // lines the writer would change
      {"b.dat", std::string("b1\r\n\x1a"
                            "after the end mark")},
      {"c.dat", ""},
  };
  SessionResult run = runFileSet(files, {"", "a.dat", "b.dat", "missing.dat", "c.dat"});
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.files, files);  // byte for byte, no file created, no temporary left
  EXPECT_EQ(run.screen.rowBytes(1).substr(54, 16), "Now Data saving.");
}

TEST(Saving, OnlyTheModifiedSlotIsWrittenInMasterListOrder) {
  Files files = {
      {"a.dat", "25 a1\n26 a2\n"},
      {"b.dat", sjis("0000/00/25 10:00 @病院 通院\r\n") + "\r\n12/24 b2\r\n1992/01/22 b3\r\n"},
  };
  SessionResult run = runFileSet(files, {"", "a.dat", "b.dat"}, [] {
    // masterList: a1 a2 b1 (empty) b2 b3. Change b2, and put a new slot 2 record first.
    setText(masterRecord(4), "b2 changed");
    currentSlot = 2;
    addEntry("new", masterList.first);
  });
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.file("a.dat"), files["a.dat"]);
  // The record without text is dropped; the new one comes first, as in masterList.
  EXPECT_EQ(run.file("b.dat"), "1992/01/22 ! new\r\n" + sjis("0000/00/25 10:00 @病院 通院\r\n") +
                                   "0000/12/24 b2 changed\r\n1992/01/22 b3\r\n");
  EXPECT_EQ(run.files.size(), 2u);
}

TEST(Saving, AMissingFileIsCreatedWhenItsSlotGetsARecord) {
  SessionResult run = runFileSet({}, {"", "new.dat"}, [] {
    EXPECT_EQ(masterList.first, nullptr);
    currentSlot = 1;
    addEntry("first entry");
  });
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.files, (Files{{"new.dat", "1992/01/22 ! first entry\r\n"}}));
}

// A slot whose file is there but cannot be read loaded nothing, so writing the slot would
// replace the file with this run's entries alone: it is left as it is and they go beside it.
TEST(Saving, AnUnreadableFileIsNeverRewritten) {
  SessionResult run = runFileSet({{"sub/inside.dat", "kept\r\n"}}, {"", "sub"}, [] {
    EXPECT_EQ(masterList.first, nullptr);
    currentSlot = 1;
    addEntry("typed entry");
  });
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.files, (Files{{"sub/inside.dat", "kept\r\n"}, {"sub.save", "1992/01/22 ! typed entry\r\n"}}));
  EXPECT_NE(run.messages.find(run.directory + "/sub could not be read"), std::string::npos) << run.messages;
}

TEST(Saving, APartlyLoadedSlotIsNeverRewritten) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "0000/00/25 entry number " + std::to_string(i) + "\r\n";
  Files files = {{"big.dat", big}, {"later.dat", "later\r\n"}};
  size_t loaded = 0;
  SessionResult run = runFileSet(
      files, {"", "big.dat", "later.dat"},
      [&] {
        loaded = masterRecords().size();
        fileSlots[1].modified = true;
        fileSlots[2].modified = true;
      },
      60000);
  ASSERT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_GT(loaded, 0u);
  EXPECT_LT(loaded, 3000u);
  // The files stay; what was loaded of them, with the edits, goes beside.
  std::string part;
  for (size_t i = 0; i < loaded; ++i) part += "0000/00/25 entry number " + std::to_string(i) + "\r\n";
  EXPECT_EQ(
      run.files,
      (Files{{"big.dat", big}, {"later.dat", "later\r\n"}, {"big.dat.save", part}, {"later.dat.save", ""}}));
  // The later slot's file was opened but no line was read: it is partial as well.
  EXPECT_NE(run.messages.find(run.directory + "/big.dat was not saved"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find(run.directory + "/later.dat was not saved"), std::string::npos) << run.messages;
}

TEST(Saving, AFileChangedBySomeoneElseIsKeptAndTheRunsVersionGoesBeside) {
  struct Case {
    const char* what;
    Files before;
    std::string otherVersion;
  } cases[] = {
      {"changed on disk", {{"a.dat", "25 mine\r\n"}}, "26 theirs\r\n"},
      {"created meanwhile", {}, "26 theirs\r\n"},
      {"changed to the same size", {{"a.dat", "25 mine\r\n"}}, "25 mind\r\n"},
  };
  for (const Case& c : cases) {
    SessionResult run = runFileSet(c.before, {"", "a.dat"}, [&] {
      writeFile(currentDirectory() + "/a.dat", c.otherVersion);
      currentSlot = 1;
      addEntry("added");
    });
    EXPECT_EQ(run.exitCode, 0) << c.what << run.messages;
    EXPECT_EQ(run.file("a.dat"), c.otherVersion) << c.what;
    std::string mine = c.before.empty() ? "" : "0000/00/25 mine\r\n";
    EXPECT_EQ(run.file("a.dat.save"), mine + "1992/01/22 ! added\r\n") << c.what;
    EXPECT_NE(run.messages.find(run.directory + "/a.dat.save"), std::string::npos) << c.what << run.messages;
  }
}

namespace {

// Keys for a whole-program run: before the first key is handed out, the loaded slot 1 gets
// an edit (as the table's editing commands would make), and the file may be changed on disk
// by someone else; then the given bytes, then the end of input.
struct EditingKeys : KeySource {
  std::string bytes;
  std::string otherVersion;  // written over slot 1's file when not empty
  size_t next = 0;
  bool edited = false;
  int nextByte() override {
    if (!edited) {
      edited = true;
      setText(masterRecord(0), "edited");
      fileSlots[1].modified = true;
      if (!otherVersion.empty()) {
        writeFile(hostFileName(fileSlots[1].name), otherVersion);
      }
    }
    return next < bytes.size() ? static_cast<uint8_t>(bytes[next++]) : -1;
  }
};

SessionResult runProgram(const Files& files, EditingKeys& keys) {
  SessionSpec setup;
  setup.files = files;
  setup.arguments = {"sked.dat"};
  return runSession(setup, [&] {
    setKeySource(&keys);
    programMain();
  });
}

const Files program = {
    {"SDB.ENV", "*\r\n*\r\n*\r\n*\r\n"},
    {"sked.dat", "25 first\r\n26 second\r\n"},
};

}  // namespace

TEST(Recovery, EndOfKeyInputLeavesTheEditsInASaveFile) {
  EditingKeys keys;
  SessionResult run = runProgram(program, keys);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(keys.edited);
  EXPECT_EQ(run.file("sked.dat"), program.at("sked.dat"));
  EXPECT_EQ(run.file("sked.dat.save"), "0000/00/25 edited\r\n0000/00/26 second\r\n");
  EXPECT_NE(run.messages.find(run.directory + "/sked.dat.save"), std::string::npos) << run.messages;
}

TEST(Recovery, UnmodifiedSessionLeavesNoSaveFile) {
  SessionSpec setup;
  setup.files = program;
  SessionResult run = runSession(setup, [] { programMain(); });
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.files, program);
}

TEST(TwoRuns, TheOtherRunsFileStaysAndThisRunsVersionGoesBeside) {
  EditingKeys keys;
  keys.bytes = "\x1b\x1b";  // leave the table, then quit from the menu
  keys.otherVersion = "0000/00/27 written by the other run\r\n";
  SessionResult run = runProgram(program, keys);
  // The edits are not in the file: the exit code tells a script.
  EXPECT_EQ(run.exitCode, PartlyLoadedExit) << run.messages;
  EXPECT_EQ(run.file("sked.dat"), keys.otherVersion);
  EXPECT_EQ(run.file("sked.dat.save"), "0000/00/25 edited\r\n0000/00/26 second\r\n");
  EXPECT_NE(run.messages.find("sked.dat.save"), std::string::npos) << run.messages;

  // Without the other run the same keys save into the file itself.
  EditingKeys alone;
  alone.bytes = "\x1b\x1b";
  run = runProgram(program, alone);
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.file("sked.dat"), "0000/00/25 edited\r\n0000/00/26 second\r\n");
  EXPECT_FALSE(run.hasFile("sked.dat.save"));
}

TEST(Demo, TheExampleFilesLoadAndANonEditRunLeavesThemAlone) {
  SessionSpec setup;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SDB_SOURCE_DIR) + "/examples")) {
    setup.files[entry.path().filename().string()] = readFile(entry.path());
  }
  setup.arguments = {"-X"};
  size_t holidays = 0, entries = 0;
  SessionResult run = runSession(setup, [] { programMain(); });
  for (MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    ++(recordOf(node)->slot == 0 ? holidays : entries);
    // Every demo line is in the form the writer gives, so a save would change nothing.
    std::string name = recordOf(node)->slot == 0 ? "holiday.dat" : "schedule.dat";
    EXPECT_NE(setup.files[name].find(scheduleLineText(recordOf(node), recordOf(node)->slot)),
              std::string::npos);
  }
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_EQ(run.files, setup.files);
  EXPECT_GT(holidays, 10u);
  EXPECT_GT(entries, 15u);
}
