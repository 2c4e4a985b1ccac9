// Ways out of the program: the normal end, the fatal end with an error number, and the
// end caused by hang-up, a signal or the end of key input.
#pragma once
#include <string>

// DOS error numbers and run-time error numbers used as exit codes.
enum ErrorNumber : int {
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  DiskReadError = 100,
  DiskWriteError = 101,
  HeapOverflow = 203,
};

// Thrown by the functions below and caught by the program's entry (the real main or the
// test harness), which restores the terminal and turns it into an exit code.
struct ProgramEnd {
  int code;
};

// Ends the program with this exit code (normal end, configuration messages).
[[noreturn]] void endProgram(int code);

// Fatal end: nothing is saved; the entry restores the terminal, writes the one-line report
// on standard error and exits with the error number.
[[noreturn]] void fatalEnd(int code, const std::string& report);

// End of key input, hang-up or a termination signal: modified slots go to recovery files,
// the user is told on standard error, and the program exits with a non-zero code.
[[noreturn]] void abandonSession(const std::string& reason);

// The two things abandonSession asks of the program above the host layer, each an object
// the program puts in place: the open edit, ended first, and the recovery files, written then.

// Writes the recovery files of the modified slots; it says what it did through sayAtExit.
// The file set installs it when it loads the slots.
struct RecoveryHook {
  virtual ~RecoveryHook() = default;
  virtual void writeRecoveryFiles() = 0;
};
// Puts a recovery hook in place; nullptr removes it.
void setRecoveryHook(RecoveryHook* hook);

// True while abandonSession is writing the recovery files.
bool abandoningSession();

// The edit open at this moment: ends it as if it had been ended with Return, so that what was
// typed is in the record the recovery files are written from. The table installs one around
// its cell editors. abandonSession runs it once, before the recovery hook.
struct OpenEditHook {
  virtual ~OpenEditHook() = default;
  virtual void commitOpenEdit() = 0;
};
// Puts an open-edit hook in place (nullptr: none) and returns the one it replaced.
OpenEditHook* setOpenEditHook(OpenEditHook* hook);

// Installs an open-edit hook for the life of the edit (also when a ProgramEnd unwinds it),
// then puts back the one before.
struct OpenEditScope {
  OpenEditHook* previous;
  explicit OpenEditScope(OpenEditHook& hook) : previous(setOpenEditHook(&hook)) {}
  ~OpenEditScope() { setOpenEditHook(previous); }
  OpenEditScope(const OpenEditScope&) = delete;
  OpenEditScope& operator=(const OpenEditScope&) = delete;
};

// Lines for standard error after the terminal is restored (unsaved slots, recovery files,
// the fatal report). Kept in the order said.
void sayAtExit(const std::string& utf8Line);
const std::string& exitMessages();
void clearExitMessages();
