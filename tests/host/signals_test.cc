// Signals from outside on the real binary: every signal whose default ends the process ends
// the session with the edits recovered, the file-size limit is a write error, and a stop
// from job control gives the terminal back and takes it again with a full redraw.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/real_binary.h"

namespace fs = std::filesystem;

namespace {

const std::string Binary = SDB_BINARY;

const std::string Env = "*\r\n*\r\n*\r\n*\r\n";
const std::string Schedule = "1992/01/25 first\r\n1992/01/26 second\r\n";

// Waits (at most 10 s) until process $pid sleeps: it has read all its keys and waits for more.
const std::string WaitUntilIdle =
    "for i in $(seq 200); do [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" = S ] && break; sleep 0.05; done; sleep "
    "0.1; ";

// Seven tabs lead from the first cell of the table to the text cell.
const std::string ToTextCell = "\\t\\t\\t\\t\\t\\t\\t";

// A directory with an empty configuration and a small schedule.
struct Fixture : ScratchDir {
  explicit Fixture(const std::string& schedule = Schedule) : ScratchDir("sdb-signals-") {
    writeFile(dir / "SDB.ENV", Env);
    writeFile(dir / "sked.dat", schedule);
  }
  // Runs sdb with keys (printf format) written into a pipe that stays open, sends the signal
  // after a pause and returns the exit code ("" when it did not end).
  std::string runAndSignal(const std::string& keys, const std::string& signalName) const {
    std::string inner = AtFixedDate + shellQuoted(DatedBinary) +
                        " sked.dat -D30 <keys >out.txt 2>err.txt & pid=$!; exec 3>keys; printf " +
                        shellQuoted(keys) + " >&3; sleep 0.3; " + WaitUntilIdle + "kill -" + signalName +
                        " $pid; wait $pid; echo $?";
    return shell("cd " + shellQuoted(dir.string()) + " && mkfifo keys && timeout 20 sh -c " +
                 shellQuoted(inner));
  }
  std::string err() const { return file("err.txt"); }
};

class EndingSignal : public testing::TestWithParam<const char*> {};

