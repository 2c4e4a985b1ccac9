// Two runs of the real binary on one schedule file. A run that quits after another run has
// rewritten the file leaves that file alone and puts its own version in NAME.save; a run that
// quits first hands its edits on to the next one; a run without edits writes nothing back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

// The exit code of a run whose edits of a file went to a recovery file instead of the file.
constexpr int EditsBesideExit = 8;

// Key bytes as the program reads them from a pipe.
std::string rights(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += std::string("\0M", 2);
  return keys;
}
const std::string Escape = "\x1b";

// Seven steps right from column 0 of the first row reach its text; a letter typed there goes
// in front of the text and Return stores it.
std::string typeInFrontOfFirstText(char letter) { return rights(7) + letter + "\r"; }

// Leaves the table and quits from the menu.
const std::string Quit = Escape + Escape;

// The configuration names one schedule file; the first row on 22 January 1992 is alpha.
const std::string Configuration = "a.dat\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n";
std::string scheduleWithFirstText(const std::string& text) {
  return "1992/01/23 " + text + "\r\n1992/01/25 10:00 @work beta\r\n1992/01/28 gamma\r\n";
}

using Clock = std::chrono::steady_clock;

// One run of the program at the fixed date, in dir, with its keys on a pipe held by the test.
// Standard output and error go to out-NAME.txt and err-NAME.txt in the directory.
class Program {
 public:
  Program(const fs::path& dir, const std::string& name) : dir_(dir), name_(name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::string out = (dir / ("out-" + name + ".txt")).string();
    std::string err = (dir / ("err-" + name + ".txt")).string();
    child_ = fork();
    if (child_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(dir.c_str()) != 0 || outFd < 0 || errFd < 0 || dup2(fds[0], 0) < 0 || dup2(outFd, 1) < 0 ||
          dup2(errFd, 2) < 0) {
        _exit(126);
      }
      setFixedDateEnvironment();
      execl(DatedBinary.c_str(), DatedBinary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    if (child_ > 0) {
      keys_ = fds[1];
    } else {
      close(fds[1]);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    closeKeys();
    if (child_ > 0 && !reaped_) {
      if (program_ > 0) kill(program_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  bool started() const { return child_ > 0 && keys_ >= 0; }

  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(keys_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Waits until the program has taken every key sent so far and sits waiting for the next
  // one; false when it ended or did not get there within 10 seconds.
  bool waitUntilWaitingForKeys() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (ended()) return false;
      if (program_ <= 0) program_ = findProgram();
      if (program_ > 0 && unreadKeyBytes() == 0 && blockedWaiting(program_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Closes the key pipe and waits for the end (at most 20 seconds); the exit code, or -1.
  int finish() {
    closeKeys();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!ended() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!reaped_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string err() const { return readFile(dir_ / ("err-" + name_ + ".txt")); }

 private:
  void closeKeys() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
  }

  bool ended() {
    if (reaped_) return true;
    if (child_ <= 0) return true;
    if (waitpid(child_, &status_, WNOHANG) == child_) reaped_ = true;
    return reaped_;
  }

  int unreadKeyBytes() const {
    int n = -1;
    return ioctl(keys_, FIONREAD, &n) == 0 ? n : -1;
  }

  static bool isTheBinary(pid_t pid) {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && fs::equivalent(exe, DatedBinary, error) && !error;
  }

  // The program itself: the child, or (under a wrapper) a child of it.
  pid_t findProgram() const {
    if (isTheBinary(child_)) return child_;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat = readFile(entry.path() / "stat");
      size_t nameEnd = stat.rfind(')');
      if (nameEnd == std::string::npos) continue;
      std::istringstream fields(stat.substr(nameEnd + 1));
      char state;
      pid_t parent = 0;
      fields >> state >> parent;
      pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
      if (parent == child_ && isTheBinary(pid)) return pid;
    }
    return 0;
  }

  // Asleep, and (where the kernel tells) inside poll or ppoll, where the key reader waits.
  static bool blockedWaiting(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string stat = readFile(proc + "/stat");
    size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] != 'S') return false;
    std::istringstream syscall(readFile(proc + "/syscall"));
    std::string number;
    if (!(syscall >> number)) return true;  // not readable here: being asleep has to do
    return number == "7" || number == "271";
  }

  fs::path dir_;
  std::string name_;
  pid_t child_ = -1;
  pid_t program_ = 0;
  int keys_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

class TwoPrograms : public ::testing::Test {
 protected:
  ScratchDir scratch{"sdb-two-"};
  const fs::path dir = scratch.dir;
  void (*oldPipeHandler)(int) = SIG_DFL;

  void SetUp() override {
    if (!haveFixedDate()) GTEST_SKIP() << "libfaketime is not installed";
    oldPipeHandler = signal(SIGPIPE, SIG_IGN);  // a program that died early fails the test, not the runner
    writeFile(dir / "SDB.ENV", Configuration);
    writeFile(dir / "a.dat", scheduleWithFirstText("alpha"));
  }
  void TearDown() override { signal(SIGPIPE, oldPipeHandler); }

  std::string file(const std::string& name) const { return scratch.file(name); }
  bool has(const std::string& name) const { return scratch.has(name); }

  // A whole run with the given keys; its exit code.
  int runWhole(const std::string& name, const std::string& keys, std::string* err) {
    Program run(dir, name);
    if (!run.started() || !run.send(keys)) return -1;
    int code = run.finish();
    *err = run.err();
    return code;
  }
};

TEST_F(TwoPrograms, TheLaterQuitKeepsTheOtherVersionAndSavesItsOwnBeside) {
  Program a(dir, "a");
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.send(typeInFrontOfFirstText('x')));
  ASSERT_TRUE(a.waitUntilWaitingForKeys()) << "the first run did not take its keys; " << a.err();

  std::string errB;
  ASSERT_EQ(runWhole("b", typeInFrontOfFirstText('y') + Quit, &errB), 0) << errB;
  // The only word from b: at start-up, that a also has the file loaded.
  EXPECT_EQ(errB, "sdb: " + (dir / "a.dat").string() + " is loaded by another running sdb too\n");
  ASSERT_EQ(file("a.dat"), scheduleWithFirstText("yalpha"));

  ASSERT_TRUE(a.send(Quit));
  EXPECT_EQ(a.finish(), EditsBesideExit) << a.err();
  EXPECT_EQ(file("a.dat"), scheduleWithFirstText("yalpha")) << "the later run wrote over the other's version";
  EXPECT_EQ(file("a.dat.save"), scheduleWithFirstText("xalpha"));
  EXPECT_NE(a.err().find("a.dat.save"), std::string::npos) << a.err();
}

TEST_F(TwoPrograms, ARunThatQuitsFirstHandsItsEditsOn) {
  std::string errA;
  ASSERT_EQ(runWhole("a", typeInFrontOfFirstText('x') + Quit, &errA), 0) << errA;
  EXPECT_EQ(errA, "");
  ASSERT_EQ(file("a.dat"), scheduleWithFirstText("xalpha"));

  std::string errB;
  ASSERT_EQ(runWhole("b", typeInFrontOfFirstText('y') + Quit, &errB), 0) << errB;
  EXPECT_EQ(errB, "");
  EXPECT_EQ(file("a.dat"), scheduleWithFirstText("yxalpha"));
  EXPECT_FALSE(has("a.dat.save"));
}

TEST_F(TwoPrograms, ARunWithoutEditsLeavesTheOtherVersionAlone) {
  Program a(dir, "a");
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.send(rights(7)));  // moving only
  ASSERT_TRUE(a.waitUntilWaitingForKeys()) << "the first run did not take its keys; " << a.err();

  std::string errB;
  ASSERT_EQ(runWhole("b", typeInFrontOfFirstText('y') + Quit, &errB), 0) << errB;

  ASSERT_TRUE(a.send(Quit));
  EXPECT_EQ(a.finish(), 0) << a.err();
  EXPECT_EQ(a.err(), "");
  EXPECT_EQ(file("a.dat"), scheduleWithFirstText("yalpha"));
  EXPECT_FALSE(has("a.dat.save"));
}

// A file long enough that writing it takes a while: the first row is still the given text.
std::string longScheduleWithFirstText(const std::string& text) {
  std::string filler;
  for (int i = 0; i < 100000; ++i)
    filler += "1990/01/01 10:00 filler line number " + std::to_string(i) + "\r\n";
  return scheduleWithFirstText(text) + filler;
}

TEST_F(TwoPrograms, TwoRunsQuittingAtTheSameMomentBothKeepTheirEdits) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    writeFile(dir / "a.dat", longScheduleWithFirstText("alpha"));
    fs::remove(dir / "a.dat.save");
    Program a(dir, "a");
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.send(typeInFrontOfFirstText('x')));
    ASSERT_TRUE(a.waitUntilWaitingForKeys()) << a.err();
    Program b(dir, "b");
    ASSERT_TRUE(b.started());
    ASSERT_TRUE(b.send(typeInFrontOfFirstText('y')));
    ASSERT_TRUE(b.waitUntilWaitingForKeys()) << b.err();
    EXPECT_EQ(b.err(), "sdb: " + (dir / "a.dat").string() + " is loaded by another running sdb too\n");

    ASSERT_TRUE(a.send(Quit));
    ASSERT_TRUE(b.send(Quit));
    const int codeA = a.finish(), codeB = b.finish();
    // One run replaced the file; the other found it changed, kept its own version beside and
    // ended with the code that says so.
    const std::string x = longScheduleWithFirstText("xalpha"), y = longScheduleWithFirstText("yalpha");
    const std::string saved = file("a.dat"), beside = file("a.dat.save");
    EXPECT_TRUE((saved == x && beside == y) || (saved == y && beside == x))
        << "a.dat starts " << saved.substr(0, 20) << ", a.dat.save starts " << beside.substr(0, 20) << "\n"
        << a.err() << b.err();
    EXPECT_EQ(saved == x ? std::make_pair(codeA, codeB) : std::make_pair(codeB, codeA),
              std::make_pair(0, EditsBesideExit))
        << a.err() << b.err();
  }
}

TEST_F(TwoPrograms, ARecoveryFileIsNamedAtStartUpBeforeTheScreen) {
  writeFile(dir / "a.dat.save", scheduleWithFirstText("earlier"));
  Program a(dir, "a");
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.waitUntilWaitingForKeys()) << a.err();
  // Said while the program runs, so before anything was drawn, not with the messages at exit.
  EXPECT_EQ(a.err(), "sdb: a recovery file of " + (dir / "a.dat").string() +
                         " is there: " + (dir / "a.dat.save").string() + "\n");
  ASSERT_TRUE(a.send(Quit));
  EXPECT_EQ(a.finish(), 0) << a.err();
  EXPECT_EQ(file("a.dat.save"), scheduleWithFirstText("earlier"));
  EXPECT_EQ(file("a.dat"), scheduleWithFirstText("alpha"));
}

}  // namespace
