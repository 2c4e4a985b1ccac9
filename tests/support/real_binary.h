// Helpers for tests that run the real sdb binary: shell commands and quoting, the fixed date
// under faketime, and a tmux server of the test's own (whole files and scratch folders are in
// support/files.h, included here).
// The binary's path and the demo folder come from the test programs (SDB_BINARY,
// SDB_SOURCE_DIR), so they are passed in here; DatedBinary is the one program path kept here.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

// The date every run sees: the clock starts there when the program starts and runs on.
inline constexpr char FixedDate[] = "1992-01-22 10:00:00";

// The program that the runs at FixedDate start: sdb built by the tests from the same objects as
// the shipped binary, but linked dynamically. The shipped sdb is static, and a static program
// loads no preloaded library, so libfaketime cannot set its clock. Every run that does not need
// the fixed date starts the shipped binary (SDB_BINARY).
inline const std::string DatedBinary = SDB_DYNAMIC_BINARY;

// The environment variables that make a program started with them see FixedDate: libfaketime
// preloaded directly (the faketime wrapper's shared semaphore now and then fails to open).
// Empty when libfaketime is not installed.
std::vector<std::pair<std::string, std::string>> fixedDateEnvironment();

// Sets fixedDateEnvironment() in this process's environment (in a child before exec).
void setFixedDateEnvironment();

// A shell command prefix that runs the command after it at FixedDate.
std::string atFixedDate();

// atFixedDate(), as the prefix the tests put before a command.
inline const std::string AtFixedDate = atFixedDate();

// True when runs at FixedDate are possible (libfaketime is installed).
bool haveFixedDate();

// What is wrong with the terminal a tmux run left behind, given the screen after it ended (the
// run's "stty" lines included): "" when the program's menu is gone (the alternate screen was
// left) and the terminal reads lines with echo again.
std::string terminalLeftProblems(const std::string& after);

// Runs a shell command and returns its standard output.
std::string shell(const std::string& command);

// text as one word for the shell, in single quotes.
std::string shellQuoted(const std::string& text);

// True when the shell finds the command.
bool haveCommand(const std::string& name);

// A tmux server of its own with one window (80 x 25 unless told) running the binary (under the
// fixed date, with arguments) in a scratch copy of copyOf; after the program ends the shell
// prints its exit code and the terminal settings, then waits. The session's processes are
// ended with the server, those that outlive its hang-up killed.
struct TmuxSession {
  std::string socket = uniqueName("sdbtmux");
  ScratchDir scratch;
  int panePid = 0;  // the pane's shell, the leader of the session its processes run in

  TmuxSession(const std::string& binary, const std::filesystem::path& copyOf, const std::string& arguments,
              int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs tmux with arguments on this server; its standard output.
  std::string tmux(const std::string& arguments) const;
  // The window's text as tmux shows it.
  std::string screen() const;
  std::vector<std::string> lines() const;
  // Waits until the screen shows text (up to 10 seconds).
  bool waitFor(const std::string& text) const;
  // send-keys with arguments, then a pause (keys apart by more than the escape time).
  void sendKeys(const std::string& arguments, std::chrono::milliseconds pause) const;
};
