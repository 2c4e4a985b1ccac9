// Text files for the program: buffered reading in 1024-byte blocks, writing with safe
// replacement (temporary file, flush, rename), recovery files that never replace anything,
// the lock that makes a save one step against other runs, and the DOS-style outcome of each
// step. Every call to the file system goes through disk() (host/files/disk.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextFile {
  int fd = -1;
  bool writing = false;
  bool inPlace = false;    // writing a new recovery file directly, with no temporary and no rename
  bool overwrite = false;  // writing over the file itself, in place (tryOpenTextOverwrite)
  std::string name;        // Shift-JIS name as the program knows it
  std::string hostPath;    // the name converted for the host
  std::string tempPath;    // while writing: the temporary file that replaces hostPath on close
  unsigned char buffer[1024];
  size_t fill = 0;  // bytes in buffer
  size_t next = 0;  // next byte to hand out (reading) / bytes buffered (writing)
  bool physicalEnd = false;
  uint64_t bytesRead = 0;     // bytes taken from the host file so far (reading)
  uint64_t sizeAtOpen = 0;    // the file's size when it was opened for reading
  uint64_t hash = 0;          // running hash of those bytes (reading)
  uint64_t bytesWritten = 0;  // bytes sent to the host file so far (writing)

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

// What a name is on disk, following symbolic links.
enum class FileKind { Missing, Regular, NotRegular };

// The host name of a Shift-JIS file name (converted back to the locale's encoding when it converts).
std::string hostFileName(const std::string& sjisName);

// What the name is on disk: missing, a regular file, or something else (a directory, a device, a FIFO).
FileKind fileKind(const std::string& sjisName);

// The size in bytes of a regular file; 0 for anything else or a name not there.
uint64_t fileByteSize(const std::string& sjisName);

// True when name is not empty and names a regular file that can be opened for reading.
bool fileCanBeOpened(const std::string& sjisName);

// True when something of that name is on disk (readable or not, a directory included).
bool filePresent(const std::string& sjisName);

// True when the start of a regular file (its first 64 KiB) is UTF-8 text beyond ASCII rather
// than Shift-JIS (isUtf8BeyondAscii); false for anything that cannot be read. A look at the
// file only: it reads outside the load path and changes nothing.
bool fileLooksLikeUtf8(const std::string& sjisName);

// Opens for reading; a failure ends the program with the DOS error number. Only a regular
// file is opened: anything else fails as access denied.
void openTextRead(TextFile& file, const std::string& sjisName);

// The same without ending the program: false (errno tells why) when the file is not there or
// cannot be opened, where fileCanBeOpened is false.
bool tryOpenTextRead(TextFile& file, const std::string& sjisName);

// Opens for writing: the content goes to a temporary file beside the target until closed,
// given the target's owner and group. A failure (also a target that only a write in place could
// keep as it is) ends the program with the DOS error number.
void openTextWrite(TextFile& file, const std::string& sjisName);

// True at the physical end of the file or when the next byte is 0x1A (which is not read).
// A read error ends the program with run-time error 100.
bool textAtEnd(TextFile& file);

// The next byte; only called when textAtEnd is false.
uint8_t textReadByte(TextFile& file);

// Writes bytes; a failure ends the program with run-time error 101 (the old file stays).
void textWrite(TextFile& file, const char* bytes, size_t count);
// The same for a string.
void textWrite(TextFile& file, const std::string& bytes);

// Closes; for a file being written: flush, sync, rename over the target (keeping its
// permissions, following a symbolic link), sync of the folder. A failure ends the program
// with 101 and leaves the old file as it was.
void closeText(TextFile& file);

// Abandons a file being written: the temporary (or unfinished recovery) file is removed,
// the target is untouched.
void discardText(TextFile& file);

// tryOpenTextWrite's answer when the file can be written but not replaced by a new one:
// its folder takes no new file (errno EACCES or EPERM), or a new file could not be given the
// file's owner and group (errno EPERM). Only a write in place (tryOpenTextOverwrite) keeps it.
constexpr int ReplaceNotPossible = -1;