TEST_P(EndingSignal, EndsTheSessionWithTheOpenEditRecovered) {
  Fixture f;
  std::string code = f.runAndSignal(ToTextCell + "new ", GetParam());
  ASSERT_FALSE(code.empty()) << "the program did not end";
  int exitCode = std::atoi(code.c_str());
  EXPECT_NE(exitCode, 0);
  EXPECT_LT(exitCode, 128) << "killed by the signal instead of ending the session";
  EXPECT_NE(f.err().find("ended before quitting"), std::string::npos) << f.err();
  EXPECT_EQ(f.file("sked.dat"), Schedule);
  EXPECT_EQ(f.file("sked.dat.save"), "1992/01/25 new first\r\n1992/01/26 second\r\n") << f.err();
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndingSignal,
                         testing::Values("HUP", "INT", "TERM", "QUIT", "USR1", "USR2", "ALRM", "VTALRM",
                                         "PROF", "XCPU", "XFSZ", "IO", "PWR", "SEGV", "ABRT"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The real-time signals, as offsets from SIGRTMIN up to SIGRTMAX: their default ends the
// process too.
class EndingRealTimeSignal : public testing::TestWithParam<int> {};

TEST_P(EndingRealTimeSignal, EndsTheSessionWithTheOpenEditRecovered) {
  const int number = SIGRTMIN + GetParam();
  ASSERT_LE(number, SIGRTMAX);
  Fixture f;
  std::string code = f.runAndSignal(ToTextCell + "new ", std::to_string(number));
  ASSERT_FALSE(code.empty()) << "the program did not end";
  int exitCode = std::atoi(code.c_str());
  EXPECT_EQ(exitCode, 1) << "killed by the signal instead of ending the session";
  EXPECT_NE(f.err().find("ended before quitting: signal SIGRTMIN+" + std::to_string(GetParam())),
            std::string::npos)
      << f.err();
  EXPECT_EQ(f.file("sked.dat"), Schedule);
  EXPECT_EQ(f.file("sked.dat.save"), "1992/01/25 new first\r\n1992/01/26 second\r\n") << f.err();
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndingRealTimeSignal, testing::Values(0, 1, 14, SIGRTMAX - SIGRTMIN),
                         [](const testing::TestParamInfo<int>& info) {
                           return "RTMIN_plus_" + std::to_string(info.param);
                         });

// The kernel signals a write over the file-size limit (SIGXFSZ): the save fails as a write
// error with its number, and the session is not ended as if by a signal from outside.
TEST(FileSizeLimit, ASaveOverTheLimitIsAWriteError) {
  std::string big;
  for (int i = 0; i < 100; ++i)
    big += "1992/01/25 entry " + std::to_string(i) + " with some padding text\r\n";
  Fixture f(big);
  std::string command = "cd " + shellQuoted(f.dir.string()) + " && printf " +
                        shellQuoted(ToTextCell + "new\\r\\033\\033") + " | (ulimit -f 2; " + AtFixedDate +
                        "timeout 20 " + shellQuoted(DatedBinary) +
                        " sked.dat -D30 >out.txt 2>err.txt; echo $?)";
  int exitCode = std::atoi(shell(command).c_str());
  EXPECT_EQ(exitCode, 101) << f.err();
  EXPECT_NE(f.err().find("File too large"), std::string::npos) << f.err();
  EXPECT_EQ(f.err().find("ended before quitting"), std::string::npos) << f.err();
  EXPECT_EQ(f.file("sked.dat"), big);
}

// SIGTERM while a large file is being loaded (the file is open and partly read): the loader
// acts on it at once, even in a non-edit run that never waits for a key.
TEST(LongLoops, LoadingActsOnSigtermAtOnce) {
  std::string many;
  many.reserve(20 << 20);
  for (int i = 0; i < 1000000; ++i)
    many += "1992/01/" + std::to_string(i % 18 + 10) + " e" + std::to_string(i) + "\r\n";
  Fixture f(many);
  std::string script = shellQuoted(Binary) +
                       " sked.dat -X </dev/null >out.txt 2>err.txt & pid=$!\n"
                       "signalled=no\n"
                       // Builtins only, so that a poll takes microseconds: the load is short.
                       "while [ $signalled = no ] && kill -0 $pid 2>/dev/null; do\n"
                       "  for fd in /proc/$pid/fd/*; do\n"
                       "    [[ $fd -ef sked.dat ]] || continue\n"
                       "    pos=0\n"
                       "    while read -r key value; do [ \"$key\" = pos: ] && pos=$value; done \\\n"
                       "      2>/dev/null < /proc/$pid/fdinfo/${fd##*/}\n"
                       "    if [ \"$pos\" -gt 0 ]; then kill -TERM $pid; signalled=yes; break; fi\n"
                       "  done\n"
                       "done\n"
                       "wait $pid; echo $? $signalled\n";
  writeFile(f.dir / "run.sh", script);
  std::string result = shell("cd " + shellQuoted(f.dir.string()) + " && timeout 60 bash run.sh");
  if (result.find("yes") == std::string::npos) GTEST_SKIP() << "the load ended before it could be signalled";
  EXPECT_EQ(result, "1 yes\n") << f.err();
  EXPECT_NE(f.err().find("terminated (SIGTERM)"), std::string::npos) << f.err();
  EXPECT_EQ(f.file("sked.dat"), many);
}

// An interactive shell with job control in a tmux window of its own.
struct JobShell {
  std::string socket = uniqueName("sdbjobs");
  Fixture fixture;

  JobShell() {
    tmux("-f /dev/null new-session -d -x 80 -y 25 -c " + shellQuoted(fixture.dir.string()) +
         " -e LANG=C.UTF-8 'PS1=READY: bash --norc --noprofile --noediting -i'");
  }
  ~JobShell() { tmux("kill-server"); }
  JobShell(const JobShell&) = delete;
  JobShell& operator=(const JobShell&) = delete;

  std::string tmux(const std::string& arguments) const {
    return shell("tmux -L " + socket + " " + arguments + " 2>/dev/null");
  }
  std::string screen() const { return tmux("capture-pane -p -t 0"); }
  std::string show(const std::string& format) const { return tmux("display -p -t 0 '" + format + "'"); }
  // The terminal settings of the window: "icanon" or "-icanon", "echo" or "-echo".
  std::string settings() const {
    return shell("stty -F " + show("#{pane_tty}").substr(0, show("#{pane_tty}").size() - 1) +
                 " -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon -e -echo -e echo | tr '\\n' ' '");
  }
  bool waitFor(const std::string& text, bool present = true) const {
    for (int i = 0; i < 200; ++i) {
      if ((screen().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void type(const std::string& keys) const {
    tmux("send-keys -t 0 " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Starts sdb on the schedule as the foreground job and returns its process id (0 when the
  // table did not come up).
  int startProgram() const {
    if (!waitFor("READY:")) return 0;
    type(shellQuoted(AtFixedDate + shellQuoted(DatedBinary) + " sked.dat -D30 & echo PID=$!; fg") + " Enter");
    if (!waitFor("first")) return 0;
    std::string history = tmux("capture-pane -p -t 0 -a -S -");  // the shell's screen holds PID=
    size_t at = history.rfind("PID=");                           // the echo, not the command line
    return at == std::string::npos ? 0 : std::atoi(history.c_str() + at + 4);
  }
};

TEST(JobControl, AStopGivesTheTerminalBackAndContinueRedrawsEverything) {
  if (!haveCommand("tmux") || !haveCommand("bash")) GTEST_SKIP() << "tmux or bash is missing";
  JobShell job;
  int pid = job.startProgram();
  ASSERT_GT(pid, 0) << job.screen();
  EXPECT_EQ(job.show("#{alternate_on}"), "1\n");

  shell("kill -TSTP " + std::to_string(pid));
  ASSERT_TRUE(job.waitFor("Stopped")) << job.screen();
  EXPECT_EQ(job.show("#{alternate_on} #{cursor_flag}"), "0 1\n") << "the alternate screen was not left";
  EXPECT_EQ(job.settings(), "icanon echo ");

  job.type("fg Enter");
  ASSERT_TRUE(job.waitFor("first")) << job.screen();
  EXPECT_TRUE(job.waitFor("Stopped", false)) << "not redrawn: " << job.screen();
  EXPECT_EQ(job.show("#{alternate_on}"), "1\n");
  EXPECT_EQ(job.settings(), "-icanon -echo ");
  job.type("Escape");  // a key read at once: raw mode again
  EXPECT_TRUE(job.waitFor("0:終了")) << job.screen();
  job.type("Escape");
  job.type("'echo EXIT=$?' Enter");
  EXPECT_TRUE(job.waitFor("EXIT=0")) << job.screen();
}

// A signal that ends the session while a cell is being edited on a real terminal: the terminal
// is given back and what was typed is in the recovery file.
TEST(JobControl, SigquitDuringAnEditRestoresTheTerminalAndRecoversTheEdit) {
  if (!haveCommand("tmux") || !haveCommand("bash")) GTEST_SKIP() << "tmux or bash is missing";
  JobShell job;
  int pid = job.startProgram();
  ASSERT_GT(pid, 0) << job.screen();
  job.type("Tab Tab Tab Tab Tab Tab Tab n e w Space");
  ASSERT_TRUE(job.waitFor("new first")) << job.screen();
  shell("kill -QUIT " + std::to_string(pid));
  ASSERT_TRUE(job.waitFor("sked.dat.save")) << job.screen();  // the exit message
  job.type("'echo EXIT=$?' Enter");
  ASSERT_TRUE(job.waitFor("EXIT=1")) << job.screen();
  EXPECT_EQ(job.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
  EXPECT_EQ(job.settings(), "icanon echo ");
  EXPECT_EQ(job.fixture.file("sked.dat.save"), "1992/01/25 new first\r\n1992/01/26 second\r\n");
  EXPECT_EQ(job.fixture.file("sked.dat"), Schedule);
}

}  // namespace
