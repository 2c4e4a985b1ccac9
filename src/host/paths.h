// File names on the host: expanding a name to a full path, joining a directory and a name.
// Names stay Shift-JIS; the current directory is converted from the locale's encoding.
#pragma once
#include <string>

// The full path of name: absolute (relative names start at the current directory), "."
// and ".." parts resolved, repeated "/" folded; letters keep their case.
std::string expandFullPath(const std::string& sjisName);

// The directory with "/" appended, unless it is empty or already ends with "/".
std::string withTrailingSeparator(const std::string& directory);

// A directory (empty, or ending with "/") followed by name; an absolute name stays as it is.
std::string joinPath(const std::string& directory, const std::string& sjisName);

// The current directory in Shift-JIS (kept byte for byte when it does not convert).
std::string currentDirectory();