// Variants that report instead of ending the program: 0 on success, else the error number
// (errno tells the cause) or ReplaceNotPossible; the old file stays as it was.
int tryOpenTextWrite(TextFile& file, const std::string& sjisName);
// Opens the file itself (following links) for writing over its content in place: its owner,
// group, permissions and links stay. Closing flushes, cuts the file to what was written and
// syncs it. A failure part-way leaves the file partly rewritten, so the caller keeps a copy of
// the content elsewhere first. 0 or the error number (errno tells the cause).
int tryOpenTextOverwrite(TextFile& file, const std::string& sjisName);
// Buffered write that reports instead of ending the program.
int tryTextWrite(TextFile& file, const char* bytes, size_t count);
// Close that reports instead of ending the program.
int tryCloseText(TextFile& file);

// Creates a new recovery file for the slot file sjisSlotName: NAME.save, else NAME.save.1,
// NAME.save.2, ... (the first free name), created new (never through a link, never over an
// existing file) with the slot file's permission bits, in folder (a host path ending in "/")
// or, when folder is empty, beside the file a link leads to. It gets the slot file's group
// where this user may give it; where not, its group has only what others have on the slot
// file, so that no group reads it that cannot read the file. Written straight in; closing
// syncs it and its folder. 0 or the error number; file.hostPath is the chosen name.
int tryOpenRecoveryWrite(TextFile& file, const std::string& sjisSlotName, const std::string& folder);

// Removes a recovery file this run wrote (a host path) once it is no longer needed.
void removeRecoveryFile(const std::string& hostPath);

// The recovery files that lie beside a slot file (NAME.save, NAME.save.N), as host paths.
std::vector<std::string> recoveryFilesOf(const std::string& sjisName);

// The host folder (ending in "/") of the file a slot name leads to, following links.
std::string hostFolderOf(const std::string& sjisName);

// Held around the check for a change on disk, the write and the rename of one slot file: an
// advisory lock on the folder of the file, so that other runs saving there wait. Locking the
// folder itself needs no lock file, so read-only folders and links behave as without it.
struct SaveLock {
  int fd = -1;
  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  // Releases the lock.
  ~SaveLock();
};

// How a wait for the save lock ended.
enum class LockOutcome {
  Locked,    // the lock is held (or the folder cannot be locked, and the save goes on without it)
  NoFolder,  // the folder cannot be opened: there is nothing to replace there either
  TimedOut,  // another program held the lock for the whole of saveLockLimitMs
};

// How long a wait for the save lock goes on before the waiter is told (the notice) and at
// most, in milliseconds. Tests make them short.
extern int saveLockNoticeMs;
extern int saveLockLimitMs;

// Called once when a wait for the save lock has lasted saveLockNoticeMs; hostFolder is the
// folder whose lock is awaited.
using LockWaitNotice = void (*)(const std::string& hostFolder);

// Waits for the save lock of the folder of sjisName, acting on end signals meanwhile, for at
// most saveLockLimitMs; notice (when not nullptr) is called once the wait gets long.
LockOutcome lockForSaving(SaveLock& lock, const std::string& sjisName, LockWaitNotice notice);

// Removes the temporary files (.NAME.tmp-XXXXXX) that a save of this file killed part-way
// left behind; called under the save lock. The host paths of the files removed.
std::vector<std::string> removeStaleTemporaries(const std::string& sjisName);

// Keeps the file open with a shared lock for the rest of the run, so that other runs can
// see that it is loaded; true when another running program has it loaded already.
bool markFileInUse(const std::string& sjisName);

// Gives up every mark of markFileInUse (the start of a run).
void releaseFilesInUse();

// For a file open for reading: reads what is left (without handing it out) and returns the
// stamp of the whole content.
FileStamp stampOfRest(TextFile& file);

// The stamp of the file as it is on disk now (exists = false when it cannot be opened).
FileStamp fileStamp(const std::string& sjisName);

// The DOS error number for "the file exists", the outcome AlreadyThere.
constexpr int FileExistsError = 80;

// How creating a new file ended.
enum class NewFileOutcome { Created, AlreadyThere, Failed };

// Creates sjisName with exactly these bytes (permissions 0666 less the umask), synced to disk.
// Nothing is written when a file, a link or anything else of that name is there. On a
// failure a partly written file is removed and whyNot says why (UTF-8); errorNumber is the
// DOS error number of the failure (0 when created).
NewFileOutcome createNewFile(const std::string& sjisName, const std::string& bytes, std::string& whyNot,
                             int& errorNumber);
