// sdbcal sync around sdb's own editing: entries edited and deleted through sdb's keys (the
// in-process program with scripted keys) reach the vdir as changes of the same items.
#include "sdbcal/sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "sdbcal_fixture.h"
#include "shell/program.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

class SyncKeysTest : public SdbcalTest {
 protected:
  std::string vdir() const { return (scratch.dir / "vdir").string(); }

  int sync() {
    setClock(&clock);
    return syncCommand({"--vdir", vdir(), (scratch.dir / "SKED.DAT").string()});
  }

  // Runs sdb on SKED.DAT in the scratch folder with the keys, as a user at the keyboard.
  SessionResult edit(const std::string& keys) {
    SessionSpec spec;
    spec.date = clock.date;
    spec.keys = keys;
    spec.directory = scratch.dir.string();
    spec.arguments = {"SKED.DAT"};
    spec.environment["SDB"] = scratch.dir.string();
    spec.files["SDB.ENV"] = "\r\n*\r\n";
    SessionResult result = runSession(spec, programMain);
    setClock(&clock);
    return result;
  }

  // The item files of the vdir by name, and the UID word of the line that holds text.
  std::map<std::string, std::string> items() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(vdir())) {
      if (entry.path().extension() == ".ics") out[entry.path().filename().string()] = readFile(entry.path());
    }
    return out;
  }
  std::string wordOf(const std::string& text) const {
    std::smatch match;
    std::string file = scratch.file("SKED.DAT");
    std::regex line("(~uid:[^ ]+) " + text + "\r\n");
    return std::regex_search(file, match, line) ? match[1].str() : std::string();
  }
};

// The file that holds UID (the word without "~uid:"), with its text.
std::string itemWith(const std::map<std::string, std::string>& items, const std::string& word) {
  for (const auto& [name, text] : items) {
    if (text.find("UID:" + word.substr(5) + "\r\n") != std::string::npos) return name;
  }
  return std::string();
}

TEST_F(SyncKeysTest, EditsAndDeletionsThroughSdbsKeysReachTheSameItems) {
  writeSchedule("SKED.DAT", {"2026/12/22 10:00 Alpha", "2026/12/23 Beta"});
  ASSERT_EQ(sync(), SyncDone);
  const std::string alpha = wordOf("Alpha");
  const std::string beta = wordOf("Beta");
  ASSERT_FALSE(alpha.empty());
  ASSERT_FALSE(beta.empty());
  const auto before = items();
  ASSERT_EQ(before.size(), 2u);
  const std::string alphaFile = itemWith(before, alpha);
  ASSERT_FALSE(alphaFile.empty());

  // TAB to the text cell of the first row, a letter typed in front of the text, Return;
  // ESC to the menu, ESC saves and quits.
  SessionResult typed = edit(std::string(7, '\t') + "Z\r\x1b\x1b");
  ASSERT_EQ(typed.exitCode, 0) << typed.messages;
  ASSERT_EQ(wordOf("ZAlpha"), alpha) << scratch.file("SKED.DAT");
  ASSERT_EQ(sync(), SyncDone);
  auto after = items();
  EXPECT_EQ(after.size(), 2u);
  ASSERT_EQ(itemWith(after, alpha), alphaFile);
  EXPECT_NE(after[alphaFile].find("SUMMARY:ZAlpha\r\n"), std::string::npos) << after[alphaFile];
  EXPECT_NE(after[alphaFile].find("SEQUENCE:1\r\n"), std::string::npos) << after[alphaFile];
  EXPECT_EQ(after[itemWith(after, beta)], before.at(itemWith(before, beta)));

  // ^G deletes the entry under the cursor: its item goes, the other stays as it was.
  SessionResult deleted = edit("\x07\x1b\x1b");
  ASSERT_EQ(deleted.exitCode, 0) << deleted.messages;
  ASSERT_TRUE(wordOf("ZAlpha").empty()) << scratch.file("SKED.DAT");
  ASSERT_EQ(sync(), SyncDone);
  after = items();
  EXPECT_EQ(after.size(), 1u);
  EXPECT_TRUE(itemWith(after, alpha).empty());
  EXPECT_EQ(after[itemWith(after, beta)], before.at(itemWith(before, beta)));
}

}  // namespace
