// Installing and packaging: the install tree of the build folder the tests run in, the
// Debian package that cpack makes from it (contents, control fields, its dependencies, the
// unpacked program running), and the manual pages rendering without a warning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/version.h"
#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;

const fs::path Source = SDB_SOURCE_DIR;

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a shell command; its exit status and its standard output (add 2>&1 for both).
CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return shellQuoted(path.string()); }

// The build folder the tests belong to: the nearest folder above the program with a CMakeCache.txt.
fs::path buildFolder() {
  for (fs::path dir = fs::path(SDB_BINARY).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt")) return dir;
    if (dir == dir.root_path()) break;
  }
  return {};
}

// The manual pages of the source tree (sections 1 and 5).
std::vector<fs::path> manualPages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(Source / "man")) {
    std::string extension = entry.path().extension().string();
    if (extension == ".1" || extension == ".5") pages.push_back(entry.path());
  }
  return pages;
}

// Where the package holds a manual page of the source tree.
std::string packedPage(const fs::path& page) {
  return "./usr/share/man/man" + page.extension().string().substr(1) + "/" + page.filename().string() + ".gz";
}

// text with the ASCII letters in upper case.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Expects an installed program to make a first run in an empty folder: --version, --init
// writing the starter, then a non-edit run at the fixed date.
void expectFirstRun(const fs::path& program, const std::string& starter) {
  const std::string locale = "LC_ALL=C.UTF-8 ";
  const std::string sdb = quoted(program);
  CommandResult version = runCommand(locale + sdb + " --version 2>&1");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("sdb ") + ProgramVersion + "\n");

  ScratchDir work("sdb-first-run-");
  CommandResult init = runCommand("cd " + quoted(work.dir) + " && " + locale + sdb + " --init 2>&1");
  EXPECT_EQ(init.status, 0) << init.output;
  EXPECT_EQ(work.file("SDB.ENV"), starter);
  CommandResult agenda =
      runCommand("cd " + quoted(work.dir) + " && " + locale + AtFixedDate + sdb + " -X 2>&1");
  EXPECT_EQ(agenda.status, 0) << agenda.output;
  EXPECT_NE(agenda.output.find("1992/ 1"), std::string::npos) << agenda.output;
  EXPECT_NE(agenda.output.find("開始日"), std::string::npos) << agenda.output;
  EXPECT_EQ(agenda.output.find("not found"), std::string::npos) << agenda.output;
}

}  // namespace

TEST(Install, IntoATemporaryPrefixGivesAProgramThatStarts) {
  const fs::path build = buildFolder();
  ASSERT_FALSE(build.empty());
  if (!haveCommand("cmake")) GTEST_SKIP() << "cmake is not installed";
  ScratchDir prefix("sdb-prefix-");
  CommandResult install =
      runCommand("cmake --install " + quoted(build) + " --prefix " + quoted(prefix.dir) + " 2>&1");
  ASSERT_EQ(install.status, 0) << install.output;

  const fs::path root = prefix.dir;
  EXPECT_TRUE(fs::is_regular_file(root / "bin/sdb"));
  for (const fs::path& page : manualPages()) {
    fs::path installed = root / "share/man" / ("man" + page.extension().string().substr(1)) / page.filename();
    EXPECT_EQ(readFile(installed), readFile(page)) << installed;
  }
  const fs::path examples = root / "share/doc/sdb/examples";
  for (const char* name : {"SDB.ENV", "schedule.dat", "holiday.dat"}) {
    EXPECT_EQ(readFile(examples / name), readFile(Source / "examples" / name)) << name;
  }
  const std::string starter = readFile(Source / "examples/SDB.ENV.starter");
  EXPECT_EQ(readFile(examples / "starter/SDB.ENV"), starter);
  expectFirstRun(root / "bin/sdb", starter);

  // The demo set-up from the installed examples runs too.
  ScratchDir demo("sdb-installed-demo-", examples);
  CommandResult agenda = runCommand("cd " + quoted(demo.dir) + " && LC_ALL=C.UTF-8 " + AtFixedDate +
                                    quoted(root / "bin/sdb") + " -X 2>&1");
  EXPECT_EQ(agenda.status, 0) << agenda.output;
  EXPECT_NE(agenda.output.find("1992/ 1"), std::string::npos) << agenda.output;
}

