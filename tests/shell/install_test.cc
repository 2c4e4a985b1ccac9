// Installing and packaging: the install tree of the build folder the tests run in, the
// Debian package that cpack makes from it (contents, control fields, its dependencies, the
// unpacked program running, lintian), the manual pages rendering without a warning in any
// locale, and scripts/install-deps for a user who can install nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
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

// The calendar's heading of the month that holds the moment, in local time ("2027/ 1").
std::string monthHeading(time_t moment) {
  struct tm local {};
  localtime_r(&moment, &local);
  char heading[32];
  std::snprintf(heading, sizeof heading, "%d/%2d", local.tm_year + 1900, local.tm_mon + 1);
  return heading;
}

// Runs an installed sdb's non-edit agenda in folder and expects it to show the month of today.
// The installed program is the static one, whose clock cannot be fixed, so the month is taken
// before and after the run (either will do, should the month turn between them).
CommandResult expectAgendaOfToday(const fs::path& program, const fs::path& folder) {
  const std::string before = monthHeading(time(nullptr));
  CommandResult agenda =
      runCommand("cd " + quoted(folder) + " && LC_ALL=C.UTF-8 " + quoted(program) + " -X 2>&1");
  const std::string after = monthHeading(time(nullptr));
  EXPECT_EQ(agenda.status, 0) << agenda.output;
  EXPECT_TRUE(agenda.output.find(before) != std::string::npos ||
              agenda.output.find(after) != std::string::npos)
      << before << " in\n"
      << agenda.output;
  return agenda;
}

// Expects an installed program to make a first run in an empty folder: --version, --init
// writing the starter, then a non-edit run.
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
  CommandResult agenda = expectAgendaOfToday(program, work.dir);
  EXPECT_NE(agenda.output.find("開始日"), std::string::npos) << agenda.output;
  EXPECT_EQ(agenda.output.find("not found"), std::string::npos) << agenda.output;
}

// A prefix that runs a command as the unprivileged user nobody when the tests run as root.
std::string asUnprivileged() {
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Lets every user read a scratch folder and the files in it (nobody runs tools on it). Links
// are left alone: chmod would change what they point to.
void openToEveryone(const fs::path& dir) {
  chmod(dir.c_str(), 0755);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_symlink()) continue;
    chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
}

// A copy of scripts/install-deps in folder, which every user may read (the checkout may lie
// where the unprivileged user cannot go, such as under /root).
fs::path copyOfInstallDeps(const fs::path& folder) {
  const fs::path copy = folder / "install-deps";
  fs::copy_file(Source / "scripts/install-deps", copy, fs::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0644);
  return copy;
}

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The words of a line.
std::set<std::string> wordsOf(const std::string& line) {
  std::set<std::string> words;
  size_t start = 0;
  while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
    size_t end = line.find(' ', start);
    words.insert(line.substr(start, end - start));
    start = end;
  }
  return words;
}

