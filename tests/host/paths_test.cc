// Full-path expansion and joining of file names.
#include "host/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

TEST(Paths, ExpandResolvesDotsAgainstTheCurrentDirectory) {
  std::filesystem::path old = std::filesystem::current_path();
  char pattern[] = "/tmp/sdb-paths-XXXXXX";
  std::string dir = std::filesystem::canonical(mkdtemp(pattern)).string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    std::string name, full;
  } cases[] = {
      {"a.dat", dir + "/a.dat"},
      {"./sub/../a.dat", dir + "/a.dat"},
      {"sub//b.dat", dir + "/sub/b.dat"},
      {"/x/./y/../z.dat", "/x/z.dat"},
      {"/../../z.dat", "/z.dat"},
      {"Mixed.DAT", dir + "/Mixed.DAT"},  // no change of case
      {"\x97\x5c\x92\xe8.dat", dir + "/\x97\x5c\x92\xe8.dat"},  // 予定.dat stays Shift-JIS
  };
  for (const Case& c : cases) EXPECT_EQ(expandFullPath(c.name), c.full) << c.name;
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

TEST(Paths, SeparatorAndJoining) {
  EXPECT_EQ(withTrailingSeparator(""), "");
  EXPECT_EQ(withTrailingSeparator("/sdb"), "/sdb/");
  EXPECT_EQ(withTrailingSeparator("/sdb/"), "/sdb/");
  EXPECT_EQ(joinPath("/sdb/", "work.dat"), "/sdb/work.dat");
  EXPECT_EQ(joinPath("/sdb/", "/tmp/x.dat"), "/tmp/x.dat");
  EXPECT_EQ(joinPath("", "work.dat"), "work.dat");
}
