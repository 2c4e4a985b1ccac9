// Ways out of the program: each throws ProgramEnd to the entry (the real main or the test
// harness), which restores the terminal and turns it into an exit code.
#include "host/base/end.h"

#include "host/base/encoding.h"

namespace {

std::string messages;
RecoveryHook* recoveryHook = nullptr;
OpenEditHook* openEditHook = nullptr;
bool recovering = false;  // the hook is running: an end inside it must not run it again

// Clears the re-entry flag however the hook ends.
struct RecoveryGuard {
  RecoveryGuard() { recovering = true; }
  ~RecoveryGuard() { recovering = false; }
};

}  // namespace

void endProgram(int code) { throw ProgramEnd{code}; }

void fatalEnd(int code, const std::string& report) {
  sayAtExit(report);
  throw ProgramEnd{code};
}

void abandonSession(const std::string& reason) {
  sayAtExit("sdb: ended before quitting: " + reason);
  if (recovering) throw ProgramEnd{1};
  RecoveryGuard guard;
  if (OpenEditHook* openEdit = openEditHook) {
    openEditHook = nullptr;  // run once
    try {
      openEdit->commitOpenEdit();
    } catch (const ProgramEnd&) {
      // Ending the edit failed (the heap is full): recover the records as they are.
    }
  }
  if (recoveryHook != nullptr) recoveryHook->writeRecoveryFiles();
  throw ProgramEnd{1};
}

void setRecoveryHook(RecoveryHook* hook) { recoveryHook = hook; }

bool abandoningSession() { return recovering; }

OpenEditHook* setOpenEditHook(OpenEditHook* hook) {
  OpenEditHook* previous = openEditHook;
  openEditHook = hook;
  return previous;
}

void sayAtExit(const std::string& utf8Line) {
  messages += escapeControls(utf8Line);
  messages += '\n';
}

const std::string& exitMessages() { return messages; }

void clearExitMessages() { messages.clear(); }