// The length of the Japanese character (kana, kanji, full- and half-width forms) at text[at]
// in UTF-8, or 0 when another character is there.
size_t japaneseAt(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  unsigned char lead = byte(at);
  if (lead >= 0xE3 && lead <= 0xE9) return 3;
  if (lead == 0xEF && byte(at + 1) >= 0xBC && byte(at + 1) <= 0xBE) return 3;
  return 0;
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
  expectAgendaOfToday(root / "bin/sdb", demo.dir);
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
  // A plain `apt-get install ./sdb_*.deb` brings man, which --help points to.
  EXPECT_EQ(field("Recommends"), "man-db");

  // Contents: the program, every manual page (compressed, as Debian keeps them) and the
  // examples, and nothing of the tests.
  std::set<std::string> paths;
  std::string listing = runCommand("dpkg-deb -c " + quoted(deb) + " | awk '{print $6}'").output;
  for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    paths.insert(listing.substr(start, end - start));
  }
  std::vector<std::string> expected = {"./usr/bin/sdb",
                                       "./usr/share/doc/sdb/examples/SDB.ENV",
                                       "./usr/share/doc/sdb/examples/schedule.dat",
                                       "./usr/share/doc/sdb/examples/holiday.dat",
                                       "./usr/share/doc/sdb/examples/starter/SDB.ENV",
                                       "./usr/share/doc/sdb/copyright",
                                       "./usr/share/doc/sdb/changelog.gz"};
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
    // apt's errors are lines of their own that start "E: " (its "NOTE: " to an ordinary user is not one).
    for (const std::string& line : linesOf(simulate.output))
      EXPECT_NE(line.rfind("E: ", 0), 0u) << simulate.output;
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
  EXPECT_EQ(readFile(unpacked.dir / "usr/share/doc/sdb/copyright"),
            readFile(Source / "cmake/debian/copyright"));
  // The changelog's newest entry is the version the package carries.
  CommandResult changelog = runCommand("gzip -dc " + quoted(unpacked.dir / "usr/share/doc/sdb/changelog.gz"));
  EXPECT_EQ(changelog.status, 0);
  EXPECT_EQ(changelog.output.rfind(std::string("sdb (") + ProgramVersion + ") ", 0), 0u) << changelog.output;

  // lintian finds no error and no warning (its informational tags on hardening flags stay).
  // It runs as an ordinary user, as it asks to.
  if (haveCommand("lintian")) {
    openToEveryone(out.dir);
    CommandResult lint = runCommand("cd " + quoted(out.dir) + " && " + asUnprivileged() +
                                    "env HOME=/tmp lintian --fail-on error,warning " + quoted(deb) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.output;
    for (const std::string& line : linesOf(lint.output)) {
      EXPECT_NE(line.rfind("E: ", 0), 0u) << lint.output;
      EXPECT_NE(line.rfind("W: ", 0), 0u) << lint.output;
    }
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

// man reads the pages in the C locale of a fresh machine and in C.UTF-8 without a warning;
// under C, where the Japanese words cannot show, their English meanings still do.
TEST(ManualPages, ReadInTheCLocaleAndInUtf8) {
  if (!haveCommand("man")) GTEST_SKIP() << "man is not installed";
  struct Expected {
    const char* page;
    std::vector<std::string> utf8;   // under C.UTF-8
    std::vector<std::string> ascii;  // under C
  };
  const std::vector<Expected> cases = {
      {"sdb.1",
       {"1:記入 (edit)", "0:終了 (quit)", "3:ﾌｧｲﾙ (file)", "開始日 (start date)"},
       {"(edit)", "(quit)", "(search)", "(file)", "(start date)", "(end date;", "(category)"}},
      {"sdb.env.5", {"3:ﾌｧｲﾙ (file))"}, {"(file))"}},
      {"sdb-schedule.5", {"@病院 通院", "会議 (meeting)"}, {"(meeting)", "(hospital)", "(Christmas)"}},
      {"sdbcal.1", {}, {}},
  };
  for (const Expected& expected : cases) {
    const fs::path page = Source / "man" / expected.page;
    for (const std::string locale : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(std::string(expected.page) + " under LANG=" + locale);
      ScratchDir err("sdb-man-");
      // Neither justified nor hyphenated, so that the texts are found wherever the lines break
      // once runs of blanks and line ends count as one blank.
      CommandResult man =
          runCommand("env -u LC_ALL -u LANGUAGE LANG=" + locale + " MANWIDTH=80 man --nj --nh -l " +
                     quoted(page) + " 2>" + quoted(err.dir / "stderr"));
      std::string text;
      for (char c : man.output) {
        if (c == '\n') c = ' ';
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
      }
      man.output = text;
      EXPECT_EQ(man.status, 0);
      EXPECT_EQ(err.file("stderr"), "");
      const bool utf8 = locale == "C.UTF-8";
      for (const std::string& text : utf8 ? expected.utf8 : expected.ascii) {
        EXPECT_NE(man.output.find(text), std::string::npos) << text << " in\n" << man.output;
      }
      if (!utf8) {
        for (char c : man.output) ASSERT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << man.output;
      }
    }
  }
}

// Every page declares its encoding on its first line, which man-db's preconv reads, and every
// Japanese word in running text has its English meaning in parentheses right after it (the
// example file lines in .nf blocks are explained in the text around them).
TEST(ManualPages, DeclareTheirEncodingAndGlossEveryJapaneseWord) {
  for (const fs::path& page : manualPages()) {
    SCOPED_TRACE(page.filename().string());
    const std::vector<std::string> lines = linesOf(readFile(page));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "'\\\" -*- coding: UTF-8 -*-");
    bool noFill = false;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      if (line.rfind(".nf", 0) == 0) noFill = true;
      if (line.rfind(".fi", 0) == 0) noFill = false;
      if (noFill || line.rfind(".\\\"", 0) == 0) continue;
      for (size_t at = 0; at < line.size();) {
        if (japaneseAt(line, at) == 0) {
          ++at;
          continue;
        }
        // A run of Japanese words, blanks between them included.
        size_t end = at;
        while (end < line.size()) {
          if (size_t length = japaneseAt(line, end)) {
            end += length;
          } else if (line[end] == ' ' && japaneseAt(line, end + 1) != 0) {
            ++end;
          } else {
            break;
          }
        }
        size_t next = line.find_first_not_of(" \"", end);
        EXPECT_TRUE(next != std::string::npos && line[next] == '(')
            << "line " << n + 1 << ": " << line.substr(at, end - at)
            << " has no English meaning after it: " << line;
        at = end;
      }
    }
  }
}

