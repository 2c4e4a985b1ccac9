// The in-process test harness: runs an entry (the whole program or a small piece of it) with a
// fixed clock, scripted key bytes, arguments, environment variables, a working directory with
// fixture files and a heap budget, and hands back what the run left: exit code, screen, console
// bytes, standard output, messages and files. Test-only: the benchmarks, fuzz targets and tests
// link it; the program never does.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/base/heap.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/screen_model.h"

// A key source that hands out a fixed string of bytes, then reports the end of input and
// remembers that the reader asked for more.
struct ScriptedKeys : KeySource {
  std::string bytes;
  size_t next = 0;      // the index of the next byte handed out
  bool ranOut = false;  // a byte was asked for after the last one
  explicit ScriptedKeys(std::string b) : bytes(std::move(b)) {}
  int nextByte() override {
    if (next < bytes.size()) return static_cast<uint8_t>(bytes[next++]);
    ranOut = true;
    return -1;
  }
};

// What a session starts with.
struct SessionSpec {
  HostDate date{1992, 1, 22};
  int32_t secondsOfDay = 9 * 3600;     // the time of day the clock reports
  std::string keys;                    // DOS key bytes: "\x00H" is up (write it as std::string("\0H", 2))
  std::vector<std::string> arguments;  // UTF-8, converted to Shift-JIS like the real entry does
  // Environment variables (UTF-8 values); nothing = unset. "SDB" is unset unless given here,
  // so the environment of the test process never leaks in.
  std::map<std::string, std::optional<std::string>> environment;
  std::string directory;                     // working directory; empty = a fresh temporary directory
  bool keepDirectory = false;                // keep the temporary directory after the run
  std::map<std::string, std::string> files;  // written into the directory before the run (name -> bytes)
  int64_t heapBudget = DefaultHeapBudget;
  // Attach the fast console channel before entry runs, so that a small entry's output reaches
  // the screen model (the whole program sets up its console itself).
  bool fastConsole = true;
};

// What a session left behind.
struct SessionResult {
  int exitCode = 0;
  bool programEnded = false;  // the entry ended through ProgramEnd (not by returning)
  ScreenModel screen;         // the screen as the run left it
  std::string console;        // the raw console byte stream of the fast console channel
  std::string output;         // what went to standard output (the "N" switch, configuration messages)
  std::string messages;       // the lines for standard error (exit messages)
  bool keysRanOut = false;    // the entry asked for a key after the last scripted one
  size_t keysRead = 0;        // key bytes handed out
  std::string directory;      // the working directory (removed unless kept)
  std::map<std::string, std::string> files;  // the directory's files after the run (relative name -> bytes)

  bool hasFile(const std::string& name) const { return files.count(name) != 0; }
  // The bytes of a file after the run; empty when it does not exist.
  std::string file(const std::string& name) const;
};

// Runs entry in a fresh session. The heap is reset first and its blocks stay allocated after
// the run (the program's globals may still point to them) until the next session.
SessionResult runSession(const SessionSpec& setup, const std::function<void()>& entry);
