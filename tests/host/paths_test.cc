// Full-path expansion and joining of file names.
#include "host/base/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"

TEST(Paths, ExpandResolvesDotsAgainstTheCurrentDirectory) {
  std::filesystem::path old = std::filesystem::current_path();
  ScratchDir scratch("sdb-paths-");
  const std::string dir = scratch.dir.string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    std::string name, full;
  } cases[] = {
      {"a.dat", dir + "/a.dat"},
      {"./sub/../a.dat", dir + "/a.dat"},
      {"sub//b.dat", dir + "/sub/b.dat"},
      {"/x/./y/../z.dat", "/x/z.dat"},
      {"/../../z.dat", "/z.dat"},
      {"Mixed.DAT", dir + "/Mixed.DAT"},                        // no change of case
      {"\x97\x5c\x92\xe8.dat", dir + "/\x97\x5c\x92\xe8.dat"},  // 予定.dat stays Shift-JIS
  };
  for (const Case& c : cases) EXPECT_EQ(expandFullPath(c.name), c.full) << c.name;
  std::filesystem::current_path(old);
}

TEST(Paths, SeparatorAndJoining) {
  EXPECT_EQ(withTrailingSeparator(""), "");
  EXPECT_EQ(withTrailingSeparator("/sdb"), "/sdb/");
  EXPECT_EQ(withTrailingSeparator("/sdb/"), "/sdb/");
  EXPECT_EQ(joinPath("/sdb/", "work.dat"), "/sdb/work.dat");
  EXPECT_EQ(joinPath("/sdb/", "/tmp/x.dat"), "/tmp/x.dat");
  EXPECT_EQ(joinPath("", "work.dat"), "work.dat");
}

// Host names with no exact Shift-JIS form get stand-ins that lead back to their own bytes,
// also inside names made from them (a recovery file, a temporary file) and in other names.
TEST(Paths, StandInsLeadBackToTheHostBytes) {
  const std::string wave = "/tmp/d\xe3\x80\x9c/a\xe3\x80\x9c\x62.DAT";  // U+301C twice
  const std::string cafe = "caf\xc3\xa9.DAT";
  const std::string latin = "caf\xe9.DAT";  // not UTF-8
  struct Case {
    std::string host, sjis;
  } cases[] = {
      {"/tmp/plain.DAT", "/tmp/plain.DAT"},
      {"\xe4\xba\x88\xe5\xae\x9a.dat", "\x97\x5c\x92\xe8.dat"},  // 予定.dat converts exactly
      {wave, "/tmp/d\x81\xac/a\x81\xac\x62.DAT"},
      {cafe, "caf\x81\xac.DAT"},
      {latin, "caf\x81\xac.DAT#2"},  // the same stand-in as cafe, told apart
  };
  for (const Case& c : cases) {
    std::string sjis = sjisNameFromHost(c.host);
    EXPECT_EQ(sjis, c.sjis) << c.host;
    EXPECT_EQ(hostPathOf(sjis), c.host) << c.host;
    EXPECT_EQ(sjisNameFromHost(c.host), sjis) << "a second time: " << c.host;
  }
  std::string sjisWave = sjisNameFromHost(wave);
  EXPECT_EQ(hostPathOf(sjisWave + ".save"), wave + ".save");
  EXPECT_EQ(hostPathOf("/tmp/d\x81\xac/.a\x81\xac\x62.DAT.tmp-1"),
            "/tmp/d\xe3\x80\x9c/.a\xe3\x80\x9c\x62.DAT.tmp-1");
  // A name typed in Shift-JIS (0x8160 is U+FF5E) is not the stand-in of a U+301C name.
  EXPECT_EQ(hostPathOf("/tmp/a\x81\x60\x62.DAT"), "/tmp/a\xef\xbd\x9e\x62.DAT");
}

TEST(Paths, ShownNamesAreTheHostBytesWithControlsEscaped) {
  EXPECT_EQ(shownName(sjisNameFromHost("/tmp/x\xe2\x88\x92y.DAT")), "/tmp/x\xe2\x88\x92y.DAT");
  EXPECT_EQ(shownName("/tmp/ab\x1b\x63.DAT"), "/tmp/ab\\x1bc.DAT");
  EXPECT_EQ(shownName("\x97\x5c\x92\xe8.dat"), "予定.dat");
}

// Bytes that read both as Shift-JIS and as UTF-8 (a name written in UTF-8 into SDB.ENV): the
// file of the Shift-JIS reading when it is there, otherwise the UTF-8 name. Names that came
// from the host as Shift-JIS stay Shift-JIS.
TEST(Paths, NamesThatReadBothWays) {
  ScratchDir scratch("sdb-paths-");
  const std::string dir = scratch.dir.string();
  const std::string bytes = dir + "/caf\xc3\xa9.DAT";  // "café" in UTF-8, "cafﾃｩ" in Shift-JIS
  const std::string katakana = dir + "/caf\xef\xbe\x83\xef\xbd\xa9.DAT";
  EXPECT_EQ(hostPathOf(bytes), bytes);  // neither file is there: the UTF-8 name
  EXPECT_EQ(hostPathOf(bytes + ".save"), bytes + ".save");
  writeFile(katakana, "");
  EXPECT_EQ(hostPathOf(bytes), katakana);  // the Shift-JIS reading names a file
  std::filesystem::remove(katakana);

  const std::string typed = dir + "/\xef\xbe\x83\xef\xbd\xa9.DAT";  // ﾃｩ.DAT typed on the command line
  std::string sjis = sjisNameFromHost(typed);
  EXPECT_EQ(sjis, dir + "/\xc3\xa9.DAT");
  EXPECT_EQ(hostPathOf(sjis), typed);
  EXPECT_EQ(hostPathOf(sjis + ".save"), typed + ".save");
}
