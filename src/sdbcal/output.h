// Text output of sdbcal's commands: standard output in large writes, JSON strings, and the
// display width of UTF-8 text.
#pragma once
#include <string>

// The report of an allocation that failed, the program's own heap's or the C library's.
inline constexpr char OutOfMemoryReport[] =
    "sdbcal: out of memory; stopped (a schedule file is only ever replaced by a complete new one)\n";

// Bytes for standard output, written out whenever a large piece has gathered.
struct OutputBuffer {
  std::string bytes;
  bool failed = false;  // a write to standard output failed
};

// Appends text and writes the buffer out when it is large.
void bufferAppend(OutputBuffer& buffer, const std::string& text);

// Writes what is left; false when any write failed.
bool bufferFlush(OutputBuffer& buffer);

// Text as a JSON string literal, quotes included (UTF-8 in, control characters escaped).
std::string jsonString(const std::string& utf8);

// The columns UTF-8 text takes on a terminal: wide and full-width characters count two,
// combining marks none, everything else one.
int displayWidth(const std::string& utf8);
