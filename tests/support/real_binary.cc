// Helpers for tests that run the real sdb binary.
#include "support/real_binary.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

// The exit status is dropped, so callers judge by the text alone: a pipe that cannot be opened and
// a command that prints nothing both give "".
std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '', which is
  // still one word.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

namespace {

// The libfaketime library of the installed package, or "" when there is none.
std::string fakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/faketime", "/usr/lib/aarch64-linux-gnu/faketime",
                          "/usr/lib/faketime", "/usr/local/lib/faketime"}) {
    fs::path library = fs::path(dir) / "libfaketime.so.1";
    std::error_code error;
    // The error_code overload keeps exists from throwing, so a directory that cannot be examined
    // counts as one without the library.
    if (fs::exists(library, error)) return library.string();
  }
  return "";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> fixedDateEnvironment() {
  std::string library = fakeTimeLibrary();
  // With no variables setFixedDateEnvironment changes nothing and atFixedDate gives a bare "env ",
  // so programs still run, but at the real date; haveFixedDate tells the two cases apart.
  if (library.empty()) return {};
  // "@" starts the clock at the date and lets it run; the monotonic clock stays real so that
  // the key reader's escape time is measured as it is for a user.
  return {{"LD_PRELOAD", library},
          {"FAKETIME", std::string("@") + FixedDate},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          {"FAKETIME_NO_CACHE", "1"}};
}

void setFixedDateEnvironment() {
  for (const auto& [name, value] : fixedDateEnvironment()) setenv(name.c_str(), value.c_str(), 1);
}

// Runs during static initialisation to fill AtFixedDate, so it must not depend on dynamically
// initialised globals of other sources. Quoting is needed because the value of FAKETIME contains a
// space.
std::string atFixedDate() {
  std::string prefix = "env ";
  for (const auto& [name, value] : fixedDateEnvironment()) prefix += name + "=" + shellQuoted(value) + " ";
  return prefix;
}

bool haveFixedDate() { return !fakeTimeLibrary().empty(); }

bool haveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TmuxSession::TmuxSession(const std::string& binary, const fs::path& copyOf, const std::string& arguments,
                         int columns, int rows)
    : scratch("sdb-tmux-", copyOf) {
  std::string script =
      AtFixedDate + shellQuoted(binary) + " " + arguments +
      "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon -e -echo -e echo; "
      "sleep 60";
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
       shellQuoted(scratch.dir.string()) + " -e LANG=C.UTF-8 " + shellQuoted(script));
  panePid = std::atoi(tmux("display-message -p -t 0 '#{pane_pid}'").c_str());
}

namespace {

// The processes of the terminal session sid (the sixth field of /proc/PID/stat).
std::vector<int> sessionProcesses(int sid) {
  std::vector<int> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    int ppid = 0, pgrp = 0, session = 0;
    if (fields >> state >> ppid >> pgrp >> session && session == sid && state != "Z") {
      pids.push_back(std::atoi(name.c_str()));
    }
  }
  return pids;
}

}  // namespace

TmuxSession::~TmuxSession() {
  tmux("kill-server");
  if (panePid <= 0) return;
  // The hang-up ends the program at once; one that is still there after two seconds (a
  // sanitizer's leak check stuck at exit has been seen) is killed, so that no test leaves a
  // process behind to take a processor from the rest of the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!sessionProcesses(panePid).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int pid : sessionProcesses(panePid)) kill(pid, SIGKILL);
}

std::string TmuxSession::tmux(const std::string& arguments) const {
  return shell("tmux -L " + socket + " " + arguments + " 2>/dev/null");
}

std::string TmuxSession::screen() const { return tmux("capture-pane -p -t 0"); }

std::vector<std::string> TmuxSession::lines() const {
  std::vector<std::string> rows;
  std::stringstream in(screen());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

bool TmuxSession::waitFor(const std::string& text) const {
  // 200 tries 50 ms apart make the 10 seconds; the time taken by the captures comes on top.
  for (int i = 0; i < 200; ++i) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TmuxSession::sendKeys(const std::string& arguments, std::chrono::milliseconds pause) const {
  tmux("send-keys -t 0 " + arguments);
  std::this_thread::sleep_for(pause);
}

std::string terminalLeftProblems(const std::string& after) {
  std::string problems;
  if (after.find("0:終了") != std::string::npos) problems += "the alternate screen was not left; ";
  if (after.find("\nicanon") == std::string::npos) problems += "not in canonical mode; ";
  if (after.find("\necho") == std::string::npos) problems += "echo is off; ";
  return problems;
}
