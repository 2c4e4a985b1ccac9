// sdbcal sync in-process: entries edited and deleted through sdb's keys (the program with
// scripted keys) reach the vdir as changes of the same items; the cases around the edges.
#include "sdbcal/sync.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sdbcal_fixture.h"
#include "shell/program.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

class SyncTest : public SdbcalTest {
 protected:
  std::string vdir() const { return (scratch.dir / "vdir").string(); }

  // Runs sdbcal sync with these arguments; its report (for standard error) is kept in report.
  int syncWith(const std::vector<std::string>& args) {
    report.clear();
    return syncCommand(args, report);
  }
  std::string report;

  int sync() {
    setClock(&clock);
    return syncWith({"--vdir", vdir(), (scratch.dir / "SKED.DAT").string()});
  }

  std::vector<std::string> scheduleLines() const {
    std::vector<std::string> out;
    const std::string file = scratch.file("SKED.DAT");
    for (size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
      out.push_back(file.substr(at, end - at));
    return out;
  }

  // Runs sdb on SKED.DAT in the scratch folder with the keys, as a user at the keyboard.
  SessionResult edit(const std::string& keys) {
    SessionSpec setup;
    setup.date = clock.date;
    setup.keys = keys;
    setup.directory = scratch.dir.string();
    setup.arguments = {"SKED.DAT"};
    setup.environment["SDB"] = scratch.dir.string();
    setup.files["SDB.ENV"] = "\r\n*\r\n";
    SessionResult result = runSession(setup, programMain);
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
    const std::string file = scratch.file("SKED.DAT");
    size_t at = 0;
    while ((at = file.find(" " + text + "\r\n", at)) != std::string::npos) {
      const size_t lineStart = file.rfind('\n', at) == std::string::npos ? 0 : file.rfind('\n', at) + 1;
      const size_t word = file.rfind(" ~uid:", at);
      if (word != std::string::npos && word >= lineStart && file.find(' ', word + 1) == at)
        return file.substr(word + 1, at - word - 1);
      ++at;
    }
    return std::string();
  }
};

// The file that holds UID (the word without "~uid:"), with its text.
std::string itemWith(const std::map<std::string, std::string>& items, const std::string& word) {
  for (const auto& [name, text] : items) {
    if (text.find("UID:" + word.substr(5) + "\r\n") != std::string::npos) return name;
  }
  return std::string();
}

TEST_F(SyncTest, EditsAndDeletionsThroughSdbsKeysReachTheSameItems) {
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

// A phone's event as one vdir item.
std::string phoneItem(const std::string& uid, const std::string& day, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(SyncTest, AMalformedItemIsLeftAloneAndNamedWhileTheRestSyncs) {
  writeSchedule("SKED.DAT", {"2026/12/22 Alpha"});
  fs::create_directories(vdir());
  const std::string broken = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:20261399\r\n";
  writeFile(fs::path(vdir()) / "broken.ics", broken);
  writeFile(fs::path(vdir()) / "dentist.ics", phoneItem("phone-1", "20261224", "Dentist"));
  ASSERT_EQ(sync(), SyncPartly);
  EXPECT_FALSE(wordOf("Dentist").empty()) << scratch.file("SKED.DAT");
  EXPECT_FALSE(wordOf("Alpha").empty());
  EXPECT_EQ(readFile(fs::path(vdir()) / "broken.ics"), broken);
  EXPECT_EQ(items().size(), 3u);  // Alpha's new item beside the two
  // Nothing else changes while it stays malformed; once mended, it syncs.
  const std::string schedule = scratch.file("SKED.DAT");
  ASSERT_EQ(sync(), SyncPartly);
  EXPECT_EQ(scratch.file("SKED.DAT"), schedule);
  writeFile(fs::path(vdir()) / "broken.ics", phoneItem("phone-2", "20261225", "Mended"));
  ASSERT_EQ(sync(), SyncDone);
  EXPECT_FALSE(wordOf("Mended").empty()) << scratch.file("SKED.DAT");
}

TEST_F(SyncTest, IntoMustBeAFileOfTheSet) {
  writeSchedule("SKED.DAT", {"2026/12/22 Alpha"});
  writeSchedule("OTHER.DAT", {"2026/12/23 Beta"});
  const std::string schedule = scratch.file("SKED.DAT");
  EXPECT_EQ(syncWith({"--vdir", vdir(), "--into", (scratch.dir / "OTHER.DAT").string(),
                      (scratch.dir / "SKED.DAT").string()}),
            SyncBadUsage);
  EXPECT_EQ(scratch.file("SKED.DAT"), schedule);
  EXPECT_EQ(syncWith({"--into", "x"}), SyncBadUsage);  // no --vdir
  EXPECT_NE(report.find("sdbcal sync: --vdir DIR is needed\n"), std::string::npos) << report;

  // Named, the second file takes the vdir's new items.
  fs::create_directories(vdir());
  writeFile(fs::path(vdir()) / "dentist.ics", phoneItem("phone-1", "20261224", "Dentist"));
  ASSERT_EQ(syncWith({"--vdir", vdir(), "--into", (scratch.dir / "OTHER.DAT").string(),
                      (scratch.dir / "SKED.DAT").string(), (scratch.dir / "OTHER.DAT").string()}),
            SyncDone);
  EXPECT_NE(scratch.file("OTHER.DAT").find(" ~uid:phone-1 Dentist\r\n"), std::string::npos);
  EXPECT_EQ(scratch.file("SKED.DAT").find("Dentist"), std::string::npos);
}

TEST_F(SyncTest, TheFileOfSlotZeroIsSyncedButNeverChanged) {
  writeSchedule("SKED.DAT", {"2026/12/22 Alpha"});
  writeSchedule("HOLIDAY.DAT", {"12/25 Holiday"});
  // The names of SDB.ENV are taken from the current folder: written whole.
  writeFile(scratch.dir / "SDB.ENV", (scratch.dir / "SKED.DAT").string() + "\r\n*\r\n" +
                                         (scratch.dir / "HOLIDAY.DAT").string() + "\r\n*\r\n");
  setHostEnvironment("SDB", scratch.dir.string());
  const std::string holidays = scratch.file("HOLIDAY.DAT");
  setClock(&clock);
  ASSERT_EQ(syncWith({"--vdir", vdir()}), SyncDone);
  EXPECT_EQ(scratch.file("HOLIDAY.DAT"), holidays);
  auto found = items();
  ASSERT_EQ(found.size(), 2u);
  std::string holidayFile;
  for (const auto& [name, text] : found) {
    if (text.find("SUMMARY:Holiday\r\n") != std::string::npos) holidayFile = name;
  }
  ASSERT_FALSE(holidayFile.empty());

  // Changed in the vdir: the change becomes an entry of slot 1, the slot 0 item is written
  // again from its line, and the file of slot 0 stays as it is.
  std::string changed = found[holidayFile];
  changed.replace(changed.find("SUMMARY:Holiday"), 15, "SUMMARY:Day off");
  writeFile(fs::path(vdir()) / holidayFile, changed);
  ASSERT_EQ(syncWith({"--vdir", vdir()}), SyncDone);
  EXPECT_EQ(scratch.file("HOLIDAY.DAT"), holidays);
  EXPECT_FALSE(wordOf("Day off").empty()) << scratch.file("SKED.DAT");
  found = items();
  EXPECT_EQ(found.size(), 3u);
  EXPECT_NE(found[holidayFile].find("SUMMARY:Holiday\r\n"), std::string::npos);

  // Deleted in the vdir: written again.
  fs::remove(fs::path(vdir()) / holidayFile);
  ASSERT_EQ(syncWith({"--vdir", vdir()}), SyncDone);
  EXPECT_EQ(scratch.file("HOLIDAY.DAT"), holidays);
  EXPECT_TRUE(fs::exists(fs::path(vdir()) / holidayFile));
}

TEST_F(SyncTest, AnEntryMovedToAnotherFileOfTheSetIsTheSameItem) {
  writeSchedule("SKED.DAT", {"2026/12/22 Alpha", "2026/12/23 Beta"});
  writeSchedule("OTHER.DAT", {});
  const std::vector<std::string> files{(scratch.dir / "SKED.DAT").string(),
                                       (scratch.dir / "OTHER.DAT").string()};
  std::vector<std::string> args{"--vdir", vdir()};
  args.insert(args.end(), files.begin(), files.end());
  setClock(&clock);
  ASSERT_EQ(syncWith(args), SyncDone);
  const std::string alpha = wordOf("Alpha");
  const auto before = items();
  const std::string alphaFile = itemWith(before, alpha);

  // The line cut from one file and put into the other, with its UID word.
  std::string sked = scratch.file("SKED.DAT");
  const size_t end = sked.find("\r\n") + 2;
  writeFile(scratch.dir / "OTHER.DAT", sked.substr(0, end));
  writeFile(scratch.dir / "SKED.DAT", sked.substr(end));
  ASSERT_EQ(syncWith(args), SyncDone);
  const auto after = items();
  EXPECT_EQ(after.size(), before.size());
  ASSERT_EQ(itemWith(after, alpha), alphaFile);
  EXPECT_NE(after.at(alphaFile).find("X-SDB-FILE:OTHER.DAT\r\n"), std::string::npos) << after.at(alphaFile);
  EXPECT_NE(after.at(alphaFile).find("SEQUENCE:1\r\n"), std::string::npos);
}

TEST_F(SyncTest, ALineTooLongForItsUidWordIsNotSyncedAndTheRestIs) {
  // 250 bytes of tag words: sdb reads 255, so a UID word does not fit beside them.
  std::string tags;
  while (tags.size() < 245) tags += "?tag" + std::to_string(tags.size()) + " ";
  writeSchedule("SKED.DAT", {"2026/12/22 " + tags + "Crowded", "2026/12/23 Beta"});
  const std::string crowded = scratch.file("SKED.DAT").substr(0, scratch.file("SKED.DAT").find("\r\n"));
  ASSERT_EQ(sync(), SyncPartly);
  EXPECT_EQ(scratch.file("SKED.DAT").substr(0, crowded.size() + 2), crowded + "\r\n");
  EXPECT_FALSE(wordOf("Beta").empty());
  EXPECT_EQ(items().size(), 1u);
}

TEST_F(SyncTest, AFileOfTheSetThatIsGoneDeletesNothing) {
  writeSchedule("SKED.DAT", {"2026/12/22 Alpha"});
  writeSchedule("OTHER.DAT", {"2026/12/23 Beta"});
  writeFile(scratch.dir / "SDB.ENV", (scratch.dir / "SKED.DAT").string() + "\r\n" +
                                         (scratch.dir / "OTHER.DAT").string() + "\r\n*\r\n");
  setHostEnvironment("SDB", scratch.dir.string());
  setClock(&clock);
  ASSERT_EQ(syncWith({"--vdir", vdir()}), SyncDone);
  ASSERT_EQ(items().size(), 2u);
  fs::remove(scratch.dir / "OTHER.DAT");
  EXPECT_EQ(syncWith({"--vdir", vdir()}), SyncFailed);
  EXPECT_EQ(items().size(), 2u);
}

// How many times part occurs in text.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Recurring lines that an item can only list date by date (RDATEs). The item edited in the vdir
// with its days as they were comes back as the one recurring line; with its days changed, as
// dated entries of the one item; the report counts entries, not items.
TEST_F(SyncTest, AListedRecurringLineEditedInTheVdirStaysOneLineWhileItsDaysAreTheSame) {
  // Each line with the text "Rent" at its end.
  const char* const cases[] = {"31 Rent", "31 10:00-11:00 ! Rent", "25-5 @home Rent", "29 =5 Rent",
                               "30 Rent"};
  for (const char* line : cases) {
    SCOPED_TRACE(line);
    fs::remove_all(vdir());
    writeSchedule("SKED.DAT", {line});
    ASSERT_EQ(sync(), SyncDone);
    const std::string word = wordOf("Rent");
    ASSERT_FALSE(word.empty()) << scratch.file("SKED.DAT");
    const std::string synced = scheduleLines().at(0);
    auto found = items();
    ASSERT_EQ(found.size(), 1u);
    const std::string file = found.begin()->first;
    std::string item = found.begin()->second;
    ASSERT_NE(item.find("\r\nRDATE"), std::string::npos) << item;

    // The summary changed on the phone, every occurrence alike.
    for (size_t at; (at = item.find("SUMMARY:Rent\r\n")) != std::string::npos;)
      item.replace(at, 14, "SUMMARY:Rent paid\r\n");
    writeFile(fs::path(vdir()) / file, item);
    ASSERT_EQ(sync(), SyncDone);
    EXPECT_NE(report.find("to the schedule: 0 entries created, 1 changed, 0 deleted"), std::string::npos)
        << report;
    std::vector<std::string> lines = scheduleLines();
    ASSERT_EQ(lines.size(), 1u) << scratch.file("SKED.DAT");
    EXPECT_EQ(lines[0], synced + " paid");
    const std::string schedule = scratch.file("SKED.DAT");
    ASSERT_EQ(sync(), SyncDone);
    EXPECT_EQ(scratch.file("SKED.DAT"), schedule);
    EXPECT_EQ(items().at(file), item);

    // The last date taken out on the phone (its RDATE, and its changed occurrence where there
    // is one): the days are no longer the line's, so the item's dates become dated entries,
    // all of the one UID.
    const size_t rdate = item.rfind("\r\nRDATE");
    const size_t rdateEnd = item.find("\r\n", rdate + 2);
    const std::string value = item.substr(item.find(':', rdate), rdateEnd - item.find(':', rdate));
    item.erase(rdate, rdateEnd - rdate);
    const size_t occurrence = item.find(value + "\r\n", item.find("\r\nRECURRENCE-ID"));
    if (occurrence != std::string::npos) {
      const size_t begin = item.rfind("BEGIN:VEVENT\r\n", occurrence);
      item.erase(begin, item.find("END:VEVENT\r\n", occurrence) + 12 - begin);
    }
    const size_t days = occurrences(item, "\r\nRDATE") + 1;
    writeFile(fs::path(vdir()) / file, item);
    ASSERT_EQ(sync(), SyncDone);
    lines = scheduleLines();
    EXPECT_EQ(lines.size(), days) << scratch.file("SKED.DAT");
    for (const std::string& l : lines) EXPECT_NE(l.find(word), std::string::npos) << l;
    EXPECT_NE(report.find("to the schedule: " + std::to_string(days - 1) +
                          " entries created, 1 changed, 0 deleted"),
              std::string::npos)
        << report;
    EXPECT_EQ(items().size(), 1u);

    // Deleted on the phone: every entry of it goes, and is counted.
    fs::remove(fs::path(vdir()) / file);
    ASSERT_EQ(sync(), SyncDone);
    EXPECT_TRUE(scheduleLines().empty()) << scratch.file("SKED.DAT");
    EXPECT_NE(report.find("0 changed, " + std::to_string(days) + " deleted"), std::string::npos) << report;
  }
}

TEST_F(SyncTest, ANewItemOfSeveralEntriesIsCountedByItsEntries) {
  writeSchedule("SKED.DAT", {});
  fs::create_directories(vdir());
  writeFile(fs::path(vdir()) / "course.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:course-1\r\n"
            "DTSTAMP:20261201T000000Z\r\nDTSTART:20261221T090000\r\nDTEND:20261221T100000\r\n"
            "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Course\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(sync(), SyncDone);
  EXPECT_EQ(scheduleLines().size(), 3u) << scratch.file("SKED.DAT");
  EXPECT_NE(report.find("to the schedule: 3 entries created, 0 changed, 0 deleted"), std::string::npos)
      << report;
}

}  // namespace
