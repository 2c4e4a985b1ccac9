// The process's terminal: raw mode of standard input, giving it back on a stop, the size of
// the terminal, and the renderer that shows the screen emulation on standard output.
#pragma once
#include <cstddef>

class ScreenModel;

// A standard stream that is closed would be the number the next open gets (the signal pipe,
// a schedule file), read as keys or written as the screen: each one closed is opened on
// /dev/null instead, so that a closed input ends like the end of piped input. Called first.
void openClosedStandardStreams();

// Notes what standard input and output are, ignores SIGPIPE (a failed write is reported
// instead), puts a terminal on standard input into raw mode and allows rendering when standard
// output is a terminal. Called once by runAsProcess, after it installed the signal handlers.
void terminalStart();

bool stdinIsTerminal();
bool stdoutIsTerminal();

// Raw mode of standard input: no echo, no line editing, no signal or flow-control keys,
// CR not turned into LF. Leaving it restores the settings found at start.
void enterRawMode();
void leaveRawMode();

// With nonEdit the screen emulation is not drawn while the program runs.
void terminalSetNonEdit(bool nonEdit);
bool terminalNonEdit();

// The size of the terminal that the screen emulation will be drawn on; false when it is not
// drawn on one (standard output is not a terminal, a non-edit run) or the size is not known.
bool terminalSizeForScreen(int& columns, int& rows);

// True while the terminal is too small for the screen emulation, so that it shows the notice
// in its place: keys then do nothing but quit.
bool terminalShowsNotice(const ScreenModel& model);

// True once the program has sent anything to the screen emulation.
bool terminalScreenUsed();

// After a change of the screen emulation: notes that the terminal needs bringing up to date
// (starting the renderer at the first change when rendering is allowed). Nothing is written
// until the next flush.
void terminalScreenChanged(const ScreenModel& model);

// Sends everything that changed since the last flush in one write: called before the program
// waits for a key, on a resize and at the end.
void terminalFlush();

// The renderer's destination in place of standard output (a test's fake terminal).
struct TerminalOutput {
  virtual ~TerminalOutput() = default;
  // Writes bytes to the terminal; false when it is gone.
  virtual bool write(const char* bytes, size_t count) = 0;
};

// Renders on output, a terminal of columns x rows, as if standard output were that terminal;
// nullptr puts standard output back. Either way the renderer starts afresh.
void setTerminalOutput(TerminalOutput* output, int columns, int rows);

// A resize of the terminal that setTerminalOutput put in place (a test's): it shows the model
// at the new size at once, as after SIGWINCH.
void resizeTerminalOutput(const ScreenModel& model, int columns, int rows);

// Measures the terminal again and redraws the whole screen.
void terminalResized(const ScreenModel& model);

// True once a write to the terminal failed: the terminal is gone.
bool terminalLost();

// Waits until standard input can be read or a signal came, at most timeoutMs (-1: no limit).
// 1: input ready (or at its end), 0: timeout, -1: a signal came.
int waitForInput(int timeoutMs);

// Undoes everything the process did to the terminal: plain attributes, cursor shown,
// alternate screen left, raw mode left. Safe to call more than once.
void restoreTerminal();

// Restores the terminal with async-signal-safe calls only and no allocation: from a signal
// handler before the process dies of a fault signal, or when memory has run out.
void restoreTerminalInHandler();

// A stop: remembers what was on (raw mode, the screen on view) and restores the terminal.
void terminalSuspend();

// After a continue: takes the terminal again (raw mode, the alternate screen) as it was
// before the stop and redraws the whole screen.
void terminalResume(const ScreenModel& model);

// Writes every byte to a file descriptor, retrying after signals and partial writes.
bool writeAllBytes(int fd, const char* bytes, size_t count);
