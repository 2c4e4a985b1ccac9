// Text files for the program: buffered reading in 1024-byte blocks, writing with safe
// replacement (temporary file, flush, rename), and the DOS-style outcome of each step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TextFile {
  int fd = -1;
  bool writing = false;
  std::string name;       // Shift-JIS name as the program knows it
  std::string hostPath;   // the name converted for the host
  std::string tempPath;   // while writing: the temporary file that replaces hostPath on close
  unsigned char buffer[1024];
  size_t fill = 0;        // bytes in buffer
  size_t next = 0;        // next byte to hand out (reading) / bytes buffered (writing)
  bool physicalEnd = false;
  uint64_t bytesRead = 0;  // bytes taken from the host file so far (reading)
  uint64_t hash = 0;       // running hash of those bytes (reading)

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // A file still open when the program ends through ProgramEnd (a message or a fatal end
  // while it was being read) is closed, and an unfinished write is discarded, so that
  // in-process runs never pile up open files or temporary files.
  ~TextFile();
};

// What a file held when it was read: compared at save time to notice a change made by
// someone else in the meantime.
struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileStamp&) const = default;
};

// The host name of a Shift-JIS file name (converted back to the locale's encoding when it converts).
std::string hostFileName(const std::string& sjisName);

// True when name is not empty and the file can be opened for reading.
bool fileCanBeOpened(const std::string& sjisName);

// True when something of that name is on disk (readable or not, a directory included).
bool filePresent(const std::string& sjisName);

// Opens for reading; a failure ends the program with the DOS error number.
void openTextRead(TextFile& file, const std::string& sjisName);

// Opens for writing: the content goes to a temporary file beside the target until closed.
// A failure ends the program with the DOS error number.
void openTextWrite(TextFile& file, const std::string& sjisName);

// True at the physical end of the file or when the next byte is 0x1A (which is not read).
// A read error ends the program with run-time error 100.
bool textAtEnd(TextFile& file);

// The next byte; only called when textAtEnd is false.
uint8_t textReadByte(TextFile& file);

// Writes bytes; a failure ends the program with run-time error 101 (the old file stays).
void textWrite(TextFile& file, const char* bytes, size_t count);
void textWrite(TextFile& file, const std::string& bytes);

// Closes; for a file being written: flush, sync, rename over the target (keeping its
// permissions, following a symbolic link). A failure ends the program with 101 and leaves
// the old file as it was.
void closeText(TextFile& file);

// Abandons a file being written: the temporary file is removed, the target is untouched.
void discardText(TextFile& file);

// Variants that report instead of ending the program (recovery files while the program is
// ending anyway): 0 on success, else the error number; the old file stays as it was.
int tryOpenTextWrite(TextFile& file, const std::string& sjisName);
int tryTextWrite(TextFile& file, const char* bytes, size_t count);
int tryCloseText(TextFile& file);

// For a file open for reading: reads what is left (without handing it out) and returns the
// stamp of the whole content.
FileStamp stampOfRest(TextFile& file);

// The stamp of the file as it is on disk now (exists = false when it cannot be opened).
FileStamp fileStamp(const std::string& sjisName);