TEST(DebianPackage, HoldsTheProgramDeclaresItsDependenciesAndRunsUnpacked) {
  for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "gzip"}) {
    if (!haveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const fs::path build = buildFolder();
  ASSERT_FALSE(build.empty());
  ScratchDir out("sdb-deb-");
  CommandResult pack = runCommand("cd " + quoted(build) + " && cpack -G DEB -B " + quoted(out.dir) + " 2>&1");
  ASSERT_EQ(pack.status, 0) << pack.output;

  std::string arch = runCommand("dpkg --print-architecture").output;
  arch.erase(arch.find_last_not_of("\n") + 1);
  const fs::path deb = out.dir / ("sdb_" + std::string(ProgramVersion) + "_" + arch + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << pack.output;

  // Control fields, one at a time.
  auto field = [&](const std::string& name) {
    std::string value = runCommand("dpkg-deb -f " + quoted(deb) + " " + name).output;
    return value.erase(value.find_last_not_of("\n") + 1);
  };
  EXPECT_EQ(field("Package"), "sdb");
  EXPECT_EQ(field("Version"), ProgramVersion);
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_NE(field("Maintainer"), "");
  EXPECT_NE(field("Description").find("text console"), std::string::npos);
  const std::string depends = field("Depends");
  for (const char* library : {"libc6", "libstdc++6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }

  // Contents: the program, every manual page (compressed, as Debian keeps them) and the
  // examples, and nothing of the tests.
  std::set<std::string> paths;
  std::string listing = runCommand("dpkg-deb -c " + quoted(deb) + " | awk '{print $6}'").output;
  for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    paths.insert(listing.substr(start, end - start));
  }
  std::vector<std::string> expected = {
      "./usr/bin/sdb", "./usr/share/doc/sdb/examples/SDB.ENV", "./usr/share/doc/sdb/examples/schedule.dat",
      "./usr/share/doc/sdb/examples/holiday.dat", "./usr/share/doc/sdb/examples/starter/SDB.ENV"};
  for (const fs::path& page : manualPages()) {
    expected.push_back(packedPage(page));
  }
  for (const std::string& path : expected) EXPECT_EQ(paths.count(path), 1u) << path << " in\n" << listing;
  for (const std::string& path : paths) {
    EXPECT_EQ(path.find("test"), std::string::npos) << path;
    EXPECT_EQ(path.find("bench"), std::string::npos) << path;
  }

  // The dependencies resolve on this machine.
  if (haveCommand("apt-get")) {
    CommandResult simulate = runCommand("apt-get install --simulate " + quoted(deb) + " 2>&1");
    EXPECT_EQ(simulate.status, 0) << simulate.output;
    EXPECT_EQ(simulate.output.find("E: "), std::string::npos) << simulate.output;
  }

  ScratchDir unpacked("sdb-unpacked-");
  CommandResult extract = runCommand("dpkg-deb -x " + quoted(deb) + " " + quoted(unpacked.dir) + " 2>&1");
  ASSERT_EQ(extract.status, 0) << extract.output;
  expectFirstRun(unpacked.dir / "usr/bin/sdb", readFile(Source / "examples/SDB.ENV.starter"));
  for (const fs::path& page : manualPages()) {
    CommandResult text = runCommand("gzip -dc " + quoted(unpacked.dir / packedPage(page)));
    EXPECT_EQ(text.status, 0) << page;
    EXPECT_EQ(text.output, readFile(page)) << page;
  }
}

TEST(ManualPages, RenderWithoutWarnings) {
  if (!haveCommand("groff")) GTEST_SKIP() << "groff is not installed";
  std::vector<fs::path> pages = manualPages();
  std::set<std::string> names;
  for (const fs::path& page : pages) names.insert(page.filename().string());
  // The pages that the program's --help and the pages themselves point to.
  for (const char* name : {"sdb.1", "sdb.env.5", "sdb-schedule.5"}) EXPECT_EQ(names.count(name), 1u) << name;

  for (const fs::path& page : pages) {
    CommandResult groff = runCommand("LC_ALL=C.UTF-8 groff -k -ww -z -man -Tutf8 " + quoted(page) + " 2>&1");
    EXPECT_EQ(groff.status, 0) << page;
    EXPECT_EQ(groff.output, "") << page;
    if (haveCommand("man")) {
      CommandResult man =
          runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(page) + " 2>&1 >/dev/null");
      EXPECT_EQ(man.status, 0) << page;
      EXPECT_EQ(man.output, "") << page;
    }
    // The page's title line names it as its file does: .TH NAME SECTION (in any case).
    std::string title =
        ".TH " + upper(page.stem().string()) + " " + page.extension().string().substr(1) + " ";
    EXPECT_NE(upper(readFile(page)).find(title), std::string::npos) << page;
  }
}