// scripts/install-deps for a user who is not root and has no sudo: it names the packages of
// the set it was asked for on the exact apt-get line to run as root, and stops with an error.
// The PATH holds bash alone, so the build tools count as missing on any machine.
TEST(InstallDeps, WithoutRootOrSudoPrintsTheAptGetLineAndFails) {
  const std::vector<std::string> buildSet = {"cmake", "make", "g++", "pkg-config", "file", "dpkg-dev"};
  const std::vector<std::string> testTools = {"tmux",   "git",      "clang-format", "clang",
                                              "khal",   "radicale", "vdirsyncer",   "groff",
                                              "man-db", "lintian",  "python3"};
  ScratchDir bin("sdb-bin-");
  fs::create_symlink("/bin/bash", bin.dir / "bash");
  const fs::path script = copyOfInstallDeps(bin.dir);
  openToEveryone(bin.dir);
  struct Case {
    std::string arguments;
    bool withTests;
  };
  for (const Case& run : {Case{"", false}, Case{"--tests", true}}) {
    SCOPED_TRACE("install-deps " + run.arguments);
    CommandResult result =
        runCommand("cd " + quoted(bin.dir) + " && " + asUnprivileged() + "env -i PATH=" + quoted(bin.dir) +
                   " /bin/bash " + quoted(script) + " " + run.arguments + " 2>&1");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find("not root, nor is sudo here"), std::string::npos) << result.output;
    std::string aptLine;
    for (const std::string& line : linesOf(result.output)) {
      if (line.rfind("apt-get update && apt-get install -y --no-install-recommends ", 0) == 0) aptLine = line;
    }
    ASSERT_NE(aptLine, "") << result.output;
    const std::set<std::string> words = wordsOf(aptLine.substr(aptLine.find("-y ") + 3));
    for (const std::string& package : buildSet)
      EXPECT_EQ(words.count(package), 1u) << package << ": " << aptLine;
    for (const std::string& package : testTools) {
      EXPECT_EQ(words.count(package), run.withTests ? 1u : 0u) << package << ": " << aptLine;
    }
  }
}

// With sudo on the PATH it goes through sudo: the update, then the install of what is missing.
// A stand-in sudo records what it was asked and installs nothing.
TEST(InstallDeps, GoesThroughSudoWhenNotRoot) {
  ScratchDir bin("sdb-bin-");
  fs::create_symlink("/bin/bash", bin.dir / "bash");
  const fs::path record = bin.dir / "sudo.log";
  writeFile(bin.dir / "sudo", "#!/bin/bash\necho \"$*\" >>" + shellQuoted(record.string()) + "\n");
  writeFile(record, "");
  const fs::path script = copyOfInstallDeps(bin.dir);
  openToEveryone(bin.dir);
  chmod((bin.dir / "sudo").c_str(), 0755);
  chmod(record.c_str(), 0666);
  CommandResult result =
      runCommand("cd " + quoted(bin.dir) + " && " + asUnprivileged() + "env -i PATH=" + quoted(bin.dir) +
                 " /bin/bash " + quoted(script) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("install-deps: installing for the build: cmake make g++"), std::string::npos)
      << result.output;
  const std::vector<std::string> asked = linesOf(readFile(record));
  ASSERT_EQ(asked.size(), 2u) << readFile(record);
  EXPECT_EQ(asked[0], "apt-get update -q");
  EXPECT_EQ(
      asked[1].rfind(
          "env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake make g++", 0),
      0u)
      << asked[1];
}

// On this machine, where the tests' own set-up has installed both sets, nothing counts as
// missing: every check finds what its package installs.
TEST(InstallDeps, FindsEveryInstalledPackage) {
  ScratchDir folder("sdb-install-deps-");
  const fs::path script = copyOfInstallDeps(folder.dir);
  openToEveryone(folder.dir);
  for (const char* arguments : {"--list", "--list --tests"}) {
    CommandResult result = runCommand("cd " + quoted(folder.dir) + " && " + asUnprivileged() + "bash " +
                                      quoted(script) + " " + arguments + " 2>&1");
    EXPECT_EQ(result.status, 0) << arguments << ": " << result.output;
    EXPECT_EQ(result.output, "") << arguments;
  }
}
