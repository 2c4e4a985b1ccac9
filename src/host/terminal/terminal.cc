// The terminal of the process: termios raw mode, giving the terminal back on a stop and
// taking it again, waiting for input or a signal, and the renderer's connection to
// standard output.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/terminal/renderer.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/signals.h"

namespace {

bool inputIsTerminal = false;
bool outputIsTerminal = false;
bool renderingAllowed = false;  // standard output is a terminal (set by terminalStart)
bool nonEditRun = false;
bool screenUsed = false;
bool rendering = false;  // the renderer has entered the alternate screen
bool lost = false;

bool rawMode = false;
termios savedSettings;
termios rawSettings;
bool suspendedRaw = false;        // raw mode was on when the terminal was given back
bool suspendedRendering = false;  // the screen was on view when the terminal was given back

Renderer& renderer() {
  static Renderer instance;
  return instance;
}

TerminalOutput* fakeOutput = nullptr;  // a test's terminal in place of standard output
int fakeColumns = ScreenColumns;
int fakeRows = ScreenMaxRows;
std::string unsent;                         // renderer bytes held back for the next write
const ScreenModel* changedModel = nullptr;  // the model, when it changed since the last flush

// The terminal's size; false when it cannot be measured.
bool terminalSize(int& columns, int& rows) {
  if (fakeOutput != nullptr) {
    columns = fakeColumns;
    rows = fakeRows;
    return true;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

void measureTerminal() {
  int columns = ScreenColumns;
  int rows = ScreenMaxRows;
  if (!terminalSize(columns, rows)) {
    columns = ScreenColumns;
    rows = ScreenMaxRows;
  }
  renderer().setTerminalSize(columns, rows);
}

// Sends renderer output to the terminal, after whatever was held back, in one write; a
// failed write means the terminal is gone.
void sendToTerminal(const std::string& bytes) {
  if (lost) return;
  std::string out = std::move(unsent);
  unsent.clear();
  out += bytes;
  if (out.empty()) return;
  bool written = fakeOutput != nullptr ? fakeOutput->write(out.data(), out.size())
                                       : writeAllBytes(STDOUT_FILENO, out.data(), out.size());
  if (!written) lost = true;
}

}  // namespace

bool writeAllBytes(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd wait{fd, POLLOUT, 0};
        if (poll(&wait, 1, -1) < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    if (n == 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

void terminalStart() {
  inputIsTerminal = isatty(STDIN_FILENO) == 1;
  outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  renderingAllowed = outputIsTerminal;
  signal(SIGPIPE, SIG_IGN);
  std::atexit(restoreTerminal);
  if (inputIsTerminal) enterRawMode();
}

bool stdinIsTerminal() { return inputIsTerminal; }
bool stdoutIsTerminal() { return outputIsTerminal; }

void enterRawMode() {
  if (rawMode || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  termios raw = savedSettings;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Output processing stays as it was: messages written with "\n" still start a new line.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    rawSettings = raw;
    rawMode = true;
  }
}

void leaveRawMode() {
  if (!rawMode) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  rawMode = false;
}

void terminalSetNonEdit(bool nonEdit) { nonEditRun = nonEdit; }
bool terminalNonEdit() { return nonEditRun; }
bool terminalScreenUsed() { return screenUsed; }

bool terminalSizeForScreen(int& columns, int& rows) {
  if (!renderingAllowed || nonEditRun) return false;
  return terminalSize(columns, rows);
}

bool terminalShowsNotice(const ScreenModel& model) {
  return rendering && !lost && renderer().tooSmallFor(model.rows());
}

void terminalScreenChanged(const ScreenModel& model) {
  screenUsed = true;
  if (!renderingAllowed || nonEditRun || lost) return;
  if (!rendering) {
    unsent = renderer().enter();  // goes out with the first flush
    measureTerminal();
    rendering = true;
  }
  changedModel = &model;
}

void terminalFlush() {
  if (!rendering || changedModel == nullptr) return;
  const ScreenModel& model = *changedModel;
  changedModel = nullptr;
  sendToTerminal(renderer().update(model));
}

void setTerminalOutput(TerminalOutput* output, int columns, int rows) {
  fakeOutput = output;
  fakeColumns = columns;
  fakeRows = rows;
  renderingAllowed = output != nullptr || outputIsTerminal;
  rendering = false;
  lost = false;
  unsent.clear();
  changedModel = nullptr;
  renderer() = Renderer();
}

void terminalResized(const ScreenModel& model) {
  if (!rendering) return;
  measureTerminal();
  changedModel = &model;
  terminalFlush();
}

void resizeTerminalOutput(const ScreenModel& model, int columns, int rows) {
  fakeColumns = columns;
  fakeRows = rows;
  terminalResized(model);
}

bool terminalLost() { return lost; }

int waitForInput(int timeoutMs) {
  terminalFlush();
  if (lost) return -1;  // the terminal went away as it was brought up to date: the reader ends
  int wakeFd = signalWakeFd();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int n = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (n < 0) return errno == EINTR ? -1 : 1;  // any other failure: let the read report it
  if (n == 0) return 0;
  if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
    drainSignalWake();
    return -1;
  }
  return 1;
}

void restoreTerminal() {
  if (rendering) {
    // The last changes and the way out in one write.
    std::string last = changedModel != nullptr ? renderer().update(*changedModel) : std::string();
    changedModel = nullptr;
    sendToTerminal(last + renderer().leave());
    rendering = false;
  }
  leaveRawMode();
}

void restoreTerminalInHandler() {
  // Only async-signal-safe calls: the bytes Renderer::leave sends, and the saved settings.
  static const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  if (rendering && !lost) {
    ssize_t ignored = write(STDOUT_FILENO, leave, sizeof leave - 1);
    (void)ignored;
  }
  rendering = false;
  if (rawMode) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  rawMode = false;
}

void terminalSuspend() {
  suspendedRaw = rawMode;
  suspendedRendering = rendering;
  restoreTerminal();
}

void terminalResume(const ScreenModel& model) {
  bool raw = suspendedRaw || rawMode;
  bool render = suspendedRendering || rendering;
  suspendedRaw = suspendedRendering = false;
  if (raw && rawMode) {
    tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);  // the shell may have changed the settings
  } else if (raw) {
    enterRawMode();
  }
  if (!render || lost) return;
  unsent = renderer().enter();  // the update below draws every cell and goes out with it
  measureTerminal();
  rendering = true;
  sendToTerminal(renderer().update(model));
}
