// Plain files of one folder, for programs that keep one item a file (sdbcal's vdir): listing
// with the figures that tell a change, whole reads, replacement by a temporary file renamed
// into place, removal, and appending to a file of the program's own. Paths are host paths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a regular file of a folder is on disk: enough to see that it may have changed.
struct FolderFile {
  std::string name;  // without the folder
  uint64_t size = 0;
  int64_t modified = 0;  // mtime in nanoseconds
  uint64_t inode = 0;
  bool operator==(const FolderFile&) const = default;
};

// The regular files of folder whose names end in suffix (links followed), sorted by name.
// False with the cause (strerror) when the folder cannot be read.
bool listFolderFiles(const std::string& folder, const std::string& suffix, std::vector<FolderFile>& files,
                     std::string& error);

// The figures of one file; false when it is not a regular file there.
bool statFolderFile(const std::string& folder, const std::string& name, FolderFile& file);

// Reads a whole regular file; false with the cause.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces (or creates) folder/name with bytes: written to a temporary file of the folder
// whose name is "." + name + tempMark + random letters (so that it never carries the folder's
// file extension), synced, renamed into place, the folder synced. The old file stays as it was
// on any failure. False with the cause.
bool replaceFolderFile(const std::string& folder, const std::string& name, const std::string& bytes,
                       const std::string& tempMark, std::string& error);

// Removes folder/name and syncs the folder; a file already gone is no failure.
bool removeFolderFile(const std::string& folder, const std::string& name, std::string& error);

// Removes the temporary files of replaceFolderFile (names starting with "." and holding
// tempMark) that a run killed part-way left behind; their names.
std::vector<std::string> removeFolderTemporaries(const std::string& folder, const std::string& tempMark);

// Appends bytes to path, creating it (mode 0600) when missing; never through a symbolic link
// and only to a regular file. Synced. False with the cause.
bool appendToOwnFile(const std::string& path, const std::string& bytes, std::string& error);

// Makes folder (mode 0700 less the umask) when it is not there; false with the cause.
bool ensureFolder(const std::string& folder, std::string& error);
